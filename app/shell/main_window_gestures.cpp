// Gesture and action dispatch: a gesture becomes a gesture state for the place on display, the
// inbox animates the rows, and when the animation reaches its data call the bridge operation runs
// and one analytics event is logged with the way the user acted. Pickers complete here, and the
// spam, read and star toggles.
#include "app/analytics/event_logger.h"
#include "app/bridge/lib_kestrun.h"
#include "app/bridge/triage_values.h"
#include "app/conversation/email_height_cache.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/conversation/thread_toolbar_view.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/multiselect/multiselect_summary_view.h"
#include "app/shell/main_window_controller.h"
#include "app/shell/user_notification_manager.h"
#include "ui/kit/alert.h"
#include "ui/kit/bundle.h"
#include "ui/kit/main_queue.h"

namespace kestrun {
namespace {

// This number stands for a date the user picked by hand. popoverDidFinishPickingWithDate passes it
// to eventLoggerDeferralTypeFromSnoozeType to get the label "manual", while the bridge receives
// the date itself.
constexpr int kSnoozeTypeDate = 9;

// The value userActionContext_ goes back to once an action has been finished or an erase declined,
// so a later single-item event carries it unless another context was set in between.
constexpr char kSwipe[] = "swipe";

constexpr char kEraseMessage[] = "Erase this message?";
constexpr char kEraseSpamText[] =
    "Are you sure you want to remove this message from your spam? This can't be undone.";
constexpr char kEraseTrashText[] =
    "Are you sure you want to remove this message from your trash? This can't be undone.";
constexpr char kUnmarkSpamMessage[] = "Unmark as spam?";
constexpr char kUnmarkSpamText[] = "Do you want to unmark this message as spam and move it to your inbox?";
constexpr char kOK[] = "OK";
constexpr char kCancel[] = "Cancel";

// The new item state of a gesture that moves items at once; None for the others.
ItemState newStateOfGesture(GestureState gestureState) {
  switch (gestureState) {
    case GestureState::Archive:
      return ItemState::Archive;
    case GestureState::Trash:
      return ItemState::Trash;
    case GestureState::Inbox:
      return ItemState::Inbox;
    default:
      return ItemState::None;
  }
}

// An alert of the older form (default "OK", alternate "Cancel"): `onOK` runs on the default
// button, `otherwise` on any other answer.
void confirm(const char* message, const char* informativeText, std::function<void()> onOK,
             std::function<void()> otherwise) {
  // The alternate button is "Cancel", and the informative text is localized here, so callers pass
  // the plain constants.
  std::shared_ptr<kui::Alert> alert =
      kui::Alert::alertWithMessageText(kui::localized(message), kui::localized(kOK), kui::localized(kCancel),
                                       std::nullopt, kui::localized(informativeText));
  alert->runModal([onOK = std::move(onOK), otherwise = std::move(otherwise)](int64_t response) {
    // Everything but the default button counts as a refusal. Either callback may be null, in which
    // case that answer does nothing; unmarking spam relies on this for its cancel.
    if (response == kui::kAlertDefaultReturn) {
      if (onOK) onOK();
    } else if (otherwise) {
      otherwise();
    }
  });
}

}  // namespace

// --- Entry points. ---

void MainWindowController::performGestureTypeOnSelection(GestureType gestureType, kui::View* button) {
  // The list's context takes part in the choice, so the same gesture type can give a different
  // state depending on the place on display.
  performGestureStateOnSelection(Api::gestureStateForGestureType(gestureType, inbox()->itemContextType()),
                                 button);
}

void MainWindowController::performGestureType(GestureType gestureType, const std::string& itemID,
                                              kui::View* button) {
  performGestureState(Api::gestureStateForGestureType(gestureType, inbox()->itemContextType()), itemID,
                      button);
}

// Builds what the inbox runs when its animation reaches the data call. Defer and List show their
// popover right here and give back null, because the change waits for the user's choice and is
// then sent by one of the popoverDidFinishPicking methods. The four immediate gestures wrap
// `action`, and any other state gives null.
std::function<void()> MainWindowController::dataCallForGesture(
    GestureState gestureState, kui::View* button, std::function<void(MainWindowController&)> action) {
  switch (gestureState) {
    case GestureState::Defer:
      presentDeferPopoverNearButton(button, nullptr);
      return nullptr;
    case GestureState::List:
      presentListPopoverNearButton(button, nullptr);
      return nullptr;
    case GestureState::Archive:
    case GestureState::Trash:
    case GestureState::Inbox:
    case GestureState::DeleteForGood: {
      // The animation holds this closure for a while, so it keeps only a weak reference: if the
      // controller is gone by the time the data call comes, the action is skipped.
      std::weak_ptr<MainWindowController> weak = self();
      return [weak, action = std::move(action)] {
        if (std::shared_ptr<MainWindowController> controller = weak.lock()) action(*controller);
      };
    }
    default:
      return nullptr;
  }
}

void MainWindowController::performGestureStateOnSelection(GestureState gestureState, kui::View* button) {
  std::shared_ptr<InboxViewController> list = inbox();
  // With nothing selected the method leaves before it touches animatedItemID_, shows a popover or
  // clears notifications.
  if (list->numberOfRowsSelected() == 0) return;
  // A gesture on the selection must forget the row of an earlier one-row gesture. Otherwise, with
  // one row selected, pickerTargets and currentItemState would prefer that old row to the selected
  // one.
  animatedItemID_.reset();
  // The IDs are copied before the animation starts, so the data call acts on the rows selected at
  // the time of the gesture even if the selection changes while they move.
  const std::vector<std::string> ids = list->selectedItemIDList();
  std::function<void()> dataCall =
      dataCallForGesture(gestureState, button, [ids, gestureState](MainWindowController& controller) {
        controller.performSelectionAction(ids, gestureState);
      });
  list->animateSelectionToGestureState(gestureState, std::move(dataCall));
  // Notifications are cleared as soon as the gesture starts, without waiting for the data call or
  // for a picker or alert to be answered.
  UserNotificationManager::instance()->clearNotificationsForItemsWithIDs(ids);
}

void MainWindowController::performGestureState(GestureState gestureState, const std::string& itemID,
                                               kui::View* button) {
  // Set before dataCallForGesture, which may open a popover: when the choice arrives,
  // pickerTargets finds the row through this field, since a one-row gesture need not be on the
  // selected row.
  animatedItemID_ = itemID;
  std::function<void()> dataCall =
      dataCallForGesture(gestureState, button, [itemID, gestureState](MainWindowController& controller) {
        controller.performItemAction(itemID, gestureState);
      });
  inbox()->animateItemWithID(itemID, gestureState, std::move(dataCall));
  UserNotificationManager::instance()->clearNotificationsWithItemID(itemID);
}

// --- The data calls. ---

namespace {

// The bridge operation of a gesture that moves one item at once (archive, trash, back to the inbox).
void sendItemOperation(GestureState gestureState, const std::string& itemID, FinishedBlock done) {
  switch (gestureState) {
    case GestureState::Archive:
      Api::archiveItemWithID(itemID, std::move(done));
      break;
    case GestureState::Trash:
      Api::deleteItemWithID(itemID, std::move(done));
      break;
    case GestureState::Inbox:
      Api::activateItemWithID(itemID, std::move(done));
      break;
    // Here `done` is dropped without being called. Callers keep such states out by first checking
    // that newStateOfGesture does not return None.
    default:
      break;
  }
}

// The same for several items.
void sendItemsOperation(GestureState gestureState, const std::vector<std::string>& itemIDs) {
  // Batches pass no finished block, so unlike a single item they trigger no refresh of fetched
  // search results.
  switch (gestureState) {
    case GestureState::Archive:
      Api::archiveItemsWithIDs(itemIDs, nullptr);
      break;
    case GestureState::Trash:
      Api::deleteItemsWithIDs(itemIDs, nullptr);
      break;
    case GestureState::Inbox:
      Api::activateItemsWithIDs(itemIDs, nullptr);
      break;
    default:
      break;
  }
}

}  // namespace

void MainWindowController::performSelectionAction(const std::vector<std::string>& ids,
                                                  GestureState gestureState) {
  std::shared_ptr<InboxViewController> list = inbox();
  const size_t count = ids.size();
  // The code below uses ids.front() for anything under two items, so an empty list has to stop
  // here.
  if (count == 0) return;
  std::weak_ptr<MainWindowController> weak = self();
  // Erasing for good is handled first because newStateOfGesture maps it to None, and the check
  // further down would end the method without doing anything.
  if (gestureState == GestureState::DeleteForGood) {
    // The context goes back to "swipe" once the confirmation is answered.
    const auto reject = [weak, list] {
      // The reversal is queued on the main queue instead of running inside the alert's answer. The
      // closure owns the list, so the rows are put back even if the controller has gone by then.
      kui::MainQueue::post([list] { list->reverseAnimation(); });
      if (std::shared_ptr<MainWindowController> controller = weak.lock())
        controller->resetUserActionContextToDefault();
    };
    if (count >= 2) {
      showFullDeleteAlertWithAccept(
          [weak, ids, count] {
            // The erase and its event need only the captured IDs and count, so they go ahead
            // without the controller; just the context reset depends on it still being there.
            Api::fullDeleteItemsWithIDs(ids, nullptr);
            PVEventLogger::fullDeletedBatchWithCount(count);
            if (std::shared_ptr<MainWindowController> controller = weak.lock()) {
              controller->resetUserActionContextToDefault();
            }
          },
          reject);
    } else {
      // One item takes the same accept path as a one-row gesture, which logs the user's action
      // context instead of a count.
      showFullDeleteAlertWithAccept(eraseItemAccept(ids.front()), reject);
    }
    return;
  }
  const ItemState newState = newStateOfGesture(gestureState);
  if (newState == ItemState::None) return;
  // The previous state is read before the change: the core may apply it at once on its thread.
  const ItemState from = currentItemState();
  // Two or more items make one bridge call and one event with the count: archiving three rows logs
  // a single event with count 3. One item logs the action context instead and gets the search
  // refresh block.
  if (count >= 2) {
    sendItemsOperation(gestureState, ids);
    PVEventLogger::batchedItemsToNewState(toInt(newState), toInt(from), count, std::nullopt);
  } else {
    sendItemOperation(gestureState, ids.front(), searchResultRefresh(ids.front()));
    PVEventLogger::changedItemToNewState(toInt(newState), toInt(from), userActionContext_, std::nullopt);
  }
  // Must come after the event above, which reads userActionContext_; resetting earlier would log
  // "swipe" for an action started in another way.
  resetUserActionContextToDefault();
}

void MainWindowController::performItemAction(const std::string& itemID, GestureState gestureState) {
  // A one-row gesture completes as a selection gesture does: in search results the finished block
  // refreshes the fetched item, and the context goes back to "swipe" after an erase too.
  if (gestureState == GestureState::DeleteForGood) {
    std::weak_ptr<MainWindowController> weak = self();
    // Neither the erase nor its event happens until the alert is accepted. Declining puts the row
    // back and resets the context, so both answers end with the default context.
    showFullDeleteAlertWithAccept(eraseItemAccept(itemID), [weak] {
      std::shared_ptr<MainWindowController> controller = weak.lock();
      if (!controller) return;
      controller->inbox()->reverseAnimation();
      controller->resetUserActionContextToDefault();
    });
    return;
  }
  const ItemState newState = newStateOfGesture(gestureState);
  if (newState == ItemState::None) return;
  const ItemState from = currentItemState();
  // The ID comes from the gesture itself, not from the selection, so the row acted on may differ
  // from the selected one.
  sendItemOperation(gestureState, itemID, searchResultRefresh(itemID));
  PVEventLogger::changedItemToNewState(toInt(newState), toInt(from), userActionContext_, std::nullopt);
  resetUserActionContextToDefault();
}

// Builds the accept step shared by the one-row gesture and a selection of one. It runs after the
// alert, so it looks the controller up again and does nothing if that has gone: the refresh block,
// the context and the reset all need it.
std::function<void()> MainWindowController::eraseItemAccept(const std::string& itemID) {
  std::weak_ptr<MainWindowController> weak = self();
  return [weak, itemID] {
    std::shared_ptr<MainWindowController> controller = weak.lock();
    if (!controller) return;
    Api::fullDeleteItemWithID(itemID, controller->searchResultRefresh(itemID));
    // Logged before the reset on the next line, so that the event keeps the context in which the
    // erase was started.
    PVEventLogger::fullDeletedItemWithGesture(controller->userActionContext());
    controller->resetUserActionContextToDefault();
  };
}

// Gives the block that follows a single-item operation. Outside search it is null. In search it
// asks the bridge to update the fetched item, whatever the result passed to it holds. The context
// is tested when the block is made, not when it runs, and the block captures only the ID, so it
// can outlive the controller.
FinishedBlock MainWindowController::searchResultRefresh(const std::string& itemID) const {
  if (inbox()->itemContextType() != ItemContext::Search) return nullptr;
  return
      [itemID](const std::optional<std::vector<std::string>>&) { Api::updateFetchedItemWithItemID(itemID); };
}

// --- Menu commands and hotkeys. ---

void MainWindowController::activateCurrentItem(kui::Responder* /*sender*/) {
  // No button is needed, since this gesture opens no popover; the same goes for archive and trash
  // below.
  performGestureStateOnSelection(GestureState::Inbox, nullptr);
}

void MainWindowController::completeCurrentItem(kui::Responder* /*sender*/) {
  performGestureStateOnSelection(GestureState::Archive, nullptr);
}

void MainWindowController::deleteCurrentItem(kui::Responder* /*sender*/) {
  performGestureStateOnSelection(GestureState::Trash, nullptr);
}

void MainWindowController::deferCurrentItem(kui::Responder* /*sender*/) {
  // Unlike the immediate commands, defer and list need a button to anchor their popover, so they
  // go through the method that looks one up.
  presentAnchoredPopoverAndAnimateCurrentSelectionToGestureState(GestureState::Defer);
}

void MainWindowController::addCurrentItemToList(kui::Responder* /*sender*/) {
  presentAnchoredPopoverAndAnimateCurrentSelectionToGestureState(GestureState::List);
}

void MainWindowController::presentAnchoredPopoverAndAnimateCurrentSelectionToGestureState(
    GestureState gestureState) {
  // The anchor depends on the selection: one row uses the bar in stackView_, two or more use the
  // multiselect toolbar if that view exists. With no rows the anchor stays null and
  // performGestureStateOnSelection returns at once.
  const size_t selected = inbox()->numberOfRowsSelected();
  KTActionBarView* toolbar = nullptr;
  if (selected == 1) {
    toolbar = stackView_.get();
  } else if (selected >= 2 && multiSelectView_) {
    toolbar = multiSelectView_->toolbar().get();
  }
  kui::View* anchor = nullptr;
  if (toolbar != nullptr) {
    // Turns the action on in the bar that also supplies the anchor, so the highlighted control and
    // the popover belong to the same bar.
    toolbar->turnOn(gestureState);
    anchor = toolbar->buttonForGestureState(gestureState);
  }
  performGestureStateOnSelection(gestureState, anchor);
}

void MainWindowController::showFullDeleteAlertWithAccept(std::function<void()> accept,
                                                         std::function<void()> reject) {
  // Only the spam context gets the spam wording; every other context, search included, gets the
  // trash wording.
  const char* text = inbox()->itemContextType() == ItemContext::Spam ? kEraseSpamText : kEraseTrashText;
  confirm(kEraseMessage, text, std::move(accept), std::move(reject));
}

// --- Toggles. ---

void MainWindowController::toggleSpamifyCurrentItem(kui::Responder* /*sender*/) {
  std::shared_ptr<InboxViewController> list = inbox();
  // In spam the toggle asks first, then runs an ordinary Inbox gesture on the selection, with its
  // event and context reset. Elsewhere it acts without asking.
  if (list->itemContextType() == ItemContext::Spam) {
    std::weak_ptr<MainWindowController> weak = self();
    confirm(
        kUnmarkSpamMessage, kUnmarkSpamText,
        [weak] {
          if (std::shared_ptr<MainWindowController> controller = weak.lock()) {
            controller->performGestureStateOnSelection(GestureState::Inbox, nullptr);
          }
        },
        nullptr);
    return;
  }
  // The rows move as they do for trash, but the data call marks them as spam. As it bypasses
  // performSelectionAction, no state-change event is logged on this path.
  list->animateSelectionToGestureState(
      GestureState::Trash, [list] { Api::spamifyItemsWithIDs(list->selectedItemIDList(), nullptr); });
}

void MainWindowController::toggleReadCurrentItem(kui::Responder* /*sender*/) {
  std::optional<Item> item = inbox()->selectedItem();
  if (!item) return;
  // The two directions differ in scope. For a read thread of three e-mails, only the last one
  // becomes unread again; for an unread thread, the whole item is marked read and all three are
  // unmarked in the height cache.
  if (item->threadRead()) {
    // Unread means the newest e-mail again, not the whole conversation.
    if (const std::optional<Email>& last = EmailThreadViewController::instance()->lastEmail()) {
      Api::unreadEmailWithID(last->emailID(), nullptr);
      // The height cache keeps its own unread marks by e-mail ID, so each toggle has to update it
      // alongside the bridge.
      EmailHeightCache::markEmailIDAsUnread(last->emailID());
    }
    return;
  }
  Api::readItemWithID(item->itemID(), nullptr);
  for (const Email& email : item->emails()) EmailHeightCache::unmarkEmailIDAsUnread(email.emailID());
}

void MainWindowController::toggleStarCurrentItem(kui::Responder* /*sender*/) {
  std::optional<Item> item = inbox()->selectedItem();
  if (!item) return;
  // The direction comes from the item as fetched just now; with no selected item the method has
  // already returned.
  if (item->threadStarred()) {
    Api::unstarItemWithID(item->itemID(), nullptr);
  } else {
    Api::starItemWithID(item->itemID(), nullptr);
  }
}

// --- Picker completions. ---

std::optional<MainWindowController::PickerTargets> MainWindowController::pickerTargets() const {
  // Decides what a picker's choice applies to, in this order: a selection of two or more, then the
  // row of the last one-row gesture, then a single selected row. For example, with A selected and
  // B swiped to defer, the target is B alone.
  std::vector<std::string> selected = inbox()->selectedItemIDList();
  if (selected.size() >= 2) return PickerTargets{std::move(selected), true};
  if (animatedItemID_) return PickerTargets{{*animatedItemID_}, false};
  if (selected.size() == 1) return PickerTargets{std::move(selected), false};
  // With no target, completePickerChoice sends nothing, logs nothing and leaves the context as it
  // is.
  return std::nullopt;
}

// Common end of the snooze, date and list pickers. The caller supplies the two bridge calls, and
// this method chooses between them, reads the previous state, logs one event and resets the
// context. It calls `batch` or `one` before it returns and does not keep them.
void MainWindowController::completePickerChoice(
    ItemState newState, const std::optional<std::string>& deferralType,
    const std::function<void(const std::vector<std::string>&)>& batch,
    const std::function<void(const std::string&, FinishedBlock)>& one) {
  std::optional<PickerTargets> targets = pickerTargets();
  if (!targets) return;
  // The previous state is read before the change: the core may apply it at once on its thread.
  const ItemState from = currentItemState();
  if (targets->batch) {
    batch(targets->itemIDs);
    PVEventLogger::batchedItemsToNewState(toInt(newState), toInt(from), targets->itemIDs.size(),
                                          deferralType);
  } else {
    const std::string& itemID = targets->itemIDs.front();
    // As with the immediate gestures, only the single-item form carries the refresh for search
    // results.
    one(itemID, searchResultRefresh(itemID));
    PVEventLogger::changedItemToNewState(toInt(newState), toInt(from), userActionContext_, deferralType);
  }
  resetUserActionContextToDefault();
}

void MainWindowController::popoverDidFinishPickingWithSnoozeType(int snoozeType) {
  // The snooze number goes to the bridge unchanged; the label made from it serves only the event.
  completePickerChoice(
      ItemState::Later, eventLoggerDeferralTypeFromSnoozeType(snoozeType),
      [snoozeType](const std::vector<std::string>& ids) {
        Api::deferItemsWithIDsToSnoozeType(ids, snoozeType, nullptr);
      },
      [snoozeType](const std::string& id, FinishedBlock done) {
        Api::deferItemWithIDToSnoozeType(id, snoozeType, std::move(done));
      });
}

void MainWindowController::popoverDidFinishPickingWithDate(double date) {
  // The date travels in the closures, and the fixed snooze type gives the event the deferral type
  // "manual".
  completePickerChoice(
      ItemState::Later, eventLoggerDeferralTypeFromSnoozeType(kSnoozeTypeDate),
      [date](const std::vector<std::string>& ids) { Api::deferItemsWithIDsToDate(ids, date, nullptr); },
      [date](const std::string& id, FinishedBlock done) {
        Api::deferItemWithIDToDate(id, date, std::move(done));
      });
}

void MainWindowController::popoverDidFinishPickingWithListID(const std::string& listID) {
  // The closures may hold listID by reference only because completePickerChoice runs them before
  // returning. If it ever kept them for later, they would need a copy. A list choice has no
  // deferral type.
  completePickerChoice(
      ItemState::List, std::nullopt,
      [&listID](const std::vector<std::string>& ids) { Api::associateItemsWithIDs(ids, listID, nullptr); },
      [&listID](const std::string& id, FinishedBlock done) {
        Api::associateItemWithID(id, listID, std::move(done));
      });
}

void MainWindowController::popoverDidFinishPickingWithAutoSwipeItemID(
    const std::string& itemID, int autoSwipeField, const std::string& value, const std::string& auxiliaryInfo,
    ItemState destinationState, int optionalSnoozeType, std::optional<double> optionalRemindAt,
    const std::string& optionalListName) {
  // The item is named by the caller, so this completion skips pickerTargets and
  // completePickerChoice. It logs the rule's field instead of a state change and does not touch
  // the action context.
  Api::createAutoSwipeForItemWithID(itemID, autoSwipeField, value, auxiliaryInfo, destinationState,
                                    optionalSnoozeType, optionalRemindAt, optionalListName,
                                    searchResultRefresh(itemID));
  PVEventLogger::createdAutoSwipeRuleOfType(autoSwipeField);
}

// --- State. ---

ItemState MainWindowController::currentItemState() const {
  // Finds the "from" state for events, with the same preference as pickerTargets: the last one-row
  // gesture counts unless two or more rows are selected. A batch is described by its first item
  // alone, so if A is in the inbox and B is archived, the event reports A's state for both.
  std::shared_ptr<InboxViewController> list = inbox();
  const std::vector<std::string> selected = list->selectedItemIDList();
  if (selected.size() < 2 && animatedItemID_) return itemState(*animatedItemID_);
  return selected.empty() ? ItemState::None : itemState(selected.front());
}

ItemState MainWindowController::itemState(const std::string& itemID) const {
  std::optional<Item> item = Api::itemWithID(itemID);
  // An ID the bridge has no item for is reported as None, so the event is still logged.
  return item ? item->state() : ItemState::None;
}

void MainWindowController::resetUserActionContextToDefault() { userActionContext_ = kSwipe; }

// Turns a snooze type into the label used in events: 4 gives "tomorrow" and kSnoozeTypeDate gives
// "manual". A number without a case, such as 10, gives no label; the deferral itself still goes
// ahead and the event is logged without a type.
std::optional<std::string> MainWindowController::eventLoggerDeferralTypeFromSnoozeType(int snoozeType) {
  switch (snoozeType) {
    case 2:
      return "later_today";
    case 3:
      return "after_work";
    case 4:
      return "tomorrow";
    case 5:
      return "this_weekend";
    case 6:
      return "next_week";
    case 7:
      return "next_month";
    case 8:
      return "someday";
    case kSnoozeTypeDate:
      return "manual";
    case 11:
      return "desktop";
    case 12:
      return "mobile";
    default:
      return std::nullopt;
  }
}

}  // namespace kestrun
