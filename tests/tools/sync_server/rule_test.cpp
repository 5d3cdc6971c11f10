// Auto-swipe rules: the sample rules in the client's rule form, pages of rules with the user's
// counts by destination, and decisions that move a rule and its count without pushing anything.
#include <algorithm>
#include <map>
#include <set>

#include "server_fixture.h"
#include "tools/sync_server/sample_mailbox.h"

namespace sync_server_test {
namespace {

using Params = Json::object;

const double kNoLimit = 9223372036854775807.0;

class RuleTest : public ServerTest {
 protected:
  // A device of a linked user with the sample accounts `accounts` (indexes of sample_accounts()).
  std::unique_ptr<SyncClient> device(Json* state, std::vector<size_t> accounts = {0}) {
    auto client = signed_in(state, Params{{"uid", "user-7"}});
    for (size_t a : accounts) {
      const auto& account = sync_server::sample_accounts()[a];
      EXPECT_TRUE(add_account(*client, account.address, account.password).is_object());
    }
    return client;
  }

  static Json page(SyncClient& client, const Json& state, int limit, double before) {
    Json reply = client.request("AUTO_SWIPE_RULES_GET",
                                Params{{"user_id", state["user_id"]}, {"limit", limit}, {"before", before}});
    EXPECT_TRUE(reply["error"].is_null()) << reply.dump();
    return reply["result"];
  }

  // Every rule, paged as the client pages: each page asks for the rules before the oldest
  // "last_action" of the page before it.
  static std::map<std::string, Json> paged(SyncClient& client, const Json& state, int limit) {
    std::map<std::string, Json> rules;
    double before = kNoLimit;
    for (int pages = 0; pages < 100; ++pages) {
      const double asked = before;
      Json result = page(client, state, limit, asked);
      if (result["rules"].array_items().empty()) break;
      for (const Json& rule : result["rules"].array_items()) {
        EXPECT_LT(rule["last_action"].number_value(), asked);
        EXPECT_LE(rule["last_action"].number_value(), before) << "newest first";
        before = rule["last_action"].number_value();
        rules[rule["_id"].string_value()] = rule;
      }
    }
    return rules;
  }

