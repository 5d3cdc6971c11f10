// Auto-swipe suggestions: the rule the server offers on a conversation. The client shows an offer
// for a conversation whose document carries a rule of the user's in the suggested state, and
// answers it with AUTO_SWIPE_DECISION (rule_methods.cpp).
#include "tools/sync_server/sync_service.h"

namespace sync_server {

namespace {

constexpr int64_t kSenderField = 31;
constexpr int64_t kRuleSuggested = 20;

}  // namespace

std::string SyncService::suggest_rule(const std::string& account_id, const std::string& item_id,
                                      const std::string& user_id, int64_t destination) {
  std::optional<StoredObject> stored = store_.object(account_id, "item", item_id);
  if (!stored || user_id.empty()) return "";
  // The newest e-mail of the conversation that the mailbox's owner did not send.
  JsonPtr newest;
  for (const StoredObject& object : store_.objects_since(account_id, "email", 0)) {
    JsonPtr email = json_parse(object.doc);
    if (member_string(email.get(), "p_id") != item_id || json_is_true(json_object_get(email.get(), "sent")))
      continue;
    if (!newest || member_int(email.get(), "created_at") > member_int(newest.get(), "created_at"))
      newest = std::move(email);
  }
  const json_t* from = json_object_get(newest.get(), "from");
  const std::string address = member_string(from, "address");
  if (address.empty()) return "";
  const std::string id = user_id + "||" + std::to_string(kSenderField) + "||" + address;
  JsonPtr rule(json_pack("{s:s, s:s, s:{s:I, s:s, s:s}, s:{s:I}, s:I}", "_id", id.c_str(), "user_id",
                         user_id.c_str(), "pattern", "key", static_cast<json_int_t>(kSenderField), "value",
                         address.c_str(), "aux", member_string(from, "name").c_str(), "action", "state",
                         static_cast<json_int_t>(destination), "state",
                         static_cast<json_int_t>(kRuleSuggested)));
  JsonPtr item = json_parse(stored->doc);
  json_put(item.get(), "auto_swipe", rule.release());
  json_put(item.get(), "modified_at", json_integer(now_ms()));
  Outcome out;
  {
    SyncStore::Transaction transaction(store_);
    store_.save(account_id, "item", item_id, item.get());
    push_document(out, account_id, item.get(), "item");
    transaction.commit();
  }
  for (const Outcome::Push& push : out.pushes) outbox_.to_device(push.device, push.text);
  return id;
}

}  // namespace sync_server
