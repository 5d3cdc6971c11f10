// The data writer's contacts and auto-swipe rules, on the data center with recording server clients.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/data/data_writer.h"
#include "core/foundation/utility.h"
#include "core/model/ks_auto_swipe.h"
#include "core/model/ks_contact.h"
#include "support/fake_auto_swipe_server_client.h"
#include "support/fake_user_manager.h"
#include "writer_fixture.h"

namespace {

using jsonette::Json;
using kestrun_test::Call;
using libkestrun::AutoSwipeField;
using libkestrun::AutoSwipeRuleState;
using libkestrun::DeferralType;
using libkestrun::ItemState;
using libkestrun::SnoozeType;

using kestrun_test::kDay;

// Puts user U and a recording decision client in place around each test, and adds helpers that
// store rules and read them back. Tests reach the writer through perform and compare the stored
// rows with the calls in objects_, offline_ and decisions_.
class RulesTest : public kestrun_test::WriterTest {
 protected:
  RulesTest() {
    users_->user_id = "U";
    libkestrun::user_manager_set_instance(users_);
    libkestrun::internal::auto_swipe_server_client_set_instance(decisions_);
  }
  // The fixture is destroyed even when a failed ASSERT ends the test body early, so these fakes do
  // not stay installed for the next test.
  ~RulesTest() override {
    libkestrun::internal::auto_swipe_server_client_set_instance(nullptr);
    libkestrun::user_manager_set_instance(nullptr);
  }

  // Stores an archive rule of user "U" for a sender; `set` changes it further.
  void storeRule(const std::string& id, const std::function<void(KSAutoSwipe&)>& set = {}) {
    inStore([&](DBContext& context) {
      auto rule = std::static_pointer_cast<KSAutoSwipe>(context.createObject("KSAUTOSWIPE", id));
      rule->setAutoSwipeID(id);
      rule->setUserID("U");
      rule->setField(AutoSwipeField::Sender);
      rule->setValue("ann@x.example");
      rule->setItemState(ItemState::Archive);
      rule->setState(AutoSwipeRuleState::Suggested);
      // Runs after the defaults, so a test can replace any of them, the user and state included.
      // An empty std::function throws when called, hence the check.
      if (set) set(*rule);
    });
  }

  // Stores inbox items that the rule holds.
  void storeItemsOfRule(const std::string& ruleID, const std::vector<std::string>& itemIDs) {
    // The items have to exist before the next step, which fetches them by id to link them to the
    // rule.
    for (const auto& id : itemIDs) storeItem(id);
    inStore([&](DBContext& context) {
      auto rule = context.fetchAutoSwipe(ruleID);
      // Returns from the lambda only: the clears below still run and the test goes on.
      ASSERT_TRUE(rule);
      for (const auto& id : itemIDs) rule->addItem(context.fetchItem(id));
    });
    // Drops whatever the set-up recorded, so a test sees only the calls made from here on.
    objects_->clear();
    offline_->clear();
  }

  // A copy of the stored rule's row; an empty row when there is none.
  libkestrun::internal::AutoSwipe rule(const std::string& id) {
    libkestrun::internal::AutoSwipe row;
    inStore([&](DBContext& context) {
      // The row is copied out inside the store task, so the caller never holds the fetched object
      // itself.
      if (auto found = KSAutoSwipe::fetch(id, &context)) row = found->row();
    });
    return row;
  }

  std::vector<std::string> ruleIDs() {
    std::vector<std::string> ids;
    inStore([&](DBContext& context) {
      // Reads the table directly, so rules turn up here whoever owns them and whatever their
      // state.
      CppSQLite3Query query = context.database().execQuery("SELECT AUTOSWIPEID FROM KSAUTOSWIPE;");
      for (; !query.eof(); query.nextRow()) ids.push_back(query.getStringField(0));
    });
    return ids;
  }

  // The item updates sent, as (item id, document) in order.
  std::vector<Call> itemUpdates() {
    std::vector<Call> found;
    for (const auto& call : objects_->calls()) {
      if (call.method == "updateItem") found.push_back(call);
    }
    return found;
  }

