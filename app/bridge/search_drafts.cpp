// The search operations around the live search, drafts, all lists and the paged rule request.
#include <memory>
#include <string>

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/value_helpers.h"

namespace kestrun {

void Api::primeSearch(const std::string& accountID) {
  withCore(__func__, [&](libkestrun::Api& core) { return core.prime_search(accountID); });
}

void Api::cancelSearch() {
  withCore(__func__, [&](libkestrun::Api& core) { return core.cancel_search(); });
}

void Api::performSearchFetchForAccountID(const std::string& accountID, const std::string& searchID,
                                         const std::string& itemID, const std::string& syncData,
                                         FetchFinishedBlock finishedBlock, FetchErrorBlock errorBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    // Both blocks are moved into the core's callback forms, which leaves the parameters spent; the
    // lambda must therefore run no more than once.
    return core.perform_search_fetch(accountID, searchID, itemID, syncData,
                                     cFetchFinishedFunctionFromFetchFinishedBlock(std::move(finishedBlock)),
                                     cFetchErrorFunctionFromFetchErrorBlock(std::move(errorBlock)));
  });
}

void Api::updateFetchedItemWithItemID(const std::string& itemID) {
  withCore(__func__, [&](libkestrun::Api& core) { return core.update_fetched_item(itemID); });
}

Draft Api::getNewDraft(const std::optional<std::string>& itemID,
                       const std::optional<std::string>& baseEmailID) {
  // Both ids go to the core as optionals, so nullopt stays distinct from an empty id. The record
  // that comes back is copied into the Draft.
  return Draft(
      withCore(__func__, [&](libkestrun::Api& core) { return core.get_new_draft(itemID, baseEmailID); }));
}

void Api::saveDraft(Draft& draft) {
  // The core gets the draft's own record, not a copy, so whatever it stamps while saving shows in
  // the caller's object. Keep using that object for later saves.
  withCore(__func__, [&](libkestrun::Api& core) { return core.save_draft(draft.getWrappedRef()); });
}

void Api::deleteDraft(Draft& draft) {
  withCore(__func__, [&](libkestrun::Api& core) {
    // The core's callback receives a list of strings that is not needed here, hence the empty
    // body. The record is passed in place, as in saveDraft.
    return core.delete_draft(draft.getWrappedRef(), [](std::vector<std::string>&) {});
  });
}

std::optional<Draft> Api::getDraftFromTemporaryItemID(const std::string& itemID) {
  std::optional<libkestrun::internal::Draft> record = withCore(
      __func__, [&](libkestrun::Api& core) { return core.get_draft_from_temporary_item_id(itemID); });
  // No draft for the item id is an ordinary result and gives nullopt; a record found is copied
  // into a Draft.
  if (!record) return std::nullopt;
  return Draft(*record);
}

std::optional<Item> Api::getMostRecentItemWithOnlyDrafts() {
  std::shared_ptr<KestrunObject> item =
      withCore(__func__, [&](libkestrun::Api& core) { return core.get_most_recent_item_with_only_drafts(); });
  // Checked before the cast, so an Item is never built around a null pointer.
  if (!item) return std::nullopt;
  // The core returns the base object type, and this cast is not checked at run time: it relies on
  // the request yielding a KSItem.
  return Item(std::static_pointer_cast<KSItem>(item));
}

std::vector<List> Api::getAllLists() {
  std::vector<List> lists;
  // The loop takes the pointers by non-const reference so that each can be moved into its List
  // without another reference count; the order of the core's result is kept.
  for (std::shared_ptr<KSList>& list :
       withCore(__func__, [&](libkestrun::Api& core) { return core.get_all_lists(); }))
    lists.emplace_back(std::move(list));
  return lists;
}

void Api::sendGetForAutoSwipesBeforeDate(double date, int64_t limit, AutoSwipeGetSuccessBlock successBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    // The limit passes through coreInt32 alone; the live queries' rule that anything below 1 means
    // no limit is not applied here. The date is converted to the core's time first.
    return core.send_get_for_auto_swipes_before_date(
        coreTimeFromDate(date), coreInt32(limit),
        cAutoSwipeGetSuccessFunctionFromGetSuccessBlock(std::move(successBlock)));
  });
}

double Api::getDefaultAutoSwipeOldestTime() {
  // The core's millisecond count becomes a double, exact up to 2 to the power 53, and is then
  // turned into the application's date form.
  return dateWithMillisecondsSince1970(static_cast<double>(
      withCore(__func__, [&](libkestrun::Api& core) { return core.get_default_auto_swipe_oldest_time(); })));
}

}  // namespace kestrun
