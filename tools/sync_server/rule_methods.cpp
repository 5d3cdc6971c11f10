// Auto-swipe rules: the user's decisions about a rule, and the pages of the user's rules with the
// counts of what they swiped; and, for the control side, a rule the server offers on a conversation.
//
// A rule is stored in the form the client reads and writes: {"_id", "user_id", "pattern": {"key",
// "value", "aux"}, "action": {"state", "list_name", "deferral_type", "deferral_data"}, "state"},
// with the server's own "count" (items the rule swiped) and "last_action" (milliseconds since
// 1970). A rule's id is the user id, "||", the pattern's key and "||", the pattern's value, as the
// client makes it. The user's counts are the rules' counts summed by destination (the action's
// item state).
#include <algorithm>
#include <climits>
#include <iterator>
#include <string>

#include "tools/sync_server/reply_budget.h"
#include "tools/sync_server/rule_values.h"
#include "tools/sync_server/sync_service.h"

namespace sync_server {

namespace {

// Members only the server writes.
const char* const kServerMembers[] = {"count", "last_action", "saved_at"};

// The destinations the client keeps a count for: deferred, archived, trashed, listed.
const char* const kCountedStates[] = {"1", "3", "4", "5"};

bool counted(int64_t state) {
  const std::string text = std::to_string(state);
  return std::any_of(std::begin(kCountedStates), std::end(kCountedStates),
                     [&](const char* counted_state) { return text == counted_state; });
}

}  // namespace

void SyncService::give_sample_rules(const std::string& user_id, const std::string& account_id) {
  for (const StoredObject& sample : store_.objects_since(account_id, "sample_auto_swipe", 0)) {
    JsonPtr rule = json_parse(sample.doc);
    const json_t* pattern = json_object_get(rule.get(), "pattern");
    const std::string id =
        user_id + "||" + std::to_string(member_int(pattern, "key")) + "||" + member_string(pattern, "value");
    json_put(rule.get(), "_id", json_string(id.c_str()));
    json_put(rule.get(), "user_id", json_string(user_id.c_str()));
    store_.save(user_id, "auto_swipe", id, rule.get());
  }
}

// The decision is kept on the rule and answered; it is not pushed. The deciding device changed
// its rule itself, and a rule pushed as a document without an account would reach the user's
// devices as a draft. Other devices see the rule's state on the items it swiped and in the next
// page of rules.
void SyncService::auto_swipe_decision(SessionState& session, const json_t* params, Outcome& out) {
  const json_t* rule = json_object_get(params, "auto_swipe");
  const std::string id = member_string(rule, "_id");
  const int64_t action = member_int(params, "action");
  if (id.empty() || !json_is_object(rule)) return fail(out, "P1", "the rule needs an _id");
  if (action != kRuleAccepted && action != kRuleTurnedOff && action != kRuleDeclined)
    return fail(out, "P1", "a decision is 10, 11 or 12");
  std::optional<StoredObject> existing = store_.object(session.user_id, "auto_swipe", id);
  JsonPtr merged = existing ? json_parse(existing->doc) : JsonPtr(json_object());
  JsonPtr given = json_copy(rule);
  for (const char* key : kServerMembers) json_object_del(given.get(), key);
  json_object_update(merged.get(), given.get());
  json_put(merged.get(), "user_id", json_string(session.user_id.c_str()));
  json_put(merged.get(), "state", json_integer(action == kRuleAccepted ? kRuleActive : kRuleIgnored));
  int64_t count = member_int(merged.get(), "count");
  if (action == kRuleAccepted) count += std::max<int64_t>(member_int(params, "count"), 0);
  json_put(merged.get(), "count", json_integer(count));
  json_put(merged.get(), "last_action", json_integer(now_ms()));
  const int64_t saved_at = store_.save(session.user_id, "auto_swipe", id, merged.get());
  out.result =
      JsonPtr(json_pack("{s:s, s:I}", "_id", id.c_str(), "saved_at", static_cast<json_int_t>(saved_at)));
}

void SyncService::auto_swipe_rules_get(SessionState& session, const json_t* params, Outcome& out) {
  const int64_t limit = std::clamp<int64_t>(member_int(params, "limit", 100), 1, 1000);
  const double before = member_number(params, "before", static_cast<double>(LLONG_MAX));
  std::vector<std::pair<int64_t, StoredObject>> rules;
  JsonPtr counts(json_object());
  for (const char* state : kCountedStates) json_put(counts.get(), state, json_integer(0));
  for (StoredObject& object : store_.objects_since(session.user_id, "auto_swipe", 0)) {
    JsonPtr rule = json_parse(object.doc);
    const std::string destination =
        std::to_string(member_int(json_object_get(rule.get(), "action"), "state"));
    json_put(counts.get(), destination.c_str(),
             json_integer(member_int(counts.get(), destination.c_str()) + member_int(rule.get(), "count")));
    const int64_t last_action = member_int(rule.get(), "last_action");
    if (static_cast<double>(last_action) < before) rules.emplace_back(last_action, std::move(object));
  }
  std::stable_sort(rules.begin(), rules.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  // The page ends at the limit, or earlier when the next rule would not fit. The client asks for
  // the rules before the page's oldest one next, so a page never ends inside a run of rules that
  // acted at the same time: those left out would never be asked for. (A run longer than a page
  // is sent whole.)
  size_t end = 0;
  ReplyBudget budget(max_reply_bytes_);
  while (end < rules.size() && static_cast<int64_t>(end) < limit && budget.take(rules[end].second.doc.size()))
    ++end;
  if (end < rules.size()) {
    size_t cut = end;
    while (cut > 0 && rules[cut - 1].first == rules[end].first) --cut;
    if (cut > 0) {
      end = cut;
    } else {
      while (end < rules.size() && rules[end].first == rules[0].first) ++end;
    }
  }
  JsonPtr page(json_array());
  for (size_t i = 0; i < end; ++i)
    json_array_append_new(page.get(), json_parse(rules[i].second.doc).release());
  out.result = JsonPtr(json_pack("{s:s, s:o, s:o}", "user_id", session.user_id.c_str(), "user",
                                 counts.release(), "rules", page.release()));
}

SyncService::Suggestion SyncService::suggest_rule(const std::string& account_id, const std::string& item_id,
                                                  const std::string& user_id, int64_t destination) {
  if (!counted(destination)) return {"", "the state is not a rule's destination (1, 3, 4 or 5)"};
  if (!store_.record("user_account", user_id + "/" + account_id))
    return {"", "the user has no such account"};
  std::optional<StoredObject> stored = store_.object(account_id, "item", item_id);
  if (!stored) return {"", "no such conversation"};
  // The newest e-mail of the conversation that the mailbox's owner did not send.
  JsonPtr newest;
  for (const StoredObject& object : store_.objects_since(account_id, "email", 0)) {
    JsonPtr email = json_parse(object.doc);
    if (member_string(email.get(), "p_id") != item_id || member_bool(email.get(), "sent")) continue;
    if (!newest || member_int(email.get(), "created_at") > member_int(newest.get(), "created_at"))
      newest = std::move(email);
  }
  const json_t* from = json_object_get(newest.get(), "from");
  const std::string address = member_string(from, "address");
  if (address.empty()) return {"", "none of the conversation's e-mails is from someone else"};
  const std::string id = user_id + "||" + std::to_string(kRuleSenderField) + "||" + address;
  JsonPtr rule(json_pack("{s:s, s:s, s:{s:I, s:s, s:s}, s:{s:I}, s:I}", "_id", id.c_str(), "user_id",
                         user_id.c_str(), "pattern", "key", static_cast<json_int_t>(kRuleSenderField),
                         "value", address.c_str(), "aux", member_string(from, "name").c_str(), "action",
                         "state", static_cast<json_int_t>(destination), "state",
                         static_cast<json_int_t>(kRuleSuggested)));
  JsonPtr item = json_parse(stored->doc);
  if (!rule || !json_is_object(item.get())) return {"", "the conversation's document is not an object"};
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
  return {id, ""};
}

std::vector<std::string> SyncService::rules_of(const std::string& user_id) {
  std::vector<StoredObject> objects = store_.objects_since(user_id, "auto_swipe", 0);
  std::sort(objects.begin(), objects.end(), [](const StoredObject& a, const StoredObject& b) { return a.id < b.id; });
  std::vector<std::string> rules;
  for (StoredObject& object : objects) rules.push_back(std::move(object.doc));
  return rules;
}

}  // namespace sync_server
