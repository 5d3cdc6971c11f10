// Triage: the changes of one conversation, or of several, that the views ask of the core. Each
// method converts, queues one change and returns; the finished block comes back on the main queue.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/value_helpers.h"

namespace kestrun {

namespace {

// The number crosses as it is, with no range check or mapping table, so the values the views pass
// must equal the core's enumerators: renumbering or reordering either side silently changes which
// snooze is applied. Both snooze-type paths below, single and bulk, convert here.
libkestrun::SnoozeType snoozeTypeOf(int snoozeType) {
  return static_cast<libkestrun::SnoozeType>(snoozeType);
}

// The function of an action whose block receives no ids. The core's task also reports what it
// touched on the way (a conversation's read-later flag, e-mails a move unstarred); that is no
// result of the action, and a caller must not take it for one.
FinishedFunction noIds(FinishedBlock finishedBlock) {
  // An absent block must stay an empty function. Without this test the lambda below would wrap it
  // in a callable that looks present, and the core's completion would end up calling an empty
  // block.
  if (!finishedBlock) return {};
  return Api::cSuccessFunctionFromSuccessBlock(
      [block = std::move(finishedBlock)](const std::optional<std::vector<std::string>>&) {
        // Whatever list arrives is dropped: if the core reports two touched ids, the block still
        // receives nullopt, just as when it reports none.
        block(std::nullopt);
      });
}

}  // namespace

// The common path of the two single archives, which differ only in the flag. The pattern holds for
// the other internal methods too: __func__ is taken here, so withCore gets this method's name
// whichever public method was called.
void Api::internalArchiveItemWithID(const std::string& itemID, bool overrideEngagedToBeFalse,
                                    FinishedBlock finishedBlock) {
  // The lambda borrows the parameters by reference, so it has to run before withCore returns; kept
  // for later, it would read dead arguments. It also moves the block out, so it can run only once:
  // a second run would find a moved-from block. The same holds for each withCore call in this
  // file.
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.archive_item(itemID, noIds(std::move(finishedBlock)), overrideEngagedToBeFalse);
  });
}

void Api::archiveItemWithID(const std::string& itemID, FinishedBlock finishedBlock) {
  internalArchiveItemWithID(itemID, false, std::move(finishedBlock));
}

// Passes true for the override, which is the sole difference from archiveItemWithID; the decision
// about what that changes is the core's.
void Api::archiveUnengagedItemWithID(const std::string& itemID, FinishedBlock finishedBlock) {
  internalArchiveItemWithID(itemID, true, std::move(finishedBlock));
}

// The whole list goes down as one core call with one finished function, not as a loop over the
// single archive, so the block is not tied to each id. There is no override flag on this path, and
// an empty list is handed on unchecked.
void Api::archiveItemsWithIDs(const std::vector<std::string>& itemIDs, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.archive_items(itemIDs, noIds(std::move(finishedBlock)));
  });
}

void Api::internalDeleteItemWithID(const std::string& itemID, bool overrideEngagedToBeFalse,
                                   FinishedBlock finishedBlock) {
  // The block is reachable only through this lambda, so its completion depends on the lambda
  // running and on the core then calling the function it was given.
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.delete_item(itemID, noIds(std::move(finishedBlock)), overrideEngagedToBeFalse);
  });
}

void Api::deleteItemWithID(const std::string& itemID, FinishedBlock finishedBlock) {
  internalDeleteItemWithID(itemID, false, std::move(finishedBlock));
}

void Api::deleteUnengagedItemWithID(const std::string& itemID, FinishedBlock finishedBlock) {
  internalDeleteItemWithID(itemID, true, std::move(finishedBlock));
}

// Bulk counterpart without an override: a caller that needs the unengaged variant has it only for
// one conversation at a time.
void Api::deleteItemsWithIDs(const std::vector<std::string>& itemIDs, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.delete_items(itemIDs, noIds(std::move(finishedBlock)));
  });
}

// The flag goes last in the core's call but before the block in this signature; keep that swap in
// mind when adding a parameter.
void Api::internalSpamifyItemWithID(const std::string& itemID, bool overrideEngagedToBeFalse,
                                    FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.spamify_item(itemID, noIds(std::move(finishedBlock)), overrideEngagedToBeFalse);
  });
}

