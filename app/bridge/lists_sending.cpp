// The other changes the views ask of the core: lists, contacts, sending, archive-all, reports,
// auto-swipe rules and the maintenance passes. Each method converts, queues and returns; the
// finished block comes back on the main queue.
#include <utility>

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/value_helpers.h"

namespace kestrun {

// Passes each change a view makes to the core, with one shape throughout: withCore receives the
// method's name and a lambda, and the lambda calls the matching core function. Plain arguments go
// across as they are, while enum numbers, dates and JSON are converted on the way. The finished
// block is moved into a core success callback, so a lambda can run at most once with a usable
// block. The lambdas capture by reference and so have to run before their method returns. Callers
// see no return value; the outcome reaches them through the block.
void Api::createListWithName(const std::string& name, FinishedBlock finishedBlock) {
  // __func__ is passed here, outside the lambda, because inside it the name would be that of the
  // lambda's call operator and not createListWithName.
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.create_list(name, cSuccessFunctionFromSuccessBlock(std::move(finishedBlock)));
  });
}

void Api::renameListWithID(const std::string& listID, const std::string& name, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.rename_list(listID, name, cSuccessFunctionFromSuccessBlock(std::move(finishedBlock)));
  });
}

void Api::deleteListWithID(const std::string& listID, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.delete_list(listID, cSuccessFunctionFromSuccessBlock(std::move(finishedBlock)));
  });
}

void Api::reorderList(const std::vector<std::string>& listIDs, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    // The ids go over in the caller's order, and no separate positions are sent with them.
    return core.reorder_list(listIDs, cSuccessFunctionFromSuccessBlock(std::move(finishedBlock)));
  });
}

void Api::addContactWithEmailAddress(const std::string& address, const std::string& name,
                                     FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.add_contact(address, name, cSuccessFunctionFromSuccessBlock(std::move(finishedBlock)));
  });
}

void Api::updateContact(const std::string& address, bool priority, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.update_contact_as_priority(address, priority,
                                           cSuccessFunctionFromSuccessBlock(std::move(finishedBlock)));
  });
}

void Api::createContactsFromList(const std::optional<jsonette::Json>& contacts, FinishedBlock finishedBlock) {
  // The core takes its own reference for its task; ours goes when the call returns.
  patch::JanssonPtr list = cJSONFromString(dataWithJSONObject(contacts));
  withCore(__func__, [&](libkestrun::Api& core) {
    // list.get() only lends the value: list stays its owner and drops our reference when the
    // method ends, after withCore is done with the lambda. Releasing it here, as sendEmailWithID
    // does, would leave that reference with nobody to drop it.
    return core.create_contacts_from_list(list.get(),
                                          cSuccessFunctionFromSuccessBlock(std::move(finishedBlock)));
  });
}

void Api::sendEmailWithID(const std::string& emailID, const std::string& subject,
                          const std::string& conversation, const std::string& fullBody,
                          const std::string& from, const std::string& to, const std::string& cc,
                          const std::string& bcc, const std::string& associatedEmailID, int sendType,
                          FinishedBlock finishedBlock) {
  // The core takes the three recipient values over, also when it refuses the send.
  withCore(__func__, [&](libkestrun::Api& core) {
    // The recipients are parsed inside the lambda, so the values released to the core come into
    // being only when there is a core call to take them. The sender stays a plain string; to, cc
    // and bcc are JSON text. Keeping any of the three in an owning pointer across this call would
    // drop one reference too many, since the core takes them over.
    return core.send_email(emailID, subject, conversation, fullBody, from, cJSONFromString(to).release(),
                           cJSONFromString(cc).release(), cJSONFromString(bcc).release(), associatedEmailID,
                           static_cast<libkestrun::EmailSendType>(sendType),
                           cSuccessFunctionFromSuccessBlock(std::move(finishedBlock)));
  });
}

void Api::archiveAll(int type, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    // The int is cast without a range check, so callers have to pass a number that ArchiveAllType
    // defines; 1, for instance, becomes whichever enumerator has the value 1.
    return core.archive_all(static_cast<libkestrun::ArchiveAllType>(type),
                            cSuccessFunctionFromSuccessBlock(std::move(finishedBlock)));
  });
}

void Api::archiveAllForAccount(int type, const std::string& accountID, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    // Takes the same type numbers as archiveAll, since both cast to ArchiveAllType.
    return core.archive_all_for_account(static_cast<libkestrun::ArchiveAllType>(type), accountID,
                                        cSuccessFunctionFromSuccessBlock(std::move(finishedBlock)));
  });
}

void Api::flagEmail(const std::string& emailID, const std::string& reason, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.flag_email(emailID, reason, cSuccessFunctionFromSuccessBlock(std::move(finishedBlock)));
  });
}

void Api::createAutoSwipeForItemWithID(const std::string& itemID, int field, const std::string& value,
                                       const std::string& auxiliaryInfo, ItemState destinationState,
                                       int snoozeType, std::optional<double> remindAt,
                                       const std::string& listName, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    // field and snoozeType must already carry the core's numbering, as the casts only change the
    // type; destinationState needs no cast. remindAt stays optional up to coreTimeFromDate, so
    // that helper decides what a missing reminder date becomes for the core.
    return core.create_auto_swipe(itemID, static_cast<libkestrun::AutoSwipeField>(field), value,
                                  auxiliaryInfo, destinationState,
                                  static_cast<libkestrun::SnoozeType>(snoozeType), coreTimeFromDate(remindAt),
                                  listName, cSuccessFunctionFromSuccessBlock(std::move(finishedBlock)));
  });
}

void Api::acceptAutoSwipeForItemWithID(const std::string& itemID, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.accept_auto_swipe_for_item(itemID,
                                           cSuccessFunctionFromSuccessBlock(std::move(finishedBlock)));
  });
}

void Api::ignoreAutoSwipeForItemWithID(const std::string& itemID, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.ignore_auto_swipe_for_item(itemID,
                                           cSuccessFunctionFromSuccessBlock(std::move(finishedBlock)));
  });
}

void Api::disableAutoSwipeWithID(const std::string& autoSwipeID, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.disable_auto_swipe(autoSwipeID, cSuccessFunctionFromSuccessBlock(std::move(finishedBlock)));
  });
}

void Api::purgeStaleDataWithFinishedBlock(FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.purge_stale_data(cSuccessFunctionFromSuccessBlock(std::move(finishedBlock)));
  });
}

void Api::classifyAllTimeDeferredItemsWithFinishedBlock(FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.classify_all_time_deferred_items(cSuccessFunctionFromSuccessBlock(std::move(finishedBlock)));
  });
}

}  // namespace kestrun
