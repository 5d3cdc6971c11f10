// The conversation pane: the one controller that shows the conversation (item) the inbox selected
// as a single-column table over a live query of its e-mails and drafts.
//
//   row 0      the subject row (EmailSubjectRowView): subject, participants, banner
//   row r >= 1 conversation item r - 1 in the query's order (time, then id): an e-mail row
//              (EmailThreadRowView), collapsed or open; a draft row, 400 points high
//
// The table has no rows while the query is empty, else the query's count + 1. Rows keep no state:
// each e-mail's display state and measured height live in EmailHeightCache by e-mail id, and the
// body web views in EmailWebViewCache; both are purged whenever another conversation (or none) is
// shown. The first result opens every unread e-mail (the last e-mail when all are read) and
// scrolls, without animation, to the first one opened. From then on, the other open e-mails are
// laid out in rows of their own off screen (EmailRowPreloader), nearest the view first, loading
// beside the pages in view in the conversation's one web process, so that the table knows the
// other rows' heights before the reader reaches them; a row the table reuses while its page loads
// hands the page to them. Changing the conversation stops those pages. Live batches apply row by
// row: e-mails slide up, drafts fade; an arriving e-mail opens, an e-mail turning unread opens
// unless it shows its details, a removed one records state 0.
//
// Read marking waits for how the user got here (navigatedBy): 0.5 s after a keyboard step, 5 s
// after the inbox moved its selection on a live change, otherwise at once (still on a later pass
// of the run loop). The item's deferred-read flag is set on display, and an open unread e-mail is
// marked read as its row is shown, except e-mails the user marked unread by hand. Nothing is
// scheduled while the program is in the background; when it comes to the front the item and every
// open e-mail are marked at once. Every pending mark is cancelled when the conversation changes.
//
// Replies (email_thread_view_controller_replies.cpp). The pill, the menu and an open e-mail's
// buttons start a reply, a reply to all or a forward. The pill and the menu name no e-mail: the
// bridge picks the candidates among the visible, opened e-mails; one goes straight on, several (or
// none) are offered in an action sheet at the pill's button, one button per sender. Replies and
// replies to all are written inline: a stub draft is saved at once, its row arrives through the
// live query and its InlineComposeView (made once per draft, kept by draft id) takes the keyboard;
// a reply on an e-mail whose inline reply is there already switches that one's type and focuses
// it. Forwards, and conversations of drafts only, open compose windows. While any draft is part of
// the conversation the pill is hidden.
//
// Focus is debounced: a request waits 0.3 s (a later one replaces it), then the row scrolls into
// view and the compose view is focused 0.3 s after. A newer version of a draft replaces what its
// view shows unless the user is typing in it; the table keeps the row holding the keyboard while
// it is scrolled out of sight. A view let go (dismissed, sent, its draft deleted or moved away)
// loses its pending focus. Showing another conversation (or none) saves every inline draft with
// unsaved changes (while the core and the draft's account are there), drops the compose views,
// the candidates and the open sheet, and cancels the pending focus with every other delayed
// perform of the controller, so nothing of the conversation left reaches the one shown.
//
// Ownership: one process-wide controller (instance()), which owns its table, scroll view, pill,
// query handler and inline compose views; the rows hold it weakly as their delegate, the table,
// the pill, the compose views and the action sheet by plain pointers that it clears when it lets
// them go and in its destructor. Threads: main thread only; the bridge delivers the query's
// messages on the main queue.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/bridge/conversation_values.h"
#include "app/bridge/query_handler.h"
#include "app/compose/compose_view.h"
#include "app/compose/inline_compose_view.h"
#include "app/controls/scroll_views.h"
#include "app/controls/table_view.h"
#include "app/conversation/email_row_preloader.h"
#include "app/conversation/email_thread_row_view.h"
#include "app/conversation/email_thread_view_reply_pill.h"
#include "app/inbox/pickers/kt_action_sheet_view.h"
#include "ui/kit/table_view.h"
#include "ui/kit/timer.h"
#include "ui/kit/view_controller.h"