  // Default member initializers run before the constructor's body, so both objects exist when it
  // hands them out. The tests keep these pointers to change the user or read the decisions.
  std::shared_ptr<kestrun_test::FakeUserManager> users_ = std::make_shared<kestrun_test::FakeUserManager>();
  std::shared_ptr<kestrun_test::FakeAutoSwipeServerClient> decisions_ =
      std::make_shared<kestrun_test::FakeAutoSwipeServerClient>();
};

TEST_F(RulesTest, CreatingARuleTwiceUpdatesOneRuleAndMovesTheItemToIt) {
  storeRule("OLD");
  storeItemsOfRule("OLD", {"I1", "I2"});
  // The id is made from user, field and value, not from the destination. That is why the Archive
  // call and the later Trash call reach the same rule.
  const std::string id = KSAutoSwipe::makeAutoSwipeID("U", AutoSwipeField::Sender, "ann@x.example");

  const auto ids = perform([](Completion done) {
    KestrunDataWriter::createAutoSwipe("I1", AutoSwipeField::Sender, "ann@x.example", "Ann",
                                       ItemState::Archive, SnoozeType::None, 0, "", done);
  });
  EXPECT_TRUE(ids.empty());  // the activation's ids
  // An item belongs to one rule at a time, so creating a rule from it takes it out of its old one.
  // OLD goes from 2 items to 1 and then 0, while the new rule goes from 0 to 1 and then 2.
  EXPECT_EQ(rule("OLD").get_COUNT(), 1);
  EXPECT_EQ(rule(id).get_STATE(), AutoSwipeRuleState::Active);
  EXPECT_EQ(rule(id).get_COUNT(), 1);
  EXPECT_EQ(item("I1").get_MAUTOSWIPEID(), id);
  EXPECT_EQ(item("I1").get_STATE(), ItemState::Archive);
  EXPECT_EQ(item("I1").get_AUTOSWIPESTATE(), AutoSwipeRuleState::Active);
  EXPECT_EQ(item("I2").get_STATE(), ItemState::Inbox);

  // The item's move is written at once and names the new rule; the rule itself goes with the decision.
  const auto updates = itemUpdates();
  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(updates[0].args[0]["_id"], Json("I1"));
  EXPECT_EQ(updates[0].args[0]["auto_swipe"]["_id"], Json(id));
  EXPECT_TRUE(updates[0].args[1].is_null());
  EXPECT_EQ(updates[0].args[2], Json(true));
  // One item is accepted, so the count sent is 1. The last argument is the rule's document, where
  // 3 stands for the Archive destination.
  auto decisions = decisions_->calls();
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0].args[0], Json(10));
  EXPECT_EQ(decisions[0].args[1], Json(1));
  EXPECT_EQ(decisions[0].args[2], Json("U"));
  EXPECT_EQ(decisions[0].args[3]["action"]["state"], Json(3));

  perform([](Completion done) {
    KestrunDataWriter::createAutoSwipe("I2", AutoSwipeField::Sender, "ann@x.example", "Ann", ItemState::Trash,
                                       SnoozeType::None, 0, "", done);
  });
  EXPECT_EQ(ruleIDs(), (std::vector<std::string>{"OLD", id}));
  // rule() gives an empty row for a missing rule, so the id list checked just above is what shows
  // that OLD still exists with no items.
  EXPECT_EQ(rule("OLD").get_COUNT(), 0);
  EXPECT_EQ(rule(id).get_ITEMSTATE(), ItemState::Trash);
  EXPECT_EQ(rule(id).get_COUNT(), 2);
  // Accepting the changed rule moves each of its items to the new destination.
  EXPECT_EQ(item("I1").get_STATE(), ItemState::Trash);
  EXPECT_EQ(item("I2").get_STATE(), ItemState::Trash);
  decisions = decisions_->calls();
  // decisions_ was not cleared, so the second creation's decision is at index 1. It counts 2
  // because I1 still belongs to the rule and is moved again together with I2.
  ASSERT_EQ(decisions.size(), 2u);
  EXPECT_EQ(decisions[1].args[1], Json(2));
}

