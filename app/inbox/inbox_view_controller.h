// The inbox list's controller as the main window, the menu and the notifications reach it: the
// shared instance, the place shown, the selection, the row animations of a triage gesture and the
// live query's return. This is a stand-in until the inbox lands: its view (made by the shared
// accessor) shows the rows as plain two-line rows (inbox_list_view.h), its rows are given (by
// tests, or by queryReturned), the selection is kept as row indexes so that it reads back in row
// order, and every call is recorded in calls().
//
// Animations: the stand-in does not move rows. The data-call block of an animation is posted to the
// main queue at once and runs there exactly once, so a caller sees the bridge call after the main
// queue is drained, as it would after the real animation.
//
// Ownership: the delegate is not owned; its owner clears it (setDelegate(nullptr)) before it goes.
// Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/bridge/conversation_values.h"
#include "ui/kit/geometry.h"
#include "ui/kit/view_controller.h"

namespace kui {
class View;
}

namespace kestrun {

class InboxListView;
class ZeroInboxView;

// What the list tells the main window controller. `button` is the toolbar button a gesture came
// from, or null (a swipe, a key).
class InboxViewControllerDelegate {
 public:
  virtual void inboxViewDidChangeSelection() = 0;
  virtual void inboxViewDidCompleteSearch() = 0;
  // Also sent when the place changes from search results to another place.
  virtual void inboxViewDidExitSearchMode() = 0;
  // A gesture type 1 to 4 on the selected rows / on one row.
  virtual void performGestureTypeOnSelection(int type, kui::View* button) = 0;
  virtual void performGestureType(int type, const std::string& itemID, kui::View* button) = 0;
  // `point` in window coordinates.
  virtual void inboxViewWantsSuggestionPopoverAtPoint(kui::Point point, const std::string& itemID,
                                                      std::function<void()> onComplete) = 0;
  virtual void inboxViewDidScroll() = 0;
  virtual void startDraggingToShowState() = 0;
  virtual void stopDraggingToShowState() = 0;

 protected:
  ~InboxViewControllerDelegate() = default;
};

class InboxViewController : public kui::ViewController {
 public:
  // Places (`ItemGestureContextType`) where a returned query selects nothing by itself.
  static constexpr int32_t kSearchContext = 9;
  static constexpr int32_t kDraftsContext = 11;
  // `navigatedBy` values.
  static constexpr int kNavigatedByKeyboard = 1;

  // A row of the list: its item id and, when known, its item.
  struct Row {
    Row(std::string id) : itemID(std::move(id)) {}  // NOLINT: rows are written as ids in tests
    Row(const char* id) : itemID(id) {}             // NOLINT
    Row(Item rowItem) : itemID(rowItem.itemID()), item(std::move(rowItem)) {}  // NOLINT
    std::string itemID;
    std::optional<Item> item;
  };

  // The shared controller, made on first call / or null when never made.
  static std::shared_ptr<InboxViewController> inboxViewController();
  static std::shared_ptr<InboxViewController> createdInboxViewController();
  // Drops the shared controller, as a new process would (tests).
  static void reset();

  // Registers selectAll, displayNextItem and displayPrevItem as actions; the shared accessor
  // gives it its view.
  InboxViewController();

  InboxViewControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(InboxViewControllerDelegate* delegate) { delegate_ = delegate; }
  const std::shared_ptr<ZeroInboxView>& zeroInboxView() const { return zeroInboxView_; }
  void setZeroInboxView(std::shared_ptr<ZeroInboxView> view);

  // The place shown, an `ItemGestureContextType` (1 inbox ... 9 search results ...); 1 at first.
  int32_t itemContextType() const { return itemContextType_; }
  // Shows the place `type` (list id for place 5, account id for place 6, else ignored): clears the
  // selection, tells the delegate inboxViewDidExitSearchMode when leaving search results, and
  // shows the empty-inbox view while the place has no rows.
  void refreshInboxWithType(int32_t type, const std::string& param);
  const std::string& placeParam() const { return placeParam_; }

