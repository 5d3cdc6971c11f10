// The inbox list: the one controller of the main window's middle column. It shows the conversations
// (items) of one place (the inbox of all accounts, one account's inbox, later, a list, archive,
// trash, spam, sent, drafts, or a search) from a live item query, applies the query's batches row by
// row while keeping the selection on the same items, shows a load-more row with the server's count
// while the local store holds only part of the place, fades the empty-inbox screen in and out, and
// offers the selection, navigation and row-lookup operations the main window controller uses.
//
// Two halves share this class. inbox_view_controller.cpp holds the list: the place, the query and
// its batches, the rows, the selection. inbox_view_controller_gestures.cpp holds the pointer half:
// drags and horizontal two-finger scrolls routed to a fresh InboxGestureProcessor per gesture,
// clicks with modifiers, the suggestion pill and hover, and the row animations of a triage.
//
// Rows of the table: row 0 is a 16-point blank header, row r (1..N) shows item r - 1 of the query,
// 96 points high, and row N + 1 is the load-more row while shouldShowLoadMoreFooterView() holds.
// The selectable rows are 1..N.
//
// Batches. From queryWillUpdate to queryDidUpdate the controller applies the rows' changes inside
// one table update and ignores navigation, first results, selectionDidChange and mouse gestures;
// at the end of the batch it commits the selection and tells the delegate once.
//
// Ownership: one shared instance for the life of the process (made with std::make_shared by the
// shared accessor); the delegate is not owned (its owner clears it before it goes), the empty-inbox
// view is held weakly: the main window that places it owns it, and the list outlives that window.
// The controller owns its query handler, its table and its scroll view.
// Threads: main thread only; the query's messages and the database-reset blocks arrive on the main
// queue.
//
// The UI layer reports no wake from sleep, so the rows are not asked to redraw after one; their
// layers keep what they drew.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/conversation_values.h"
#include "app/bridge/query_handler.h"
#include "app/compose/shown_inbox_account.h"
#include "app/controls/scroll_views.h"
#include "app/inbox/inbox_gesture_processor.h"
#include "app/inbox/item_cell_view.h"
#include "app/inbox/ks_multi_selectable_table_view_controller.h"
#include "ui/kit/event.h"
#include "ui/kit/geometry.h"
#include "ui/kit/table_view.h"

namespace kui {
class View;
}

namespace kestrun {

class ItemTableView;
class KTIdempotentBlockWrapper;
class ZeroInboxView;

// What the list tells the main window controller. `button` is the toolbar button a gesture came
// from, or null (a swipe, a key).
class InboxViewControllerDelegate {
 public:
  // After every committed selection change outside a live batch, and once per batch.
  virtual void inboxViewDidChangeSelection() = 0;
  // A search finished or failed.
  virtual void inboxViewDidCompleteSearch() = 0;
  // The place changed from search results to another place.
  virtual void inboxViewDidExitSearchMode() = 0;
  // A swipe of gesture type 0 to 4 ended on the selected rows / on one row.
  virtual void performGestureTypeOnSelection(GestureType type, kui::View* button) = 0;
  virtual void performGestureType(GestureType type, const std::string& itemID, kui::View* button) = 0;
  // A row's auto-swipe suggestion pill was clicked; `point` in window coordinates. `onComplete`
  // resets the pill's highlight once the popover is done.
  virtual void inboxViewWantsSuggestionPopoverAtPoint(kui::Point point, const std::string& itemID,
                                                      std::function<void()> onComplete) = 0;
  // The list scrolled vertically; at most once a second.
  virtual void inboxViewDidScroll() = 0;
  // The list was pulled down more than 30 points past its top / came back.
  virtual void startDraggingToShowState() = 0;
  virtual void stopDraggingToShowState() = 0;

