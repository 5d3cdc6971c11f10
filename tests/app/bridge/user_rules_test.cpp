// The user's auto-swipe rules reaching the store on their own: the local sync server gives a user
// the sample account's rules when the account is added, and nothing pushes them, so the first
// sync pages them down. The rules query (the one the Auto-Swipe pane lists) then holds all of
// them, also when the server's reply limit splits them over several pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "query_fixture.h"
#include "sample_account_fixture.h"
#include "tools/sync_server/sample_mailbox.h"

namespace kestrun_test {
namespace {

using kestrun::Api;

struct RulesCase {
  const char* name;
  size_t max_reply_bytes;  // the server's limit on a reply's documents
  bool several_pages;
};

class UserRulesTest : public SampleAccountTest, public ::testing::WithParamInterface<RulesCase> {
 protected:
  // The fixture's server again, with this case's reply limit, before anything connects to it.
  void restartServerWithReplyLimit(size_t max_reply_bytes) {
    server_.reset();
    sync_server::ServerOptions options;
    options.state_directory = dir_.file("server");
    options.hmac_key = sync_server_test::test_key();
    options.record_requests = true;
    options.max_reply_bytes = max_reply_bytes;
    server_ = std::make_unique<sync_server::SyncServer>(options);
    sync_server_test::trust_authority(server_->authority_pem());
  }
};

TEST_P(UserRulesTest, TheFirstSyncStoresEveryRuleTheServerGaveTheUser) {
  ASSERT_NO_FATAL_FAILURE(restartServerWithReplyLimit(GetParam().max_reply_bytes));
  ASSERT_NO_FATAL_FAILURE(sync_sample_account());
  const size_t expected = static_cast<size_t>(sync_server::sample_counts(sample().account_id).rules);
  ASSERT_GT(expected, 1u);

  auto handler = std::make_shared<kestrun::KSQueryHandler>();
  Api::performQueryAutoSwipesMatchingSearchString("", handler);
  EXPECT_TRUE(drain_until([&] { return handler->count() == expected; }))
      << "the rules query lists " << handler->count() << " rules";
  std::vector<std::string> ids;
  for (size_t i = 0; i < handler->count(); ++i) {
    if (std::optional<kestrun::QueryObject> rule = handler->objectAtIndex(i)) ids.push_back(rowID(*rule));
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "a rule listed twice";
  for (const std::string& id : ids) EXPECT_TRUE(id.starts_with(Api::userID() + "||31||")) << id;
  handler->endQuery();

  // Each walk (every sync cycle makes one) starts at the newest rule, and each of its pages asks
  // for the rules below the last one.
  constexpr double kNewest = 9223372036854775808.0;
  const std::vector<Json> pages = received("AUTO_SWIPE_RULES_GET");
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.front()["before"].number_value(), kNewest);
  size_t walk = 1, longest = 1;
  for (size_t i = 1; i < pages.size(); ++i) {
    const double before = pages[i]["before"].number_value();
    walk = before == kNewest ? 1 : walk + 1;
    longest = std::max(longest, walk);
    if (before != kNewest) {
      EXPECT_LT(before, pages[i - 1]["before"].number_value()) << "page " << i;
    }
  }
  if (GetParam().several_pages) {
    EXPECT_GT(longest, 2u) << "no walk went past its second page";
  }
}

INSTANTIATE_TEST_SUITE_P(ReplyLimits, UserRulesTest,
                         ::testing::Values(RulesCase{"OnePage", 4u << 20, false},
                                           // Room for about one rule per reply.
                                           RulesCase{"OneRulePerPage", 300, true}),
                         [](const ::testing::TestParamInfo<RulesCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kestrun_test