  // Where the list finds the item whose notification launched the application: the shell's user
  // notifications, which this layer may not reach itself. Unset, there is none.
  struct LaunchNotification {
    std::function<std::optional<std::string>()> launchItemID;
    std::function<void()> consumeLaunchNotification;
  };
  void setLaunchNotification(LaunchNotification launchNotification) {
    launchNotification_ = std::move(launchNotification);
  }

  // The rows, top to bottom. setRows keeps the selected rows that remain and reports nothing.
  const std::vector<Row>& rows() const { return rows_; }
  void setRows(std::vector<Row> rows);
  // The list's query returned `rows`: outside search results and drafts it selects the row of the
  // launch notification's item when there is one and then consumes the notification, else the
  // first row; then it reports the selection.
  void queryReturned(std::vector<Row> rows);

  // The committed selection.
  size_t numberOfRowsSelected() const { return selected_.size(); }
  // The item of the selected row when exactly one row is selected and its item is known. A row
  // given only by its id has none (the list does not look it up): give Items where the selected
  // item matters.
  std::optional<Item> selectedItem() const;
  // The ids of the selected rows in row order.
  std::vector<std::string> selectedItemIDList() const;
  // Selects the row of `itemID` (nothing when no row has it), adding it to the selection when
  // `extendSelection`. Reports nothing; selectionDidChange does.
  void selectRowWithItemID(const std::string& itemID, bool extendSelection);
  // Tells the delegate inboxViewDidChangeSelection.
  void selectionDidChange();
  // Selects every row and reports the selection.
  void selectAll(kui::Responder* sender);
  // Moves the selection one row down / up (extends it with Shift held in the current event) and
  // reports it; nothing while live updates are off.
  void displayNextItem(kui::Responder* sender);
  void displayPrevItem(kui::Responder* sender);
  bool liveUpdatesEnabled() const { return liveUpdatesEnabled_; }
  void setLiveUpdatesEnabled(bool enabled) { liveUpdatesEnabled_ = enabled; }

  // How the next selection was reached (1 keyboard); the getter resets it to 0.
  void setNavigatedBy(int navigatedBy) { navigatedBy_ = navigatedBy; }
  int getAndResetNavigatedBy();
  int navigatedBy() const { return navigatedBy_; }

  // Animates the selected rows for the gesture state; `dataCall` (may be empty) runs once. The
  // selection is now what moves, so the row animateItemWithID remembered is forgotten.
  void animateSelectionToGestureState(int gestureState, std::function<void()> dataCall);
  // Animates the row of `itemID` and remembers it as the target of reverseAnimation.
  void animateItemWithID(const std::string& itemID, int gestureState, std::function<void()> dataCall);
  // Returns the remembered row, or else the selected rows, to rest; forgets the remembered row.
  void reverseAnimation();
  // The row animateItemWithID remembered, until reverseAnimation or a selection's animation.
  const std::optional<std::string>& animationTarget() const { return animationTarget_; }

  // Ends the live query.
  void tearDown();

  const std::vector<std::string>& calls() const { return calls_; }

 private:
  void moveSelection(int step);
  // Brings the empty-inbox view and the list view in line with the rows and the selection.
  void showRows();

  InboxViewControllerDelegate* delegate_ = nullptr;
  std::shared_ptr<InboxListView> listView_;  // the shared controller's view
  std::shared_ptr<ZeroInboxView> zeroInboxView_;
  LaunchNotification launchNotification_;
  int32_t itemContextType_ = 1;
  std::string placeParam_;
  std::vector<Row> rows_;
  std::set<size_t> selected_;  // row indexes
  bool liveUpdatesEnabled_ = true;
  int navigatedBy_ = 0;
  std::optional<std::string> animationTarget_;
  std::vector<std::string> calls_;
};

}  // namespace kestrun
