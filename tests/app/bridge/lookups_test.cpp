// The bridge's synchronous answers over a real core without a server: the counts the server
// reported (left in the core's store as an earlier run keeps them), the badge, list names, the
// text utilities and lookups of what is absent.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "bridge_fixture.h"
#include "core/foundation/json_kv_store.h"
#include "core/foundation/memory_store.h"
#include "core_fixture.h"
#include "sample_account_fixture.h"

namespace kestrun_test {
namespace {

using kestrun::Api;
using Json = jsonette::Json;

// The key under which the core stores the last badge count; the tests read it back from the shared
// store.
const char kCachedBadgeKey[] = "kestrun.cached.badge.count.defaults.key";

class LookupsTest : public BridgeTest {
 protected:
  // The counts are written before the core is made, so that it starts with them in its store. The
  // figures are chosen to tell two ways of rounding apart: 1000 and 234 add up to 1234, and one of
  // the two flags says its count is not exact.
  LookupsTest() {
    libkestrun::JsonKvStore counts(store_);
    counts.set_json("kscounts.active.defaults.key", Json::object{{"acct-1", 1000}, {"acct-2", 234}});
    counts.set_json("kscounts.active.exact.defaults.key", Json::object{{"acct-1", true}, {"acct-2", false}});
    counts.set_json(
        "kscounts.lists.counts.defaults.key",
        Json::object{{"acct-1", Json::object{{"Receipts", 7}}}, {"acct-2", Json::object{{"Receipts", 5}}}});
    libkestrun::Overrides overrides;
    // The core and the test share one store, so whatever the core writes can be read back through
    // stored().
    overrides.kv_store = store_;
    auto core = newTestCore(dir_.path(), std::move(overrides));
    Api::setApi(core);
  }

  // Reads the store afresh on each call, so it shows the latest write; nothing is returned for a
  // key that is absent.
  std::optional<Json> stored(const std::string& key) { return libkestrun::JsonKvStore(store_).get_json(key); }

