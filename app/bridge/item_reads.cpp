// The bridge's synchronous item reads and the account lookups that the value classes ask.
#include "app/bridge/lib_kestrun.h"
#include "app/bridge/value_helpers.h"

namespace kestrun {
namespace {

std::vector<Item> itemsOf(const KSObjects<KSItem>& items) {
  std::vector<Item> result;
  if (!items) return result;
  result.reserve(items->size());
  for (const auto& item : *items) result.emplace_back(item);
  return result;
}

}  // namespace

std::vector<Item> Api::getItemsWithUnreadEmailsSinceTimestamp(int64_t milliseconds) {
  return itemsOf(withCore(__func__, [&](libkestrun::Api& core) {
    return core.get_items_with_unread_emails_since_timestamp(milliseconds);
  }));
}

std::vector<Item> Api::getLatestNumberOfItemsInInbox(int64_t count) {
  // The core counts in 32 bits; a count beyond them asks for every item rather than wrapping.
  if (count <= 0) return {};
  return itemsOf(withCore(__func__, [&](libkestrun::Api& core) {
    return core.get_latest_number_of_items_in_inbox(coreInt32(count));
  }));
}

std::string Api::emailAddressForAccountID(const std::string& accountID) {
  return withCore(__func__,
                  [&](libkestrun::Api& core) { return core.email_address_for_account_id(accountID); });
}

bool Api::hasEmailAddress(const std::string& address) {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.has_email_address(address); });
}

std::string Api::generateUniqueID() { return libkestrun::Api::generate_unique_id(); }

}  // namespace kestrun