 protected:
  ~InboxViewControllerDelegate() = default;
};

class InboxViewController : public KSMultiSelectableTableViewController,
                            public kui::TableViewDataSource,
                            public kui::TableViewDelegate,
                            public InboxGestureProcessorDelegate,
                            public ItemCellViewDelegate,
                            public ScrollGestureReceiver,
                            public ShownInboxAccount {
 public:
  static constexpr double kHeaderRowHeight = 16;
  static constexpr double kItemRowHeight = 96;
  // How far past its top the list is pulled before the sync status shows.
  static constexpr double kShowStatusPullDistance = 30;
  // The delay from creation to the first query, in seconds.
  static constexpr double kSetupQueryDelay = 0.15;
  // `navigatedBy` values: not said, a keyboard step, a click on a row, a live change of the list.
  static constexpr int kNavigatedByNone = 0;
  static constexpr int kNavigatedByKeyboard = 1;
  static constexpr int kNavigatedByClick = 2;
  static constexpr int kNavigatedByLiveUpdate = 3;
  // Identifiers of reused row views.
  static constexpr const char* kHeaderViewIdentifier = "ItemHeaderView";
  static constexpr const char* kCellViewIdentifier = "ItemCellView";
  static constexpr const char* kFooterViewIdentifier = "ItemFooterView";
  // The load-more row's texts; the second is filled with the server's count.
  static constexpr const char* kLoadMoreText =
      "All messages currently synced with Kestrun have been loaded. We're working on improving this "
      "feature - stay tuned!";
  static constexpr const char* kServerCountFormat = "About %ld conversations total";
  // Posted by the application delegate (object null) when the application stops being the active
  // one; the list then springs back what a gesture left moved.
  static constexpr const char* kApplicationDidResignActiveNotification = "ApplicationDidResignActive";

  // The shared controller, made on first call / or null when never made.
  static std::shared_ptr<InboxViewController> inboxViewController();
  static std::shared_ptr<InboxViewController> createdInboxViewController();
  // Drops the shared controller (its query ended, its listeners, observers and timers stopped), as
  // a new process would (tests). A main window that still holds it hears nothing from it.
  static void reset();

  // Use inboxViewController(). Schedules the first query (Inbox) kSetupQueryDelay seconds later
  // on the main run loop, unless a place is chosen before then, and listens for the core's
  // database resets. The accessor then loads the view.
  InboxViewController();
  ~InboxViewController() override;

  InboxViewControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(InboxViewControllerDelegate* delegate) { delegate_ = delegate; }
  // Null once the main window that owns it is gone.
  std::shared_ptr<ZeroInboxView> zeroInboxView() const { return zeroInboxView_.lock(); }
  void setZeroInboxView(const std::shared_ptr<ZeroInboxView>& view) { zeroInboxView_ = view; }

  // Where the list finds the item whose notification launched the application: the shell's user
  // notifications, which this layer does not reach itself. Unset, there is none.
  struct LaunchNotification {
    std::function<std::optional<std::string>()> launchItemID;
    std::function<void()> consumeLaunchNotification;
  };
  void setLaunchNotification(LaunchNotification launchNotification) {
    launchNotification_ = std::move(launchNotification);
  }

  // --- View. ---

  // An ItemTableView in a TrackedScrollView (the controller's view), both reporting to this
  // controller; the scroll view's bounds changes drive the pull-down.
  void loadView();
  const std::shared_ptr<ItemTableView>& itemTableView() const { return itemTableView_; }
  const std::shared_ptr<TrackedScrollView>& scrollView() const { return scrollView_; }
  bool acceptsFirstResponder() const override { return true; }
  // Ends the query and clears the handler's delegate.
  void tearDown();

  // --- The place. ---

  // The place shown; Inbox after creation.
  ItemContext itemContextType() const { return itemContextType_; }
  // The list id in List (none: all lists); none elsewhere.
  const std::optional<std::string>& displayedFolderID() const { return displayedFolderID_; }
  // The account id in AccountInbox; kept when a search starts, which it then limits.
  const std::optional<std::string>& displayedEmailAccountID() const { return displayedEmailAccountID_; }
  // The account id while the place is AccountInbox (a new message goes from it); empty elsewhere.
  std::optional<std::string> shownInboxAccountID() const override;
  const std::string& searchString() const { return searchString_; }
  int32_t searchMode() const { return searchMode_; }
  const std::shared_ptr<KSQueryHandler>& handler() const { return handler_; }

  // Shows place `type` with `param` (the list id of List, the account id of AccountInbox): resets
  // the selection, tells the delegate inboxViewDidExitSearchMode when leaving search results,
  // re-runs the query on the same handler from one search to the next and otherwise restarts it
  // (the list is empty until its first results), then shows or hides the empty-inbox screen.
  void refreshInboxWithType(ItemContext type, std::optional<std::string> param);
  // Searches `text`, mode 0 quick (local) or 1 full.
  void startSearchWithSearchString(const std::string& text, int32_t searchMode);
  // Starts the query of the current place on the handler; AutoSwiped and unknown places start none.
  void performQuery();
  // Ends the current query, starts the place's query and reloads the table.
  void resetQuery();

  // --- Selection and navigation. Only displayNextItem, displayPrevItem and selectAll end with
  // selectionDidChange themselves. ---

  // The item of the selected row when exactly one row is selected.
  std::optional<Item> selectedItem() const;
  // The ids of the committed selection in row order.
  std::vector<std::string> selectedItemIDList() const;
  // Selects the first item with `itemID`, or unselects all when none has it.
  void selectRowWithItemID(const std::string& itemID, bool extendSelection);
  void selectObjectAtIndex(uint64_t index, bool extendSelection);
  // The first row, or none when the list is empty.
  void selectFirstRow();
  // One row down / up, or from the anchor with Shift held in the current event; nothing during a
  // batch.
  void displayNextItem(kui::Responder* sender);
  void displayPrevItem(kui::Responder* sender);
  // Closes every open picker, selects every row and commits.
  using KSMultiSelectableTableViewController::selectAll;
  void selectAll(kui::Responder* sender) override;
  // Nothing during a batch; otherwise repaints, commits and tells the delegate.
  void selectionDidChange() override;
  int navigatedBy() const { return navigatedBy_; }
  void setNavigatedBy(int navigatedBy) { navigatedBy_ = navigatedBy; }
  // The value, which becomes 0.
  int getAndResetNavigatedBy();
  // A batch is being applied.
  bool liveUpdatesDisabled() const { return disableLiveUpdates_; }

  // --- Rows. ---

  int64_t firstRowNumber() const override { return 1; }
  int64_t lastRowNumber() const override;
  int64_t numberOfRows() const override { return lastRowNumber(); }
  // The row of the first shown item with `itemID`, or -1.
  int64_t rowIndexForItemWithID(const std::string& itemID) const;
  // The existing row view of a selectable row; null when the row is invalid or has no view.
  std::shared_ptr<ItemCellView> itemViewAtRow(int64_t row) const;
  // The existing row view of the item; null when no item has the id or its row has no view.
  // `isVisible` is not consulted.
  std::shared_ptr<ItemCellView> itemRowViewWithID(const std::string& itemID, bool isVisible) const;
  // The row's view, made when needed.
  std::shared_ptr<kui::View> rowForObjectAtIndex(int64_t row);
  // The existing views of the rows in the visible rect, top to bottom.
  std::vector<std::shared_ptr<ItemCellView>> visibleCells() const;
  // The item of row `row` (1..N).
  std::optional<Item> itemAtRow(int64_t row) const;

  // --- Load-more row, counts, empty-inbox screen. ---

  // Whether the local store holds only part of the place (Inbox, Archive, Trash, List,
  // AccountInbox, Sent).
  bool shouldShowLoadMoreFooterView() const;
  // The server's count of the place, for the load-more row.
  int64_t globalServerCountForCurrentContext() const;
  bool hasLoadMoreFooterView() const { return hasLoadMoreFooterView_; }
  // Brings the load-more row in line with shouldShowLoadMoreFooterView(), inside a batch.
  void updateLoadMoreFooterView();
  // Fades the empty-inbox screen in (and logs it, with or without a view to fade) when no account
  // has an active item, the place is 1 or 6, nothing is selected and the list is empty; fades it
  // out otherwise.
  void showHideInboxZero();

  // --- Table data source and delegate. ---

  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  double heightOfRow(kui::TableView& table, int64_t row) override;
  bool shouldSelectRow(kui::TableView& /*table*/, int64_t /*row*/) override { return true; }
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;

  // --- Live query. ---

  void queryReturned(KSQueryHandler& handler) override;
  void queryWillUpdate(KSQueryHandler& handler) override;
  void querySectionUpdated(const std::optional<std::string>& sectionInfo, int32_t changeType,
                           int32_t oldIndex, int32_t newIndex, KSQueryHandler& handler) override;
  void queryDataUpdated(const QueryObject& object, int32_t changeType, const kui::IndexPath& oldIndexPath,
                        const kui::IndexPath& newIndexPath, KSQueryHandler& handler) override;
  void queryDidUpdate(KSQueryHandler& handler) override;
  void queryFinished(KSQueryHandler& handler) override;
  void queryError(KSQueryHandler& handler) override;
  // Keeps the selection on the same items across one change of `changeType` at `row`.
  void changeSelection(int32_t changeType, int64_t row, KSQueryHandler& handler);

  // --- Pointer and gestures (inbox_view_controller_gestures.cpp). ---

  // From ItemTableView: a mouse-down makes the table first responder and, outside a batch, springs
  // back what a previous gesture moved and starts a new gesture.
  void mouseDown(const kui::Event& event) override;
  void mouseDragged(const kui::Event& event) override;
  void mouseUp(const kui::Event& event) override;
  // Horizontal two-finger scrolls are swipes; vertical ones scroll the list and are reported.
  void scrollWheel(const kui::Event& event) override;
  void mouseMoved(const kui::Event& event) override;
  void mouseExited(const kui::Event& event) override;
  // `point` in window coordinates: hover for the rows' suggestion pills.
  void mouseMovedToPoint(kui::Point point);
  // The item row at `point` (table coordinates) / at the event's location; -1 for the header, the
  // load-more row, below the rows and outside the view's width.
  int64_t itemRowForPoint(kui::Point point) const;
  int64_t itemRowForEvent(const kui::Event& event) const;
  // Replaces the processor (the old one's delegate cleared) with a new one reporting here.
  void createGestureProcessor();
  const std::shared_ptr<InboxGestureProcessor>& gestureProcessor() const { return gestureProcessor_; }

  // Triage: slides the item's row / the selected rows out towards `gestureState` and runs
  // `dataCall` (may be empty) once when the slide ends (or would have ended, when the row's view
  // was rebound meanwhile); state 0 springs back.
  void animateItemWithID(const std::string& itemID, GestureState gestureState,
                         std::function<void()> dataCall);
  void animateSelectionToGestureState(GestureState gestureState, std::function<void()> dataCall);
  // Springs back whatever a gesture or triage has moved. A triage whose slide it interrupts (a
  // press within the slide) is abandoned: its data call never runs, as the row shows.
  void reverseAnimation();

  void gestureDidStartWithEvent(const kui::Event& event) override;
  void gestureDidChangeDistance(double distance, const kui::Event& event) override;
  void gestureDidEndWithType(GestureType type, const kui::Event& event) override;
  void gestureDidEndWithClickEvent(const kui::Event& event) override;
  void didClickItemCellView(ItemCellView& row) override;
  void didClickAutoSwipeSuggestionPillInItemCellView(ItemCellView& row) override;

 private:
  // Makes the handler and shows Inbox.
  void setupQueryHandler();
  // Stops the bridge's listeners, the notification observers and the main-queue timers.
  void stopListening();
  void databaseWillReset();
  void databaseDidReset();
  // The pull-down: a bounds change of the scroll view's content view.
  void inboxTableViewBoundsDidChange();
  std::shared_ptr<InboxViewController> self();

  InboxViewControllerDelegate* delegate_ = nullptr;
  std::weak_ptr<ZeroInboxView> zeroInboxView_;
  LaunchNotification launchNotification_;
  std::shared_ptr<KSQueryHandler> handler_;
  std::shared_ptr<ItemTableView> itemTableView_;
  std::shared_ptr<TrackedScrollView> scrollView_;

  // The items the table shows: the handler's count as of the last first results or batch, 0 from
  // a restart of the query until its first results (the bridge fills the handler before they are
  // announced).
  size_t shownItemCount_ = 0;
  bool disableLiveUpdates_ = false;
  bool selectOnNextMoveInsert_ = false;
  bool hasLoadMoreFooterView_ = false;
  ItemContext itemContextType_ = ItemContext::Inbox;
  std::optional<std::string> displayedFolderID_;
  std::optional<std::string> displayedEmailAccountID_;
  std::string searchString_;
  int32_t searchMode_ = 0;
  bool showingStatus_ = false;
  int navigatedBy_ = kNavigatedByNone;

  // Pointer half.
  std::shared_ptr<InboxGestureProcessor> gestureProcessor_;
  bool horizontalScrollInProgress_ = false;
  // The one row the current gesture or triage moves; null when it moves the selected rows.
  std::shared_ptr<ItemCellView> optionalGestureTarget_;
  // A triage whose slides may still run: its data call, and the rows it slides. reverseAnimation
  // abandons it and springs those rows back, whatever the current gesture or selection moves.
  struct SlidingTriage {
    std::weak_ptr<KTIdempotentBlockWrapper> dataCall;
    std::vector<std::weak_ptr<ItemCellView>> rows;
  };
  std::vector<SlidingTriage> slidingTriages_;
  void noteSlidingTriage(const std::shared_ptr<KTIdempotentBlockWrapper>& triage,
                         const std::vector<std::shared_ptr<ItemCellView>>& rows);
  // The row whose view last heard pointer movement; -1 after the pointer left, 0 after a change of
  // place.
  int64_t prevRowContainingMousePosition_ = 0;
  // Set while a scroll report was sent less than a second ago; process-wide.
  static inline bool didReportScrollRecently_ = false;
};

}  // namespace kestrun