TEST_F(RulesTest, WithoutACurrentUserNoRuleIsMade) {
  // The constructor installed this same object, so clearing the id here is enough to leave the
  // writer without a user.
  users_->user_id = "";
  storeItem("I1");
  perform([](Completion done) {
    KestrunDataWriter::createAutoSwipe("I1", AutoSwipeField::Sender, "ann@x.example", "", ItemState::Archive,
                                       SnoozeType::None, 0, "", done);
  });
  EXPECT_TRUE(ruleIDs().empty());
  EXPECT_TRUE(decisions_->calls().empty());
  EXPECT_EQ(item("I1").get_STATE(), ItemState::Inbox);
}

TEST_F(RulesTest, AcceptingADeferringRuleDefersEveryItem) {
  // Computed once, so the rule's data and the expected reminder are the same number; three days
  // ahead keeps it in the future.
  const int64_t until = libkestrun::Utility::now_ms() + 3 * kDay;
  struct Case {
    DeferralType type;
    std::string data;
    SnoozeType snooze;
  } cases[] = {
      {DeferralType::UntilTime, "{\"remind_at\":" + std::to_string(until) + "}", SnoozeType::None},
      {DeferralType::BySnooze, "{\"snooze_type\":5}", SnoozeType::ThisWeekend},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own rule and items, such as R0 with R0-a and R0-b, because both cases
    // share one store.
    const std::string ruleID = "R" + std::to_string(n);
    const std::vector<std::string> itemIDs = {ruleID + "-a", ruleID + "-b"};
    ++n;
    storeRule(ruleID, [&](KSAutoSwipe& r) {
      r.setItemState(ItemState::Later);
      r.setDeferralType(c.type);
      r.setDeferralData(c.data);
    });
    // Also clears the recorders, so each turn of the loop sees only its own requests.
    storeItemsOfRule(ruleID, itemIDs);
    // Names the first item only; the second has to be deferred because it belongs to the same
    // rule.
    perform([&](Completion done) { KestrunDataWriter::activateAutoSwipeForItem(itemIDs[0], done); });
    for (const auto& id : itemIDs) {
      const auto row = item(id);
      EXPECT_EQ(row.get_STATE(), ItemState::Later) << c.data;
      EXPECT_EQ(row.get_SNOOZETYPE(), c.snooze) << c.data;
      EXPECT_EQ(row.get_AUTOSWIPESTATE(), AutoSwipeRuleState::Active);
      // Only this kind of rule carries a fixed time. A snooze rule names a type, 5 for
      // ThisWeekend, and its time depends on the moment of the run, so just the type is checked.
      if (c.type == DeferralType::UntilTime) {
        EXPECT_EQ(row.get_REMINDAT(), until);
      }
    }
    // The batch's requests leave together.
    const auto sent = offline_->calls();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().method, "sendRequestsForIds");
    EXPECT_EQ(rule(ruleID).get_STATE(), AutoSwipeRuleState::Active);
  }
}

TEST_F(RulesTest, AcceptingMovesNothingWhenThereIsNowhereToGo) {
  // A defer rule without deferral data, and a spam rule: the items only become active.
  storeRule("D", [](KSAutoSwipe& r) { r.setItemState(ItemState::Later); });
  storeRule("S", [](KSAutoSwipe& r) { r.setItemState(ItemState::Spam); });
  storeItemsOfRule("D", {"D1", "D2", "D3"});
  storeItemsOfRule("S", {"S1", "S2"});
  perform([](Completion done) { KestrunDataWriter::activateAutoSwipeForItem("D1", done); });
  // Goes in through the second item, since any item of a rule stands for the whole rule.
  perform([](Completion done) { KestrunDataWriter::activateAutoSwipeForItem("S2", done); });
  for (const std::string id : {"D1", "D2", "D3", "S1", "S2"}) {
    EXPECT_EQ(item(id).get_STATE(), ItemState::Inbox) << id;
    EXPECT_EQ(item(id).get_AUTOSWIPESTATE(), AutoSwipeRuleState::Active) << id;
  }
  const auto decisions = decisions_->calls();
  ASSERT_EQ(decisions.size(), 2u);
  EXPECT_EQ(decisions[0].args[0], Json(10));
  // The decision counts the items the rule holds, 3 and then 2, although not one of them moved.
  EXPECT_EQ(decisions[0].args[1], Json(3));
  EXPECT_EQ(decisions[1].args[1], Json(2));
  // Becoming active changes the stored items but sends no item update when there is no move.
  EXPECT_TRUE(itemUpdates().empty());
}

