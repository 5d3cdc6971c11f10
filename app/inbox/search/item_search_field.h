// The search box above the inbox list. Every change of its text runs a quick search at once and,
// once the text has stayed the same for kSearchDebounceInterval, a full search of it; emptying
// the text or clicking the cancel button ends the search and brings back the inbox the search
// started from: the inbox of all accounts, or the one account's inbox it was begun in. Beginning
// to edit readies the servers' search and, outside one account's inbox and outside search
// results, switches the sidebar to the inbox of all accounts. Escape in the empty field gives the
// keyboard to the list; with text it does nothing.
//
// The searching is the shared inbox list controller's (startSearchWithSearchString with mode
// kSearchModeQuick or kSearchModeFull, refreshInboxWithType) and the bridge's; the field only
// decides when. Its look and geometry are its cell's (ItemSearchFieldCell); it shows the "⌥F"
// plate between KTShowHotkeyNotification and KTHideHotkeyNotification.
//
// Ownership: the field is its own text delegate; the search field delegate is not owned, its
// owner clears it before it goes. Threads: main thread only; the debounce timer runs on the main
// run loop.
#pragma once

#include <cstdint>
#include <string>

#include "app/inbox/search/item_search_field_cell.h"
#include "ui/kit/search_field.h"
#include "ui/kit/timer.h"

namespace kestrun {

class ItemSearchFieldDelegate {
 public:
  // The field sends nothing through it; its owner sets it all the same.
  virtual void searchStringDidChange() = 0;

 protected:
  ~ItemSearchFieldDelegate() = default;
};

class ItemSearchField : public kui::SearchField, private kui::TextFieldDelegate {
 public:
  static constexpr double kSearchDebounceInterval = 0.5;  // seconds
  static constexpr int32_t kSearchModeQuick = 0;
  static constexpr int32_t kSearchModeFull = 1;

  ItemSearchField() : ItemSearchField(kui::Rect()) {}
  // Scrolls its text on one line; observes the hotkey notifications until it goes.
  explicit ItemSearchField(const kui::Rect& frame);
  ~ItemSearchField() override;

  ItemSearchFieldCell& cell() { return cell_; }
  const ItemSearchFieldCell& cell() const { return cell_; }

  ItemSearchFieldDelegate* searchFieldDelegate() const { return searchFieldDelegate_; }
  void setSearchFieldDelegate(ItemSearchFieldDelegate* delegate) { searchFieldDelegate_ = delegate; }

  // The text of the last change.
  const std::string& currentSearchString() const { return currentSearchString_; }
  // Whether a full search is waiting for the text to stay unchanged.
  bool hasPendingSearch() const { return searchDebounceTimer_.isValid(); }
  // Whether the search began outside one account's inbox; true at first.
  bool searchAllEmailAccount() const { return searchAllEmailAccount_; }

  // The full search of currentSearchString, when the debounce timer fires.
  void searchDebounceTimerHit();
  // Drops the pending full search, empties the field, cancels the servers' search and hides the
  // spinner. The main window controller also sends it when the list leaves search results.
  void cancelSearch();
  // cancelSearch, then the inbox the search began in. The cancel button's action.
  using kui::SearchField::cancelButtonClicked;
  void cancelButtonClicked(kui::Responder* sender);
  void clearSearchField() { setStringValue(""); }

  // The field's one spinner, as its cell styles it (showsSpinner tells whether it is up).
  void showSpinner() { cell_.showSpinner(*this); }
  void hideSpinner() { cell_.hideSpinner(*this); }

  void showSearchHotkeys();
  void hideSearchHotkeys();

  // Layout as the cell places things. The text is drawn and edited in the cell's text rectangle
  // kept inside the box's border and left of the spinner: the opaque native editor standing on it
  // would otherwise hide the border, the spinner while a search runs, and the cancel button.
  kui::Rect searchButtonRect() const override { return ItemSearchFieldCell::searchButtonRectForBounds(bounds()); }
  kui::Rect cancelButtonRect() const override { return ItemSearchFieldCell::cancelButtonRectForBounds(bounds()); }
  kui::Rect spinnerRect() const override { return ItemSearchFieldCell::spinnerRectForBounds(bounds()); }
  kui::Rect searchTextRect() const override {
    const kui::Rect inside = bounds().insetBy(1, 1);
    return ItemSearchFieldCell::textRectForBounds(bounds()).intersection(
        {inside.minX(), inside.minY(), spinnerRect().minX() - inside.minX(), inside.height()});
  }

  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;
  // The inside of the box as a search field draws it: the magnifier, the text or the
  // placeholder in the text rectangle, and the cancel button while there is text.
  void drawInteriorWithFrame(kui::DrawContext& context, const kui::Rect& frame);

 protected:
  // Escape ("cancelOperation").
  bool doCommand(const std::string& command) override;

 private:
  // The field's own text delegate.
  void controlTextDidBeginEditing(kui::TextField& field) override;
  void controlTextDidChange(kui::TextField& field) override;

  ItemSearchFieldCell cell_;
  std::string currentSearchString_;
  kui::Timer searchDebounceTimer_;
  ItemSearchFieldDelegate* searchFieldDelegate_ = nullptr;
  bool searchAllEmailAccount_ = true;
};

}  // namespace kestrun