void Api::spamifyItemWithID(const std::string& itemID, FinishedBlock finishedBlock) {
  internalSpamifyItemWithID(itemID, false, std::move(finishedBlock));
}

void Api::spamifyUnengagedItemWithID(const std::string& itemID, FinishedBlock finishedBlock) {
  internalSpamifyItemWithID(itemID, true, std::move(finishedBlock));
}

void Api::spamifyItemsWithIDs(const std::vector<std::string>& itemIDs, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.spamify_items(itemIDs, noIds(std::move(finishedBlock)));
  });
}

// Same shape as archive, delete and spamify, so a change to how the override travels has to be
// made in each of these internal methods.
void Api::internalActivateItemWithID(const std::string& itemID, bool overrideEngagedToBeFalse,
                                     FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.activate_item(itemID, noIds(std::move(finishedBlock)), overrideEngagedToBeFalse);
  });
}

void Api::activateItemWithID(const std::string& itemID, FinishedBlock finishedBlock) {
  internalActivateItemWithID(itemID, false, std::move(finishedBlock));
}

void Api::activateUnengagedItemWithID(const std::string& itemID, FinishedBlock finishedBlock) {
  internalActivateItemWithID(itemID, true, std::move(finishedBlock));
}

void Api::activateItemsWithIDs(const std::vector<std::string>& itemIDs, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.activate_items(itemIDs, noIds(std::move(finishedBlock)));
  });
}

void Api::internalDeferItemWithIDToSnoozeType(const std::string& itemID, int snoozeType,
                                              bool overrideEngagedToBeFalse, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    // The type is converted inside the lambda, at the moment of the core call, so the views' plain
    // int never reaches the core's interface.
    return core.defer_item_with_snooze_type(itemID, snoozeTypeOf(snoozeType), noIds(std::move(finishedBlock)),
                                            overrideEngagedToBeFalse);
  });
}

void Api::deferItemWithIDToSnoozeType(const std::string& itemID, int snoozeType,
                                      FinishedBlock finishedBlock) {
  internalDeferItemWithIDToSnoozeType(itemID, snoozeType, false, std::move(finishedBlock));
}

void Api::deferUnengagedItemWithIDToSnoozeType(const std::string& itemID, int snoozeType,
                                               FinishedBlock finishedBlock) {
  internalDeferItemWithIDToSnoozeType(itemID, snoozeType, true, std::move(finishedBlock));
}

// One snooze type applies to the whole list; conversations that need different types take separate
// calls.
void Api::deferItemsWithIDsToSnoozeType(const std::vector<std::string>& itemIDs, int snoozeType,
                                        FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.defer_items_with_snooze_type(itemIDs, snoozeTypeOf(snoozeType),
                                             noIds(std::move(finishedBlock)));
  });
}

// The date stays optional down to coreTimeFromDate, which alone settles what a missing date
// becomes; this method neither rejects nor defaults it.
void Api::internalDeferItemWithIDToDate(const std::string& itemID, std::optional<double> date,
                                        bool overrideEngagedToBeFalse, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.defer_item_until_date(itemID, coreTimeFromDate(date), noIds(std::move(finishedBlock)),
                                      overrideEngagedToBeFalse);
  });
}

void Api::deferItemWithIDToDate(const std::string& itemID, std::optional<double> date,
                                FinishedBlock finishedBlock) {
  internalDeferItemWithIDToDate(itemID, date, false, std::move(finishedBlock));
}

void Api::deferUnengagedItemWithIDToDate(const std::string& itemID, std::optional<double> date,
                                         FinishedBlock finishedBlock) {
  internalDeferItemWithIDToDate(itemID, date, true, std::move(finishedBlock));
}

void Api::deferItemsWithIDsToDate(const std::vector<std::string>& itemIDs, std::optional<double> date,
                                  FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    // The date is converted once for the call, so all the listed conversations get the identical
    // core time.
    return core.defer_items_until_date(itemIDs, coreTimeFromDate(date), noIds(std::move(finishedBlock)));
  });
}

// Both ids are plain strings, so the compiler won't notice if they are exchanged: the conversation
// comes first, the list second, here and in the core's call.
void Api::internalAssociateItemWithID(const std::string& itemID, const std::string& listID,
                                      bool overrideEngagedToBeFalse, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.associate_item_with_list(itemID, listID, noIds(std::move(finishedBlock)),
                                         overrideEngagedToBeFalse);
  });
}

