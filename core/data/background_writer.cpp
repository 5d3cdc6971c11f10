/*
 * Packs each store change into a closure and queues it with the data center, which later runs it
 * with a database context. Closures capture their arguments by value, since the caller has
 * returned by then. The account purges all funnel into the overload that takes a user id, and that
 * one runs purgeAccount for each account inside a single task.
 */
#include "core/data/background_writer.h"

#include <memory>
#include <utility>

#include "core/data/email_resource_manager.h"
#include "core/foundation/utility.h"
#include "core/model/attachment_manager.h"
#include "core/model/held_json.h"
#include "core/model/ks_account_list.h"
#include "core/model/ks_auto_swipe.h"
#include "core/model/ks_contact.h"
#include "core/model/ks_item.h"
#include "core/model/ks_list.h"

namespace {

using Ids = std::vector<std::string>;

void purgeAccount(const std::string& accountID, bool keepDrafts, DBContext& context) {
  // Only this account's files: the attachment tree also holds the other accounts' files and the
  // user's own attachments of mail not sent yet.
  libkestrun::attachment_manager_remove_attachments_for_account(accountID);
  libkestrun::email_resource_manager_remove_queued_uploads_for_account(accountID);
  if (auto accountLists = KSAccountList::accountListsForAccount(accountID, &context)) {
    for (const auto& accountList : *accountLists) {
      // The parent is read from the account list, so this comes before the account list itself is
      // deleted.
      KSList::deleteList(accountList, accountList->parentList(), &context);
      context.deleteObject(accountList);
    }
  }
  if (auto items = KSItem::itemsForAccount(accountID, &context)) {
    for (const auto& item : *items) KSItem::purge(item, &context, keepDrafts);
  }
}

}  // namespace

void KestrunDataBackgroundWriter::purgeAllDataForAccounts(const std::vector<std::string>& accountIDs,
                                                          const std::optional<std::string>& userID,
                                                          bool keepDrafts, Completion completion) {
  KestrunDataCenter::performNormalDataTask(
      [accountIDs, userID, keepDrafts](Ids&, DBContext& context) {
        for (const auto& accountID : accountIDs) purgeAccount(accountID, keepDrafts, context);
        // Independent of the loop: with no accounts and a user id, just that user's drafts and
        // rules go.
        if (userID) {
          context.removeDraftsForUser(*userID);
          context.removeAutoSwipesForUser(*userID);
        }
      },
      nullptr, std::move(completion));
}

void KestrunDataBackgroundWriter::purgeAllDataForAccounts(const std::vector<std::string>& accountIDs,
                                                          Completion completion) {
  // The short forms touch no user-wide data and do not ask to keep drafts.
  purgeAllDataForAccounts(accountIDs, std::nullopt, false, std::move(completion));
}

void KestrunDataBackgroundWriter::purgeAllDataForAccount(const std::string& accountID,
                                                         Completion completion) {
  purgeAllDataForAccounts({accountID}, std::move(completion));
}

void KestrunDataBackgroundWriter::createContactsFromList(json_t* contacts, Completion completion) {
  if (contacts == nullptr) return;
  // The task runs after this returns, when the caller may have released its own reference.
  auto held = libkestrun::hold_document(contacts);
  KestrunDataCenter::performNormalDataTask(
      [held](Ids&, DBContext& context) {
        // The size is read on every pass, as the walk's bound.
        for (size_t i = 0; i < json_array_size(held.get()); ++i) {
          // A borrowed reference, valid while the array is held. Jansson gives size 0 for anything
          // but an array, so such a document creates no contact.
          json_t* person = json_array_get(held.get(), i);
          if (json_is_object(person)) KSContact::findOrCreate(person, &context);
        }
      },
      nullptr, std::move(completion));
}

void KestrunDataBackgroundWriter::purgeStaleData(Completion completion) {
  KestrunDataCenter::performLowPriorityDataTask(
      [](Ids&, DBContext& context) {
        if (auto items = KSItem::itemsToPurge(&context)) {
          for (const auto& item : *items) KSItem::purge(item, &context, false);
        }
        if (auto rules = KSAutoSwipe::orphans(&context)) {
          for (const auto& rule : *rules) context.deleteObject(rule);
        }
      },
      nullptr, std::move(completion));
}

void KestrunDataBackgroundWriter::classifyAllTimeDeferredItems(Completion completion) {
  KestrunDataCenter::performLowPriorityDataTask(
      [](Ids&, DBContext& context) {
        auto items = KSItem::laterItems(&context);
        // Leaves the closure alone; the completion was handed over separately.
        if (!items) return;
        // Read when the task runs, not when it was queued, so a long wait at low priority does not
        // sort items by an old time.
        const int64_t now = libkestrun::Utility::now_ms();
        for (const auto& item : *items) item->updateDeferralBucket(now);
      },
      nullptr, std::move(completion));
}
