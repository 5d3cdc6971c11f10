/*
 * Holds a single triage step in memory and can reverse it. Recording appends each item's id but
 * overwrites the state, action and snooze fields, so step_ ends up as a list of ids with one
 * shared origin. The question to the user reads that record backwards, from the action's folder to
 * the previous one, and the undo chooses its data-writer call by the previous state. Recording and
 * clearing rely on a lock the caller already holds, while the queries and the undo take it
 * themselves.
 */
#include "core/services/undo_manager.h"

#include "core/data/data_writer.h"
#include "core/foundation/process_instance.h"
#include "core/locales/texts.h"
#include "core/model/ks_item.h"
#include "harnvik/strings.h"
#include "localization/localization.h"

namespace libkestrun {

UndoManager::UndoManager(std::shared_ptr<NotificationCenter> center)
    : notificationCenter_(std::move(center)) {}

// Held across separate calls, so no scoped guard is possible: the thread that locked must also
// unlock, once for each lock.
void UndoManager::lock() { mutex_.lock(); }
void UndoManager::unlock() { mutex_.unlock(); }

// Assigns a whole fresh Step, so a field added later is reset too, provided it has a default
// value.
void UndoManager::clear() { step_ = Step(); }

void UndoManager::recordAction(std::shared_ptr<KSItem> item, ItemState action) {
  if (!item) return;
  // Ids pile up until clear is called; without it, the items of an earlier step would be undone
  // along with this one. Duplicates are kept and counted.
  step_.itemIds.push_back(item->itemID());
  step_.previousState = item->state();
  step_.action = action;
  step_.snoozeType = item->snoozeType();
  step_.remindAt = item->remindAt();
  // The item's list column holds the list's id ("list_" and its name).
  const std::string& listId = item->row().get_MLISTID();
  // An item without a list leaves the id from an earlier item in place. That does no harm to other
  // moves, as startOppositeStep reads listId only when previousState is List.
  if (!listId.empty()) step_.listId = listId;
}

bool UndoManager::hasActionToUndo() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // A cleared record fails both tests; ids recorded with the action None also count as nothing to
  // undo.
  return !step_.itemIds.empty() && step_.action != ItemState::None;
}

std::string UndoManager::folderName(ItemState state) {
  switch (state) {
    case ItemState::Later:
      return LOCALIZED_STRING(
          text::kLater,
          "Name of a folder, used in the context of a message being moved either from or to "
          "the Later folder");
    case ItemState::Inbox:
      return LOCALIZED_STRING(
          text::kInbox,
          "Name of a folder, used in the context of a message being moved either from or to "
          "the Inbox folder");
    case ItemState::Archive:
      return LOCALIZED_STRING(
          text::kArchive,
          "Name of a folder, used in the context of a message being moved either from or to "
          "the Archive folder");
    case ItemState::Trash:
      return LOCALIZED_STRING(
          text::kTrash,
          "Name of a folder, used in the context of a message being moved either from or to "
          "the Trash folder");
    case ItemState::List:
      return LOCALIZED_STRING(
          text::kLists,
          "Name of a folder, used in the context of a message being moved either from or to "
          "a list` folder");
    case ItemState::Spam:
      return LOCALIZED_STRING(
          text::kSpam,
          "Name of a folder, used in the context of a message being moved either from or to "
          "Spam");
    // Reached by None and by states without a case above; this text is not translated.
    default:
      return "Unknown";
  }
}

std::string UndoManager::alertMessageForCurrentState() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!hasActionToUndo()) return "";
  // The names are swapped on purpose: an item archived from the inbox has action Archive and
  // previousState Inbox, and the question offers to move it from Archive to Inbox.
  const std::string from = folderName(step_.action);
  const std::string to = folderName(step_.previousState);
  // Used twice: narrowed to 32 bits to choose the singular or plural text, and at full width as
  // the first format argument.
  const uint64_t count = step_.itemIds.size();
  // The translated format is checked against its arguments, never handed to printf.
  const std::string format =
      PLURALIZED_STRING(text::kUndoMoveItem, text::kUndoMoveItems,
                        "Message prompting the user to undo the moving of multiple items from "
                        "{later/inbox/archive/trash/lists} to {later/inbox/archive/trash/lists}",
                        static_cast<int32_t>(count));
  // The arguments are number, source, target: three items archived from the inbox give 3, Archive,
  // Inbox.
  return harnvik::verdane::lang::str_printf(format.c_str(), count, from, to);
}

void UndoManager::performUndoAction() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Checked again under this lock, since the record may have been cleared after the question was
  // shown.
  if (!hasActionToUndo()) return;
  // The record goes in by reference, so the mutex has to stay held until the call returns.
  startOppositeStep(step_);
  if (notificationCenter_) notificationCenter_->post_notification(kUndoWasCommitted, nullptr);
}

void UndoManager::startOppositeStep(const Step& step) {
  // Chosen by where the items came from, not by what was done to them: an archive and a deletion
  // from the inbox are both undone by activateItems.
  switch (step.previousState) {
    case ItemState::Later:
      // A positive remind time wins even when a snooze type is recorded too, and the type is
      // passed along with it. The type decides alone only when there is no such time.
      if (step.remindAt > 0) {
        KestrunDataWriter::deferItemsUntilDate(step.itemIds, step.remindAt, step.snoozeType, nullptr);
      } else if (step.snoozeType != SnoozeType::None) {
        KestrunDataWriter::deferItemsWithSnoozeType(step.itemIds, step.snoozeType, nullptr);
      }
      break;
    case ItemState::Inbox:
      KestrunDataWriter::activateItems(step.itemIds, nullptr);
      break;
    case ItemState::Archive:
      KestrunDataWriter::completeItems(step.itemIds, nullptr);
      break;
    case ItemState::Trash:
      KestrunDataWriter::deleteItems(step.itemIds, nullptr);
      break;
    case ItemState::List:
      KestrunDataWriter::associateItemsWithList(step.itemIds, step.listId, nullptr);
      break;
    case ItemState::Spam:
      KestrunDataWriter::spamifyItems(step.itemIds, nullptr);
      break;
    default:
      break;
  }
}

// Returns a copy, which the caller can read after the lock is released.
UndoManager::Step UndoManager::step() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return step_;
}

namespace {
ProcessInstance<UndoManager> undoManagerInstance;
}  // namespace

void undo_manager_set_instance(std::shared_ptr<UndoManager> manager, const void* setter) {
  undoManagerInstance.set(std::move(manager), setter);
}

// This and undo_manager_clear change the record without locking, so callers put them between
// undo_manager_lock and undo_manager_unlock.
void undo_manager_record_action(std::shared_ptr<KSItem> item, ItemState action) {
  undoManagerInstance.call(&UndoManager::recordAction, std::move(item), action);
}
void undo_manager_clear() { undoManagerInstance.call(&UndoManager::clear); }
std::string undo_manager_alert_message_for_current_state() {
  return undoManagerInstance.call(&UndoManager::alertMessageForCurrentState);
}
bool undo_manager_has_action_to_undo() { return undoManagerInstance.call(&UndoManager::hasActionToUndo); }
void undo_manager_perform_undo_action() { undoManagerInstance.call(&UndoManager::performUndoAction); }
void undo_manager_lock() { undoManagerInstance.call(&UndoManager::lock); }
void undo_manager_unlock() { undoManagerInstance.call(&UndoManager::unlock); }

}  // namespace libkestrun