  // The user's counts of one page, by destination.
  static std::map<std::string, int64_t> counts(const Json& result) {
    std::map<std::string, int64_t> found;
    for (const auto& [state, count] : result["user"].object_items()) found[state] = count.int64_value();
    return found;
  }
};

TEST_F(RuleTest, SampleRulesArriveInTheClientsRuleFormWithCountsByDestination) {
  start();
  Json state;
  auto client = device(&state);
  const std::string user = state["user_id"].string_value();
  std::map<std::string, Json> rules = paged(*client, state, 3);
  ASSERT_EQ(static_cast<int64_t>(rules.size()), sync_server::sample_counts("acct-example-com").rules);

  std::map<std::string, int64_t> by_destination = {{"1", 0}, {"3", 0}, {"4", 0}, {"5", 0}};
  for (const auto& [id, rule] : rules) {
    SCOPED_TRACE(rule.dump());
    const Json& pattern = rule["pattern"];
    const Json& action = rule["action"];
    EXPECT_EQ(pattern["key"], Json(31)) << "a sender's rule";
    EXPECT_NE(pattern["value"].string_value().find('@'), std::string::npos);
    EXPECT_FALSE(pattern["aux"].string_value().empty());
    EXPECT_EQ(id, user + "||31||" + pattern["value"].string_value()) << "the id the client makes";
    EXPECT_EQ(rule["user_id"], Json(user));
    EXPECT_EQ(rule["state"], Json(21));
    EXPECT_GT(rule["count"].int_value(), 0);
    const int destination = action["state"].int_value();
    ASSERT_EQ(by_destination.count(std::to_string(destination)), 1u);
    by_destination[std::to_string(destination)] += rule["count"].int64_value();
    EXPECT_EQ(action["list_name"].is_string(), destination == 5);
    if (destination == 1) {
      EXPECT_EQ(action["deferral_type"], Json(4));
      EXPECT_TRUE(action["deferral_data"]["snooze_type"].is_number());
    }
  }
  for (const auto& [destination, count] : by_destination) EXPECT_GT(count, 0) << destination;
  EXPECT_EQ(counts(page(*client, state, 1, kNoLimit)), by_destination) << "counts cover every rule";
}

TEST_F(RuleTest, EveryRuleArrivesHoweverThePagesAreCut) {
  // Two accounts' sample rules acted at the same times: pages must not cut between them. A small
  // reply limit cuts pages by size as well.
  for (size_t max_reply : {size_t{48} << 20, size_t{700}}) {
    SCOPED_TRACE(max_reply);
    start(max_reply);
    Json state;
    auto client = device(&state, {0, 1});
    std::map<std::string, Json> all = paged(*client, state, 1000);
    ASSERT_GT(all.size(), 8u);
    std::set<int64_t> times;
    for (const auto& [id, rule] : all) times.insert(rule["last_action"].int64_value());
    ASSERT_LT(times.size(), all.size()) << "some rules acted at the same time";
    for (int limit : {1, 2, 3, 5}) EXPECT_EQ(paged(*client, state, limit).size(), all.size()) << limit;
    server_.reset();
  }
}

TEST_F(RuleTest, DecisionsMoveTheRuleAndTheCountOfItsDestinationAndPushNothing) {
  start();
  Json state, other_state;
  auto client = device(&state);
  auto other = signed_in(&other_state, Params{{"uid", "user-7"}});
  const std::string user = state["user_id"].string_value();
  std::map<std::string, Json> rules = paged(*client, state, 1000);
  auto archiving = std::find_if(rules.begin(), rules.end(),
                                [](const auto& r) { return r.second["action"]["state"] == Json(3); });
  ASSERT_NE(archiving, rules.end());
  // The rule as the client sends it: its own form, without the server's members.
  Json::object sent = archiving->second.object_items();
  for (const char* key : {"count", "last_action", "saved_at"}) sent.erase(key);
  // A rule the client has just made: a recipient's, sending to the trash.
  const Json made = Params{{"_id", user + "||32||team@example.biz"},
                           {"pattern", Params{{"key", 32}, {"value", "team@example.biz"}, {"aux", "Team"}}},
                           {"action", Params{{"state", 4}}},
                           {"state", 21},
                           {"user_id", user}};

  struct Case {
    const char* name;
    Json rule;
    int action;
    int count;
    int state;      // the rule's state afterwards
    int64_t added;  // to the rule's count and to its destination's
    const char* destination;
  };
  const std::vector<Case> cases = {
      {"accepted", Json(sent), 10, 4, 21, 4, "3"},      {"ignored", Json(sent), 12, 0, 22, 0, "3"},
      {"turned off", Json(sent), 11, 0, 22, 0, "3"},    {"accepted again", Json(sent), 10, 2, 21, 2, "3"},
      {"a new rule accepted", made, 10, 3, 21, 3, "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = c.rule["_id"].string_value();
    const std::map<std::string, int64_t> before_counts = counts(page(*client, state, 1, kNoLimit));
    const int64_t before_count = rules.count(id) ? rules[id]["count"].int64_value() : 0;
    Json reply = client->request(
        "AUTO_SWIPE_DECISION",
        Params{{"user_id", user}, {"count", c.count}, {"action", c.action}, {"auto_swipe", c.rule}});
    ASSERT_TRUE(reply["error"].is_null()) << reply.dump();
    EXPECT_EQ(reply["result"]["_id"], Json(id));

    rules = paged(*client, state, 1000);
    ASSERT_EQ(rules.count(id), 1u);
    EXPECT_EQ(rules[id]["state"], Json(c.state));
    EXPECT_EQ(rules[id]["count"].int64_value(), before_count + c.added);
    EXPECT_EQ(rules[id]["pattern"], c.rule["pattern"]);
    std::map<std::string, int64_t> expected = before_counts;
    expected[c.destination] += c.added;
    EXPECT_EQ(counts(page(*client, state, 1, kNoLimit)), expected);
  }
  // Nothing reached either device as a document: a rule pushed without an account would be read
  // as a draft. The other device has been served a request since, so anything pushed is in.
  page(*other, other_state, 1, kNoLimit);
  for (SyncClient* device : {client.get(), other.get()})
    for (const Json& m : device->messages()) EXPECT_NE(m["method"], Json("DOCUMENT")) << m.dump();
}

TEST_F(RuleTest, MalformedDecisionsAreRefusedAndChangeNothing) {
  start();
  Json state;
  auto client = device(&state);
  const std::string user = state["user_id"].string_value();
  const std::map<std::string, Json> before = paged(*client, state, 1000);
  const Json rule = before.begin()->second;
  const std::vector<std::pair<const char*, Params>> cases = {
      {"no decision code", Params{{"user_id", user}, {"count", 1}, {"action", 1}, {"auto_swipe", rule}}},
      {"no action", Params{{"user_id", user}, {"count", 1}, {"auto_swipe", rule}}},
      {"a rule without an id",
       Params{{"user_id", user}, {"action", 10}, {"auto_swipe", Params{{"state", 21}}}}},
      {"a rule that is no object", Params{{"user_id", user}, {"action", 10}, {"auto_swipe", "rule"}}},
  };
  for (const auto& [name, params] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(client->request("AUTO_SWIPE_DECISION", params)["error"]["code"], Json("P1"));
  }
  EXPECT_EQ(paged(*client, state, 1000), before);
}

}  // namespace
}  // namespace sync_server_test