TEST_F(RulesTest, IgnoringARuleLetsAllItsItemsGo) {
  // 7 is deliberately not the number of linked items. If ignoring recounted the rule after letting
  // its items go, the result would be 0 and the check below would fail.
  storeRule("R", [](KSAutoSwipe& r) { r.setCount(7); });
  storeItemsOfRule("R", {"I1", "I2", "I3"});
  perform([](Completion done) { KestrunDataWriter::ignoreAutoSwipeForItem("I2", done); });

  const auto decisions = decisions_->calls();
  ASSERT_EQ(decisions.size(), 1u);
  // 12 turns a suggestion down. The count is 0 here, where accepting sends the number of items.
  EXPECT_EQ(decisions[0].args[0], Json(12));
  EXPECT_EQ(decisions[0].args[1], Json(0));
  EXPECT_EQ(decisions[0].args[3]["state"], Json(20));  // the rule as it was
  const auto updates = itemUpdates();
  ASSERT_EQ(updates.size(), 3u);
  for (const auto& update : updates) {
    // The item updates already carry the ignored state, 22, while the decision above carries the
    // earlier 20. The decision's document therefore has to be built before the rule's state
    // changes.
    EXPECT_EQ(update.args[0]["auto_swipe"]["state"], Json(22));
    EXPECT_EQ(update.args[2], Json(true));
  }
  for (const std::string id : {"I1", "I2", "I3"}) {
    // The link to the rule is removed but the ignored state stays on the item, and the item itself
    // does not leave the inbox.
    EXPECT_EQ(item(id).get_MAUTOSWIPEID(), "") << id;
    EXPECT_EQ(item(id).get_AUTOSWIPESTATE(), AutoSwipeRuleState::Ignored) << id;
    EXPECT_EQ(item(id).get_STATE(), ItemState::Inbox) << id;
  }
  EXPECT_EQ(rule("R").get_STATE(), AutoSwipeRuleState::Ignored);
  EXPECT_EQ(rule("R").get_COUNT(), 7);

  // Switching a rule off is decision 11.
  storeRule("Q", [](KSAutoSwipe& r) { r.setState(AutoSwipeRuleState::Active); });
  perform([](Completion done) { KestrunDataWriter::disableAutoSwipe("Q", done); });
  EXPECT_EQ(decisions_->calls().back().args[0], Json(11));
  EXPECT_EQ(rule("Q").get_STATE(), AutoSwipeRuleState::Ignored);
}

TEST_F(RulesTest, AnotherUsersRuleIsLeftAlone) {
  storeRule("V", [](KSAutoSwipe& r) {
    r.setUserID("other");
    r.setState(AutoSwipeRuleState::Active);
  });
  storeItemsOfRule("V", {"I1"});
  // None of these five calls may send anything, so one pair of checks after them covers them all.
  // The first three meet a rule whose owner is not U; the last two use ids that are not stored.
  perform([](Completion done) { KestrunDataWriter::disableAutoSwipe("V", done); });
  perform([](Completion done) { KestrunDataWriter::ignoreAutoSwipeForItem("I1", done); });
  perform([](Completion done) { KestrunDataWriter::activateAutoSwipeForItem("I1", done); });
  perform([](Completion done) { KestrunDataWriter::disableAutoSwipe("none", done); });
  perform([](Completion done) { KestrunDataWriter::ignoreAutoSwipeForItem("none", done); });
  EXPECT_TRUE(decisions_->calls().empty());
  EXPECT_TRUE(objects_->calls().empty());
  EXPECT_EQ(rule("V").get_STATE(), AutoSwipeRuleState::Active);
  EXPECT_EQ(item("I1").get_MAUTOSWIPEID(), "V");
  EXPECT_EQ(item("I1").get_AUTOSWIPESTATE(), AutoSwipeRuleState::SwipedByOtherUser);
  EXPECT_EQ(item("I1").get_STATE(), ItemState::Inbox);
}