namespace kestrun {

class KTActionSheetPopover;

class EmailThreadViewController : public kui::ViewController,
                                  public kui::TableViewDataSource,
                                  public kui::TableViewDelegate,
                                  public KSQueryHandlerDelegate,
                                  public EmailThreadRowViewDelegate,
                                  public EmailThreadViewReplyPillDelegate,
                                  public ComposeViewDelegate,
                                  public KTActionSheetViewDelegate {
 public:
  // `navigatedBy`: not said, a keyboard step, a click on an inbox row, a live change of the list.
  static constexpr int32_t kNavigatedByNone = 0;
  static constexpr int32_t kNavigatedByKeyboard = 1;
  static constexpr int32_t kNavigatedByClick = 2;
  static constexpr int32_t kNavigatedByLiveUpdate = 3;
  // Read-mark delays, in seconds.
  static constexpr double kKeyboardReadDelay = 0.5;
  static constexpr double kLiveUpdateReadDelay = 5;
  // How long after a conversation's rows are bound the memory that the conversation left held
  // goes back to the system: by then the core thread has let go of that conversation's results.
  static constexpr double kMemoryReturnDelay = 1;

  // Geometry.
  static constexpr double kExtraHeight = 48;
  static constexpr double kRowSpacing = 16;
  static constexpr double kPillBottomInset = 16;
  static constexpr double kShortSubjectRowHeight = 70;
  static constexpr double kDraftRowHeight = 400;

  // Replies: the focus request's wait and the focus after the scroll; a new draft's scroll.
  static constexpr kui::Duration kFocusDelay = std::chrono::milliseconds(300);
  static constexpr kui::Duration kNewDraftScrollDelay = std::chrono::milliseconds(200);
  // The action sheet: 6 points left of the pill's button, above it at distance 12.
  static constexpr double kSheetOffsetX = 6;
  static constexpr float kSheetDistance = 12;

  // Identifiers of reused views.
  static constexpr const char* kSubjectRowViewIdentifier = "DefaultRowView";
  static constexpr const char* kRowViewIdentifier = "row";
  static constexpr const char* kSubjectCellIdentifier = "EmailSubjectRowView";
  static constexpr const char* kEmailCellIdentifier = "cell";

  // The shared controller, made with its view on first call / or null when never made.
  static std::shared_ptr<EmailThreadViewController> instance();
  static std::shared_ptr<EmailThreadViewController> createdInstance();
  // Drops the shared controller (its query ended, its observers and delayed marks gone), as a new
  // process would (tests).
  static void reset();

  // Use instance(), which also builds the view. Registers the reply and send commands as actions.
  EmailThreadViewController();
  ~EmailThreadViewController() override;

  // --- For the main window. ---

  // Shows the conversation of `item`, or none. The conversation already on display only has its
  // subject row refreshed: open rows, scroll place and pending read marks stay.
  void displayItem(const std::optional<Item>& item, int32_t navigatedBy);
  // Ends the query and forgets the item.
  void tearDown();
  // Saves every inline draft that changed, while the core and the draft's account are there; the
  // replies stay open. Quitting calls it before the core shuts down.
  void keepReplies();
  // The last conversation item that is an e-mail, as the query holds it now; drafts are skipped.
  std::optional<Email> lastEmail() const;
  const std::optional<std::string>& displayedItemID() const { return displayedItemID_; }
  // The item's subject while it has e-mails; none otherwise.
  const std::optional<std::string>& threadSubject() const { return threadSubject_; }
  int32_t navigatedBy() const { return navigatedBy_; }
  // The distinct participants: the senders and receivers merged by address.
  uint64_t numPeopleOnThread() const { return numPeopleOnThread_; }

  const std::shared_ptr<KSTableView>& tableView() const { return tableView_; }
  const std::shared_ptr<TrackedScrollView>& tableScrollView() const { return tableScrollView_; }
  const std::shared_ptr<EmailThreadViewReplyPill>& pill() const { return pill_; }
  const std::shared_ptr<KSQueryHandler>& handler() const { return handler_; }
  // Between queryWillUpdate and queryDidUpdate.
  bool disableLiveUpdates() const { return disableLiveUpdates_; }
  double tableColumnWidth() const { return tableColumnWidth_; }
  // The row under the mouse; -1 for none.
  int64_t hoveredRowIndex() const { return hoveredRowIndex_; }

  // --- Rows and e-mails. ---

  // The index of the conversation item that is the e-mail `emailID`; -1 for none.
  int64_t emailIdxWithID(const std::string& emailID) const;
  // The e-mail of table row `row`; none for row 0, draft rows and rows past the end.
  std::optional<std::string> emailIDForRowIndex(uint64_t row) const;
  // The e-mails of the rows in the visible part of the table, top to bottom.
  std::vector<std::string> visibleEmailIDs() const;
  // Every e-mail whose row was opened (or removed) since the conversation was shown.
  std::unordered_set<std::string> openedEmailIDs() const;
  // The existing cell of `row`, never made; null for rows outside the table or without a view.
  std::shared_ptr<kui::View> rowViewAtIndex(int64_t row) const;

  // --- Read marking. ---

  static double markAsReadDelayOfType(int32_t navigatedBy);
  // Whether the program is active (one of its windows has the desktop's focus).
  static bool canMarkAsReadNow();
  void setItemAsDeferredRead(const std::string& itemID);
  // Marks the e-mail read unless the user marked it unread by hand meanwhile.
  void setEmailAsReadIfNotManuallyUnread(const std::string& emailID);
  // The program came to the front: the item and every open e-mail, at once.
  void markExpandedAsRead();

  // --- Table. ---

  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  std::shared_ptr<kui::TableRowView> rowViewForRow(kui::TableView& table, int64_t row) override;
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;
  double heightOfRow(kui::TableView& table, int64_t row) override;
  // Re-reads the column's width and re-notes row 0; e-mail rows re-measure themselves.
  void tableViewColumnDidResize(kui::TableView& table) override;

  // --- Query. ---

  void queryReturned(KSQueryHandler& handler) override;
  void queryWillUpdate(KSQueryHandler& handler) override;
  void queryDataUpdated(const QueryObject& object, int32_t changeType, const kui::IndexPath& oldIndexPath,
                        const kui::IndexPath& newIndexPath, KSQueryHandler& handler) override;
  void queryDidUpdate(KSQueryHandler& handler) override;
  // The conversation query has no sections: a section change is a programming error.
  void querySectionUpdated(const std::optional<std::string>& sectionInfo, int32_t changeType, int32_t oldIndex,
                           int32_t newIndex, KSQueryHandler& handler) override;
  void queryFinished(KSQueryHandler& /*handler*/) override {}
  void queryError(KSQueryHandler& /*handler*/) override {}

  // --- Rows' reports. ---

  // Re-notes the e-mail's row height (the table reads it from the cache) in an animation group, on
  // the next pass of the run loop.
  void heightUpdateForRowWithEmailID(const std::string& emailID) override;
  void bodyReportedForRowWithEmailID(const std::string& emailID) override;
  // An inline reply (to all) to the e-mail; an e-mail without a sender gets the "Unknown Email
  // Address" alert and no draft.
  void replyFromEmail(const Email& email) override;
  void replyAllFromEmail(const Email& email) override;
  // A compose window forwarding the e-mail, from the process's compose window opener.
  void forwardFromEmail(const Email& email) override;

  // --- Replies (email_thread_view_controller_replies.cpp). ---

  // The commands of the pill and the menu: send types 1, 4 and 2, the sheet at the pill's button
  // whatever sent them.
  void replyButtonPressed(kui::Responder* sender) override;
  void replyAllButtonPressed(kui::Responder* sender) override;
  void forwardButtonPressed(kui::Responder* sender) override;
  // `sendType` an `EmailSendType` (1 reply, 4 reply all, 2 forward; any other is a programming
  // error). Picks the e-mail to answer (see the top); `sender` places the sheet.
  void handleReplyActionWithSendType(int32_t sendType, kui::View& sender);
  // Starts `type` for the e-mail (a forward window, else an inline reply) and drops the candidates.
  void presentComposerWithReplyType(ComposeViewType type, const Email& email);
  // The sheet's button `index`: that candidate; a press after the candidates went does nothing.
  void didClickButtonAtIndex(KTActionSheetView& actionSheet, size_t index) override;
  // Takes the keyboard from any compose view, then focuses the inline reply to `email` switched to
  // `type`, or saves a stub draft of `type` whose row will take the focus.
  void addComposeViewWithReplyType(ComposeViewType type, const Email& email);
  // Focuses `composeView` after the debounce (see the top); a later request replaces it.
  void focusComposeViewASAP(const std::shared_ptr<ComposeView>& composeView);
  void focusComposeViewASAPTimerFired();

  // ComposeViewDelegate: the view's entries go and the pill shows; a dismissed view's draft is
  // deleted.
  void emailSent(ComposeView& composeView) override;
  void dismissComposeView(ComposeView& composeView) override;

  // The send command (Command-Return): to the compose view holding the keyboard; nothing without.
  void sendForCurrentlyFocusedComposeView(kui::Responder* sender);
  // The compose view around the first responder of the pane's window; null when that window is not
  // the key window (the command belongs to another), or its first responder is no view (the
  // window, the controller) or lies in no compose view.
  ComposeView* currentlyFocusedComposeView() const;
  // The send command as the focused compose view says (disabled without one); the reply commands
  // while a conversation is shown.
  bool validateUserInterfaceItem(kui::UserInterfaceItem& item) override;

  ComposeViewType replyType() const { return replyType_; }
  // The candidates of the command waiting for the sheet; none when no command waits.
  const std::optional<std::vector<Email>>& emailsToReplyFrom() const { return emailsToReplyFrom_; }
  const std::map<std::string, std::shared_ptr<InlineComposeView>>& composeViewById() const { return composeViewById_; }
  const std::optional<std::string>& draftIdToFocus() const { return draftIdToFocus_; }
  // The compose view the pending focus timer will focus; null when none waits.
  std::shared_ptr<ComposeView> composeViewToFocus() const { return composeViewToFocus_.lock(); }
  // The sheet of the latest command while it lives.
  std::shared_ptr<KTActionSheetPopover> actionSheet() const { return actionSheet_.lock(); }

  // --- Mouse, from the scroll view's tracking area. ---

  // Tells the e-mail row the mouse left and the one it entered.
  void mouseMoved(const kui::Event& event) override;
  void mouseExited(const kui::Event& event) override;

  bool acceptsFirstResponder() const override { return true; }

 private:
  void setupView();
  void setupReplyPill();
  // Marks what is open whenever the program comes to the front.
  void observeActivation();
  void resetState();
  void resetQuery();
  void performQuery();
  // Ends the query and empties the table with it.
  void endQuery();
  // Records the opening states of the first result; the index of the e-mail to scroll to.
  int64_t prepopulateExpandedIndices();
  // Cancels the preloads and purges the conversation's caches.
  void stopPreloads();
  // Checks the preloads on the next pass of the run loop (a delayed perform, so that a change of
  // conversation drops it), after the table has bound the rows in view: once the column has a
  // width, the open e-mails without a page start loading, nearest the view first, as many at a
  // time as EmailRowPreloader lets; later checks start the next ones as pages settle.
  void schedulePreloadCheck();
  void advancePreloads();
  // Every e-mail of the conversation, by the distance of its row from the visible rect.
  std::vector<Email> emailsNearestViewFirst() const;
  // Re-notes the heights of the rows whose e-mails reported one.
  void noteHeightUpdates();
  // Hides the pill while the conversation has a draft.
  void showHideReplyPill();
  // The conversation item of table row `row` (>= 1).
  std::optional<ConvoItem> convoItemAtRow(int64_t row) const;
  std::vector<ConvoItem> convoItems() const;
  std::shared_ptr<kui::View> emailCell(kui::TableView& table, const Email& email);
  std::shared_ptr<EmailThreadViewController> self();

  // Replies.
  // The cell of a draft row: its compose view, made once (and focused when it is the draft to
  // focus), in a new cell.
  std::shared_ptr<kui::View> draftCell(const std::string& draftID, const Draft& draft, int64_t row);
  // A draft arrived: its row is made at once; the new reply's row scrolls into view shortly.
  void draftInserted(const ConvoItem& convoItem, int64_t row);
  // A newer version of a draft: shown unless its view is being typed in.
  void draftUpdated(const ConvoItem& convoItem);
  // A draft's row moves (saved, it goes after the others): its compose view goes into the new row,
  // which takes it out of the window for a moment. The view that had the keyboard in it is noted
  // when the row leaves and gets it back at the batch's end, the new row made at once (it may lie
  // out of sight, where the table keeps it while it holds the keyboard).
  void draftMovingOut(const ConvoItem& convoItem);
  void draftsMoved();
  // Whether the compose view is one of the conversation's (in the dictionary).
  bool isShownComposeView(const ComposeView& composeView) const;
  // Lets the compose view go: out of the dictionary, its delegate cleared, a pending focus of it
  // cancelled.
  void forgetComposeView(const ComposeView& composeView);
  // The conversation goes: keepReplies, then drops the views, the candidates, the draft to focus, the sheet and the
  // pending focus.
  void dropReplies();
  // Closes the sheet of the latest command, which no longer reports here.
  void dropActionSheet();
  // A conversation of drafts only: its draft in a compose window, and no pill.
  void openDraftsOnlyConversation(const std::string& itemID);

  std::shared_ptr<KSTableView> tableView_;
  std::shared_ptr<TrackedScrollView> tableScrollView_;
  std::shared_ptr<EmailThreadViewReplyPill> pill_;
  std::shared_ptr<KSQueryHandler> handler_ = std::make_shared<KSQueryHandler>();

  std::optional<Item> item_;
  std::optional<std::string> displayedItemID_;
  std::optional<std::string> threadSubject_;
  int32_t navigatedBy_ = kNavigatedByNone;
  uint64_t numPeopleOnThread_ = 0;
  double tableColumnWidth_ = 0;
  int64_t hoveredRowIndex_ = -1;
  bool disableLiveUpdates_ = false;
  // E-mails whose rows reported a new height since the last noteHeightUpdates.
  std::unordered_set<std::string> pendingHeightUpdates_;
  EmailRowPreloader preloader_;
  bool preloadsWanted_ = false;   // a first result came; cleared by a change of conversation
  bool preloadsStarted_ = false;  // the e-mails out of view were handed to the preloader
  bool preloadCheckScheduled_ = false;

  // Replies.
  ComposeViewType replyType_ = ComposeViewType::kReply;
  std::optional<std::vector<Email>> emailsToReplyFrom_;
  std::map<std::string, std::shared_ptr<InlineComposeView>> composeViewById_;
  std::optional<std::string> draftIdToFocus_;
  std::weak_ptr<ComposeView> composeViewToFocus_;
  // See draftMovingOut: the view with the keyboard and its draft.
  std::weak_ptr<kui::View> movingResponder_;
  std::string movingDraftID_;
  kui::Timer focusDebounceTimer_;
  std::weak_ptr<KTActionSheetPopover> actionSheet_;
};

}  // namespace kestrun