  std::shared_ptr<libkestrun::MemoryStore> store_ = std::make_shared<libkestrun::MemoryStore>();
};

TEST_F(LookupsTest, CountsAreRoundedOrAccumulatedAndTheBadgeFollowsItsType) {
  // Two leading digits are kept. The total is added first and then rounded: 1234 gives 1200.
  EXPECT_EQ(Api::totalSignificantActiveCount(), 1200);
  // Here each account is rounded before adding: 1000 and 230 (from 234) give 1230, so the two sums
  // differ.
  EXPECT_EQ(Api::accumulateActiveCountForAllAccounts(), 1230);
  EXPECT_EQ(Api::totalSignificantActiveCountForAccount("acct-2"), 230);
  EXPECT_EQ(Api::totalSignificantActiveCountForAccount("acct-3"), 0);
  // One inexact account, acct-2, is enough to make the total inexact.
  EXPECT_FALSE(Api::activeIsExact());
  EXPECT_TRUE(Api::activeIsExactForAccount("acct-1"));
  // An account without a record is not exact, although its count is 0. The total over all
  // accounts, checked next for the completed count, treats nothing reported as exact.
  EXPECT_FALSE(Api::activeIsExactForAccount("acct-3"));
  // Nothing reported is 0, and 0 is exact.
  EXPECT_EQ(Api::totalSignificantCompletedCount(), 0);
  EXPECT_TRUE(Api::completedIsExact());
  // List counts go by the list's name.
  EXPECT_EQ(Api::totalListCountForList("Receipts"), 12);
  // The 12 above is 7 from acct-1 and 5 from acct-2. The list's id is not accepted in place of its
  // name and matches no entry.
  EXPECT_EQ(Api::totalListCountForList("list_Receipts"), 0);

  // With this type the badge shows the active count. The plain badge takes the rounded total,
  // 1200, and the Mac badge the sum of rounded accounts, 1230.
  BridgeProbe::core().set_badge_type(1);
  EXPECT_EQ(Api::getBadgeCount(), 1200);
  // Asking for a badge also stores the answer. Both kinds share one key, so each check has to
  // follow its own call before the other overwrites it.
  EXPECT_EQ(stored(kCachedBadgeKey), Json(1200));
  EXPECT_EQ(Api::getMacBadgeCount(), 1230);
  EXPECT_EQ(stored(kCachedBadgeKey), Json(1230));
  BridgeProbe::core().set_badge_type(2);
  EXPECT_EQ(Api::getBadgeCount(), 0);
  // The zero is written as well, replacing the 1230 left by the previous call.
  EXPECT_EQ(stored(kCachedBadgeKey), Json(0));
  EXPECT_EQ(Api::getMacBadgeCount(), 0);
}

TEST_F(LookupsTest, AProposedListNameIsCleanedThenJudged) {
  FinishedRecorder created;
  for (const char* name : {"Receipts", "Travel"}) Api::createListWithName(name, created.block());
  // Both lists must exist before the names are judged. They share one recorder, so two calls are
  // waited for.
  ASSERT_TRUE(drain_until([&] { return created.calls() == 2; }));

  struct Status {
    std::string name;
    std::optional<std::string> existing;
    int status;
  };
  // "Later" is refused in any case of letters, even when an existing list is given, while a clash
  // with another list depends on case: "Receipts" is taken but "receipts" is free. A list may keep
  // its own name: with its own id given, "Receipts" yields 0, whereas an empty id or another
  // list's id still yields 2.
  const Status statuses[] = {
      {"", std::nullopt, 3},          {"Later", std::nullopt, 1},       {"lATEr", "list_Travel", 1},
      {"a^b", std::nullopt, 4},       {"Receipts", std::nullopt, 2},    {"Receipts", "", 2},
      {"Receipts", "list_Travel", 2}, {"Receipts", "list_Receipts", 0}, {"receipts", std::nullopt, 0},
      {"Holidays", std::nullopt, 0},
  };
  for (const Status& s : statuses)
    EXPECT_EQ(Api::getStatusOfPotentialListName(s.name, s.existing), s.status)
        << "'" << s.name << "' " << s.existing.value_or("(none)");

  // Tabs and line breaks are dropped. A single space stays, even at either end, but two in a row
  // are both removed, so "My  List" becomes "MyList" and not "My List".
  const std::pair<std::string, std::string> cleaned[] = {
      {"Work\tItems", "WorkItems"},
      {"Work Items", "Work Items"},
      {"My  List", "MyList"},
      {" Work ", " Work "},
      {"a\r\nb", "ab"},
      {"", ""},
  };
  for (const auto& [name, clean] : cleaned) EXPECT_EQ(Api::sanitizePotentialListName(name), clean) << name;
}

TEST_F(LookupsTest, ShortNamesAndAddressChecks) {
  // With one comma the given name is taken from after it. With two commas that reading is dropped
  // and the first word is returned, comma included: "Doe, Jane, Jr" gives "Doe,". A leading title
  // or "The" is skipped unless nothing follows it, as in "Mr ". An empty name gives nothing, not
  // an empty string.
  const std::pair<std::optional<std::string>, std::optional<std::string>> shortNames[] = {
      {"Smith, John", "John"},   {"Dr. Jane Doe", "Jane"},     {"The Rovers", "Rovers"},
      {"Doe, Jane, Jr", "Doe,"}, {"Prince", "Prince"},         {"Mr ", "Mr"},
      {"", std::nullopt},        {std::nullopt, std::nullopt},
  };
  for (const auto& [name, shortName] : shortNames)
    EXPECT_EQ(Api::generateShortNameFromName(name), shortName) << name.value_or("(none)");

  // Text around an address does not spoil it, as the form with angle brackets shows. An address
  // wholly in capitals is refused, though one with just a capital first letter passes, and a
  // domain without a dot is not enough.
  const std::pair<std::string, bool> addresses[] = {
      {"a@b.co", true},          {"Bob <a@b.co>", true}, {"A@B.COM", false},
      {"Ann@example.com", true}, {"a@b", false},         {"", false},
  };
  for (const auto& [text, valid] : addresses) EXPECT_EQ(Api::isValidEmailAddress(text), valid) << text;
}

TEST_F(LookupsTest, AbsentObjectsAreNothingAndCreateNothing) {
  EXPECT_EQ(Api::contactWithEmailAddressAndName("ghost@example.net", "Ghost"), std::nullopt);
  EXPECT_TRUE(Api::getContactsWithEmailAddress("ghost@example.net").empty());
  EXPECT_EQ(Api::contactWithEmailAddress("ghost@example.net"), std::nullopt);
  EXPECT_EQ(Api::itemWithID("no-such-item"), std::nullopt);
  EXPECT_EQ(Api::emailWithID("no-such-email"), std::nullopt);
  EXPECT_EQ(Api::listWithID("list_Nothing"), std::nullopt);
  EXPECT_EQ(Api::listWithName("Nothing"), std::nullopt);
  EXPECT_EQ(Api::contactWithID("no-such-contact"), std::nullopt);
  EXPECT_EQ(Api::autoSwipeWithID("no-such-rule"), std::nullopt);
  // Printing something absent gives an empty string, where the lookups above give no value.
  EXPECT_EQ(Api::printConversation("no-such-item"), "");
  EXPECT_EQ(Api::printEmail("no-such-email"), "");
  EXPECT_TRUE(Api::emailsToReplyToFromItemID("no-such-item", 1, {"e"}, {"e"}).empty());
  // Asked after the lookups, so that an item created by one of them would be counted here.
  EXPECT_EQ(Api::numberOfItems(), 0);
  EXPECT_FALSE(Api::hasActionToUndo());
  EXPECT_EQ(Api::alertMessageForCurrentState(), "");
  EXPECT_EQ(Api::defaultDateValue(), 0.0);
  const std::string id = Api::getEmailID();
  EXPECT_EQ(id.size(), 36u);
  EXPECT_NE(id, Api::getEmailID());
}

class SampleLookupsTest : public SampleAccountTest {};

TEST_F(SampleLookupsTest, ARepliedConversationAnswersTheOpenedEmailAndPrints) {
  sync_sample_account();
  std::optional<kestrun::Item> item;
  // The loop has no break, so the last conversation with two or more e-mails is taken. With a
  // single e-mail the answer could not be told from a fallback to the one there is.
  for (const kestrun::Item& candidate : inbox(true)) {
    if (candidate.emails().size() >= 2) item = candidate;
  }
  ASSERT_TRUE(item.has_value());
  const std::vector<kestrun::Email> emails = item->emails();
  std::vector<std::string> visible;
  for (const kestrun::Email& email : emails) visible.push_back(email.emailID());
  const std::string opened = emails.front().emailID();

  // All e-mails are passed as visible but just the first as opened; getting exactly that one back
  // shows that the opened e-mail decides.
  const std::vector<kestrun::Email> answered =
      Api::emailsToReplyToFromItemID(item->itemID(), 1, visible, {opened});
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0].emailID(), opened);
  EXPECT_EQ(Api::itemWithID(item->itemID()).value().itemID(), item->itemID());
  EXPECT_EQ(Api::emailWithID(opened).value().emailID(), opened);
  // Ending with the closing tags shows that the page was written to its end.
  EXPECT_TRUE(Api::printConversation(item->itemID()).ends_with("</div></body></html>"));
  EXPECT_TRUE(Api::printEmail(opened).ends_with("</div></body></html>"));
  EXPECT_GT(Api::numberOfActiveItems(), 0);
  // The sample account is the only one, so its own count and the total have to agree.
  EXPECT_EQ(Api::numberOfActiveItemsForAccount(item->accountID()), Api::numberOfActiveItems());
}

}  // namespace
}  // namespace kestrun_test