TEST_F(RulesTest, TriagingASuggestedItemByHandTurnsTheRuleDown) {
  storeRule("R");
  storeItemsOfRule("R", {"I1", "I2"});
  // I1 is moved by hand while its rule is still only a suggestion. This counts as turning the
  // whole rule down, so I2 loses the suggestion too without being moved.
  perform([](Completion done) { KestrunDataWriter::deleteItem("I1", done); });

  const auto decisions = decisions_->calls();
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0].args[0], Json(12));
  const auto updates = itemUpdates();
  // Two updates for the rule's items and at least one for the deletion. It is a lower bound
  // because I1 may also send a defer-read update, which is why the triage is looked for at the
  // back.
  ASSERT_GE(updates.size(), 3u);
  // The rule's items first, then the item's own triage.
  EXPECT_EQ(updates[0].args[0]["auto_swipe"]["state"], Json(22));
  EXPECT_EQ(updates[1].args[0]["auto_swipe"]["state"], Json(22));
  EXPECT_EQ(updates.back().args[0]["_id"], Json("I1"));
  // 4 is what goes out for ItemState::Trash.
  EXPECT_EQ(updates.back().args[0]["state"], Json(4));
  EXPECT_EQ(item("I1").get_STATE(), ItemState::Trash);
  EXPECT_EQ(item("I2").get_AUTOSWIPESTATE(), AutoSwipeRuleState::Ignored);
  EXPECT_EQ(rule("R").get_STATE(), AutoSwipeRuleState::Ignored);
}

TEST_F(RulesTest, ABatchSendsTheTurnedDownRulesItemUpdatesWithItsOwn) {
  storeRule("R");
  storeItemsOfRule("R", {"I1", "I2"});
  // Same set-up as the test above, but through the batch call, which gathers the ids and hands
  // them over in one sendRequestsForIds.
  perform([](Completion done) { KestrunDataWriter::deleteItems({"I1"}, done); });
  // The rule's items' updates, then the item's defer-read and state updates, in one message.
  const auto sent = offline_->calls();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), (Call{"sendRequestsForIds", Json::array{Json::array{"I1", "I2", "I1", "I1"}}}));
  EXPECT_EQ(item("I2").get_AUTOSWIPESTATE(), AutoSwipeRuleState::Ignored);
}

TEST_F(RulesTest, Contacts) {
  // The completion gets the contact as address/name. An empty name falls back to the address, and
  // text that is not an address gives no result at all.
  EXPECT_EQ(perform([](Completion done) { KestrunDataWriter::addContact("ann@x.example", "Ann", done); }),
            std::vector<std::string>{"ann@x.example/Ann"});
  EXPECT_EQ(perform([](Completion done) { KestrunDataWriter::addContact("ann@x.example", "Annie", done); }),
            std::vector<std::string>{"ann@x.example/Annie"});
  EXPECT_EQ(perform([](Completion done) { KestrunDataWriter::addContact("ann@x.example", "", done); }),
            std::vector<std::string>{"ann@x.example/ann@x.example"});
  EXPECT_TRUE(
      perform([](Completion done) { KestrunDataWriter::addContact("not an address", "N", done); }).empty());

  perform([](Completion done) { KestrunDataWriter::updateContactAsPriority("ann@x.example", true, done); });
  int priority = 0;
  inStore([&](DBContext& context) {
    auto contacts = KSContact::contactsForEmailAddress("ann@x.example", &context);
    ASSERT_TRUE(contacts);
    // A new name for a known address adds a contact and replaces none: Ann, Annie and the one
    // named after the address make three.
    EXPECT_EQ(contacts->size(), 3u);
    for (const auto& contact : *contacts) priority += contact->isPriorityAccess();
  });
  // Each contact with priority adds 1, so 3 means that all of them were updated, since the update
  // goes by address. Had the fetch failed, the sum would still be 0 and this check would fail as
  // well.
  EXPECT_EQ(priority, 3);
  EXPECT_TRUE(objects_->calls().empty());  // local only
}

}  // namespace