void Api::associateItemWithID(const std::string& itemID, const std::string& listID,
                              FinishedBlock finishedBlock) {
  internalAssociateItemWithID(itemID, listID, false, std::move(finishedBlock));
}

void Api::associateUnengagedItemWithID(const std::string& itemID, const std::string& listID,
                                       FinishedBlock finishedBlock) {
  internalAssociateItemWithID(itemID, listID, true, std::move(finishedBlock));
}

void Api::associateItemsWithIDs(const std::vector<std::string>& itemIDs, const std::string& listID,
                                FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.associate_items_with_list(itemIDs, listID, noIds(std::move(finishedBlock)));
  });
}

void Api::fullDeleteItemWithID(const std::string& itemID, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.full_delete_item(itemID, noIds(std::move(finishedBlock)));
  });
}

void Api::fullDeleteItemsWithIDs(const std::vector<std::string>& itemIDs, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.full_delete_items(itemIDs, noIds(std::move(finishedBlock)));
  });
}

// Despite the name, the core is given an explicit list: the caller supplies the ids, and nothing
// here looks up what the trash holds.
void Api::fullDeleteAllTrashWithIDs(const std::vector<std::string>& itemIDs, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.full_delete_all_trash(itemIDs, noIds(std::move(finishedBlock)));
  });
}

// Three ids of one type, told apart by position alone: the moved conversation, then the one named
// after, then the one named before. Swapping the last two still compiles. Neither neighbour is
// checked for being empty or equal to itemID.
void Api::moveItemWithID(const std::string& itemID, const std::string& afterItemID,
                         const std::string& beforeItemID, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.move_item_between_items(itemID, afterItemID, beforeItemID, noIds(std::move(finishedBlock)));
  });
}

void Api::deferReadItemWithID(const std::string& itemID, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.defer_read_item(itemID, noIds(std::move(finishedBlock)));
  });
}

void Api::readItemWithID(const std::string& itemID, FinishedBlock finishedBlock) {
  withCore(__func__,
           [&](libkestrun::Api& core) { return core.read_item(itemID, noIds(std::move(finishedBlock))); });
}

// The exception among these actions: the block is wrapped directly, not through noIds, so the ids
// the core reports are not discarded on the way. Switching it to noIds for uniformity would take
// that result from the callers.
void Api::unreadItemWithID(const std::string& itemID, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.unread_item(itemID, cSuccessFunctionFromSuccessBlock(std::move(finishedBlock)));
  });
}

void Api::starItemWithID(const std::string& itemID, FinishedBlock finishedBlock) {
  withCore(__func__,
           [&](libkestrun::Api& core) { return core.star_item(itemID, noIds(std::move(finishedBlock))); });
}

void Api::unstarItemWithID(const std::string& itemID, FinishedBlock finishedBlock) {
  withCore(__func__,
           [&](libkestrun::Api& core) { return core.unstar_item(itemID, noIds(std::move(finishedBlock))); });
}

// From here on the id names a single e-mail, not a conversation. Both are plain strings, so
// passing an itemID compiles and goes to the core unchecked.
void Api::readEmailWithID(const std::string& emailID, FinishedBlock finishedBlock) {
  withCore(__func__,
           [&](libkestrun::Api& core) { return core.read_email(emailID, noIds(std::move(finishedBlock))); });
}

// Unlike unreadItemWithID, this one does go through noIds, so its block gets no ids.
void Api::unreadEmailWithID(const std::string& emailID, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.unread_email(emailID, noIds(std::move(finishedBlock)));
  });
}

void Api::starEmailWithID(const std::string& emailID, FinishedBlock finishedBlock) {
  withCore(__func__,
           [&](libkestrun::Api& core) { return core.star_email(emailID, noIds(std::move(finishedBlock))); });
}

// Separate from unstarItemWithID: it makes one core call for one e-mail and leaves any effect on
// the conversation to the core.
void Api::unstarEmailWithID(const std::string& emailID, FinishedBlock finishedBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.unstar_email(emailID, noIds(std::move(finishedBlock)));
  });
}

}  // namespace kestrun
