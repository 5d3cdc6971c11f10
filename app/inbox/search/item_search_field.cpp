/*
 * Turns edits in the search box into quick and delayed full searches, and undoes them on cancel.
 * Starting to edit records in searchAllEmailAccount_ where the user came from; a text change then
 * goes through controlTextDidChange, which searches quickly and rearms the one-shot
 * searchDebounceTimer_ for the full search. An emptied text and the cancel button meet in
 * cancelButtonClicked, which reads that flag to pick the inbox to return to. Drawing passes from
 * drawRect to the cell and back to drawInteriorWithFrame.
 */
#include "app/inbox/search/item_search_field.h"

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/triage_values.h"
#include "app/controls/discoverable_button.h"
#include "app/controls/named_images.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/item_table_view.h"
#include "app/inbox/sidebar/sidebar_view_controller.h"
#include "ui/kit/log.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

constexpr const char* kCancelButtonAction = "cancelButtonClicked";

}  // namespace

ItemSearchField::ItemSearchField(const kui::Rect& frame) : kui::SearchField(frame) {
  setCancelAction(kCancelButtonAction, this);
  handleAction(kCancelButtonAction, [this](kui::Responder* sender) { cancelButtonClicked(sender); });
  setDelegate(this);
  setUsesSingleLineMode(true);
  setLineBreakMode(kui::LineBreakMode::kClipping);
  // The cell's text rectangle already places the line.
  setVerticallyCentered(false);
  setPlaceholderAttributedString(cell_.placeholderAttributedString());
  kui::NotificationCenter& center = kui::NotificationCenter::defaultCenter();
  center.addObserver(this, KTShowHotkeyNotification, nullptr,
                     [this](const kui::Notification&) { showSearchHotkeys(); });
  center.addObserver(this, KTHideHotkeyNotification, nullptr,
                     [this](const kui::Notification&) { hideSearchHotkeys(); });
}

// The observers' lambdas hold this, so they must be gone before the field is.
ItemSearchField::~ItemSearchField() { kui::NotificationCenter::defaultCenter().removeObserver(this); }

void ItemSearchField::controlTextDidBeginEditing(kui::TextField& /*field*/) {
  std::shared_ptr<InboxViewController> inbox = InboxViewController::inboxViewController();
  Api::primeSearch(inbox->displayedEmailAccountID().value_or(""));
  const ItemContext place = inbox->itemContextType();
  // Already in search results: the flag keeps the value from when the search began, so cancelling
  // still leads back there.
  if (place == ItemContext::Search) return;
  if (place == ItemContext::AccountInbox) {
    searchAllEmailAccount_ = false;
    return;
  }
  searchAllEmailAccount_ = true;
  SidebarViewController::sidebarViewController()->selectKestrun(nullptr);
}

void ItemSearchField::controlTextDidChange(kui::TextField& /*field*/) {
  // Typing "a" and then "ab" 0.2 s later runs two quick searches but one full search, for "ab",
  // 0.5 s after the second change.
  searchDebounceTimer_.invalidate();
  currentSearchString_ = stringValue();
  kui::Log::info("perform quick search: " + currentSearchString_);
  // An empty text must return here, or a quick search for nothing would start and the timer would
  // be armed again.
  if (currentSearchString_.empty()) {
    cancelButtonClicked(nullptr);
    return;
  }
  InboxViewController::inboxViewController()->startSearchWithSearchString(currentSearchString_, kSearchModeQuick);
  searchDebounceTimer_ = kui::Timer::scheduled(kui::seconds(kSearchDebounceInterval), false,
                                               [this] { searchDebounceTimerHit(); });
  showSpinner();
}

void ItemSearchField::searchDebounceTimerHit() {
  kui::Log::info("perform full search: " + currentSearchString_);
  InboxViewController::inboxViewController()->startSearchWithSearchString(currentSearchString_, kSearchModeFull);
  searchDebounceTimer_.invalidate();
}

void ItemSearchField::cancelSearch() {
  // Without this a waiting full search would still fire up to 0.5 s after the cancel.
  searchDebounceTimer_.invalidate();
  clearSearchField();
  currentSearchString_.clear();
  Api::cancelSearch();
  hideSpinner();
}

void ItemSearchField::cancelButtonClicked(kui::Responder* /*sender*/) {
  cancelSearch();
  InboxViewController::inboxViewController()->refreshInboxWithType(
      searchAllEmailAccount_ ? ItemContext::Inbox : ItemContext::AccountInbox, std::nullopt);
}

bool ItemSearchField::doCommand(const std::string& command) {
  if (command != "cancelOperation") return false;
  // The list's scroll view takes no keyboard; its table is the list that does.
  if (stringValue().empty() && window() != nullptr) {
    std::shared_ptr<InboxViewController> inbox = InboxViewController::inboxViewController();
    if (inbox->itemTableView()) window()->makeFirstResponder(inbox->itemTableView().get());
  }
  // Escape counts as handled even when the field has text and nothing happened.
  return true;
}

void ItemSearchField::showSearchHotkeys() {
  cell_.setShowHotkeyOverlay(true);
  setNeedsDisplay();
}

void ItemSearchField::hideSearchHotkeys() {
  cell_.setShowHotkeyOverlay(false);
  setNeedsDisplay();
}

void ItemSearchField::drawRect(kui::DrawContext& context, const kui::Rect& /*dirtyRect*/) {
  cell_.drawWithFrame(context, bounds(), *this);
}

void ItemSearchField::drawInteriorWithFrame(kui::DrawContext& context, const kui::Rect& frame) {
  if (ImageRef glass = PellavineImage::cachedImageNamed("search-magnifying-glass-icon")) {
    PellavineImage::drawCenteredInRect(context, *glass, ItemSearchFieldCell::searchButtonRectForBounds(frame));
  }
  // Where the editor stands, so that the text does not move when editing begins.
  const kui::Rect text = searchTextRect().offsetBy(frame.minX() - bounds().minX(), frame.minY() - bounds().minY());
  // A field 200 wide and 40 high gives text (30, 8, 115, 25): the cell's rectangle would end at
  // 180, but the spinner begins at 145. The shift moves the drawing from textRect() to that place,
  // and restore keeps clip and shift off the cancel button.
  context.save();
  context.clipToRect(text);
  context.translate(text.minX() - textRect().minX(), text.minY() - textRect().minY());
  drawTextOrPlaceholder(context);
  context.restore();
  if (showsCancelButton() && cell_.cancelButtonImage()) {
    PellavineImage::drawCenteredInRect(context, *cell_.cancelButtonImage(),
                                       ItemSearchFieldCell::cancelButtonRectForBounds(frame));
  }
}

}  // namespace kestrun
