// Lists, contacts, sending, auto-swipe rules and the maintenance passes through the bridge, against
// the real core and the local sync server.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "sample_account_fixture.h"

namespace kestrun_test {
namespace {

using kestrun::Api;
using ItemValue = kestrun::Item;

class ListsSendingTest : public SampleAccountTest {
 protected:
  // The ids a change reports, after its block has run once.
  FinishedRecorder::Ids idsOf(void (*change)(const std::string&, kestrun::FinishedBlock),
                              const std::string& arg) {
    // The recorder is local, so the block has to have run before this returns; drain_calls sees to
    // that, and a block that does not run fails the test here.
    FinishedRecorder recorder;
    change(arg, recorder.block());
    EXPECT_TRUE(drain_calls(recorder));
    return recorder.ids();
  }

  // Counts in the core's own store, past the bridge's lookups, so that a second list of the same
  // name would show. Null entries are skipped.
  static size_t listsNamed(const std::string& name) {
    const auto lists = BridgeProbe::core().get_all_lists();
    return static_cast<size_t>(std::count_if(lists.begin(), lists.end(),
                                             [&](const auto& list) { return list && list->name() == name; }));
  }

  // -1 for a list the store does not hold.
  static int32_t orderKey(const std::string& listID) {
    // The -1 cannot be mistaken for a position, as positions start at 0.
    const std::shared_ptr<KSList> list = BridgeProbe::core().list_with_id(listID);
    return list ? list->orderKey() : -1;
  }
};

TEST_F(ListsSendingTest, ListsAreFoundOrMadeRenamedDeletedAndOrdered) {
  sync_sample_account();
  using Ids = std::vector<std::string>;
  EXPECT_EQ(idsOf(&Api::createListWithName, "Kept Receipts"), Ids{"list_Kept Receipts"});
  // Making a list whose name is taken reports the id of the one already there. The count of 1
  // below shows that no second list was stored.
  EXPECT_EQ(idsOf(&Api::createListWithName, "Kept Receipts"), Ids{"list_Kept Receipts"});
  EXPECT_EQ(listsNamed("Kept Receipts"), 1u);
  // settle() comes before the lookups through the bridge; the count above asked the core directly.
  settle();
  ASSERT_TRUE(Api::listWithName("Kept Receipts").has_value());
  EXPECT_EQ(Api::listWithName("Kept Receipts").value().listID(), "list_Kept Receipts");

  FinishedRecorder same;
  // Renaming to the present name still runs the block, but with no ids, as nothing changed.
  Api::renameListWithID("list_Kept Receipts", "Kept Receipts", same.block());
  ASSERT_TRUE(drain_calls(same));
  EXPECT_EQ(same.ids(), std::nullopt);
  FinishedRecorder renamed;
  Api::renameListWithID("list_Kept Receipts", "Paid Bills", renamed.block());
  ASSERT_TRUE(drain_calls(renamed));
  // A list's id is "list_" followed by its name, so a rename yields a new id and the old one stops
  // resolving. Code that keeps a list id across a rename has to take the one reported here.
  EXPECT_EQ(renamed.ids(), Ids{"list_Paid Bills"});
  settle();
  EXPECT_EQ(Api::listWithID("list_Kept Receipts"), std::nullopt);

  // Deleting a list archives what was filed in it.
  const std::vector<ItemValue> items = inbox(true);
  // Two conversations are filed below by index, so a shorter inbox must stop the test here.
  ASSERT_GE(items.size(), 2u);
  Api::associateItemsWithIDs({items[0].itemID(), items[1].itemID()}, "list_Paid Bills", nullptr);
  settle();
  // Both must be in the list before it is deleted; otherwise the archiving checked afterwards
  // could not be put down to the deletion.
  ASSERT_EQ(Api::numberOfItemsInList("list_Paid Bills"), 2);
  EXPECT_EQ(idsOf(&Api::deleteListWithID, "list_Paid Bills"), std::nullopt);
  settle();
  EXPECT_EQ(Api::listWithID("list_Paid Bills"), std::nullopt);
  for (size_t i = 0; i < 2; ++i) EXPECT_TRUE(becomes(items[i].itemID(), 3)) << i;

  // Unknown ids take no position.
  for (const char* name : {"Alpha 4a", "Beta 4a"}) idsOf(&Api::createListWithName, name);
  FinishedRecorder reordered;
  // The unknown id stands between the two real ones on purpose. Beta gets 0 and Alpha gets 1; if
  // the unknown id used up a position, Alpha would get 2.
  Api::reorderList({"list_Beta 4a", "list_No Such List", "list_Alpha 4a"}, reordered.block());
  ASSERT_TRUE(drain_calls(reordered));
  EXPECT_EQ(reordered.ids(), std::nullopt);
  EXPECT_EQ(orderKey("list_Beta 4a"), 0);
  EXPECT_EQ(orderKey("list_Alpha 4a"), 1);
}

TEST_F(ListsSendingTest, ContactsAreAddedFromOneAddressOrAList) {
  sync_sample_account();
  FinishedRecorder added;
  Api::addContactWithEmailAddress("ada@example.net", "Ada Lovelace", added.block());
  ASSERT_TRUE(drain_calls(added));
  // The id is taken with front() below, which needs the ids to be present and not empty.
  ASSERT_TRUE(added.ids().has_value());
  const std::optional<kestrun::Contact> ada = Api::contactWithID(added.ids()->front());
  ASSERT_TRUE(ada.has_value());
  EXPECT_EQ(ada->name(), "Ada Lovelace");
  EXPECT_EQ(Api::contactWithEmailAddressAndName("ada@example.net", "Ada Lovelace").value().contactID(),
            ada->contactID());

  FinishedRecorder invalid;
  // A text that is no address is refused with an answer: the block runs, without ids. That differs
  // from the missing list further down, where the block does not run at all.
  Api::addContactWithEmailAddress("not an address", "Nobody", invalid.block());
  ASSERT_TRUE(drain_calls(invalid));
  EXPECT_EQ(invalid.ids(), std::nullopt);

  FinishedRecorder listed;
  // The whole list is one change with one block, and both contacts can be looked up once that
  // block has run.
  Api::createContactsFromList(
      Json(Json::array{Json::object{{"address", "grace@example.net"}, {"name", "Grace Hopper"}},
                       Json::object{{"address", "alan@example.net"}, {"name", "Alan Turing"}}}),
      listed.block());
  ASSERT_TRUE(drain_calls(listed));
  EXPECT_EQ(Api::getContactsWithEmailAddress("grace@example.net").size(), 1u);
  EXPECT_EQ(Api::contactWithEmailAddress("alan@example.net").value().name(), "Alan Turing");

  // Without a list nothing is queued: the block never runs.
  FinishedRecorder none;
  Api::createContactsFromList(std::nullopt, none.block());
  // This update is sent after the call without a list, and the barrier follows both. The zero
  // calls below therefore mean that the block was not queued, rather than that it had not run yet.
  // A null block is accepted here.
  Api::updateContact("ada@example.net", true, nullptr);
  barrier();
  EXPECT_EQ(none.calls(), 0);
  EXPECT_TRUE(Api::contactWithEmailAddress("ada@example.net").value().isPriorityAccess());
}

TEST_F(ListsSendingTest, RefusedSendsQueueNothingAndNeverCallBack) {
  sync_sample_account();
  const std::vector<ItemValue> items = inbox(true);
  ASSERT_FALSE(items.empty());
  const std::string account = items[0].accountID();
  const std::string to = R"([{"address":"pat@example.net","name":"Pat"}])";

  struct Refused {
    const char* what;
    std::string to;
    std::string associated;
    int sendType;
  };
  // Each row spoils one thing. The reply has a proper recipient but an empty associated e-mail;
  // the other two have a different send type and fail on the recipients alone.
  const Refused refused[] = {
      {"reply without the e-mail it answers", to, "", 1},
      {"no recipients", "[]", "", 3},
      {"recipients that are not JSON", "pat@example.net", "", 3},
  };
  // Sized once and not grown afterwards, so each recorder stays at its address while the core may
  // still hold the block made from it.
  std::vector<FinishedRecorder> recorders(std::size(refused));
  for (size_t i = 0; i < std::size(refused); ++i) {
    // Each refused send gets an id of its own, so a save that slipped through would appear as an
    // extra id in the set compared at the end.
    Api::sendEmailWithID(Api::getEmailID(), "Hello", "<p>Hi</p>", "", account, refused[i].to, "", "",
                         refused[i].associated, refused[i].sendType, recorders[i].block());
  }
  // A send that is accepted reports its conversation, then the e-mail.
  const std::string emailID = Api::getEmailID();
  FinishedRecorder sent;
  // The first recipient argument is empty and the address goes into the second, which the save
  // carries as "cc". A copy recipient alone is thus enough for a send to be accepted.
  Api::sendEmailWithID(emailID, "Hello", "<p>Hi</p>", "", account, "", to, "", "", 3, sent.block());
  ASSERT_TRUE(drain_calls(sent));
  ASSERT_TRUE(sent.ids().has_value());
  // The size is fixed before at(1) is read: the conversation's id comes first, the e-mail's
  // second.
  ASSERT_EQ(sent.ids()->size(), 2u);
  EXPECT_EQ(sent.ids()->at(1), emailID);
  EXPECT_EQ(Api::emailWithID(emailID).value().emailSubject(), "Hello");

  // The refused sends came before the accepted one, and the barrier follows them all, so a count
  // of zero is final and not just early.
  barrier();
  for (size_t i = 0; i < std::size(refused); ++i) EXPECT_EQ(recorders[i].calls(), 0) << refused[i].what;
  // The client may send a request again until the server acknowledges it: saves are told apart by
  // the e-mail they carry.
  ASSERT_TRUE(wait_until([&] { return !received("EMAIL_SAVE").empty(); }));
  std::set<std::string> saved;
  for (const Json& save : received("EMAIL_SAVE")) {
    saved.insert(save["doc"]["_id"].string_value());
    EXPECT_EQ(save["doc"]["cc"][0]["address"], Json("pat@example.net")) << save.dump();
  }
  // Equality with a set of one proves two things: the accepted e-mail was saved, however often the
  // request was repeated, and none of the refused ids was.
  EXPECT_EQ(saved, std::set<std::string>{emailID});
}

TEST_F(ListsSendingTest, ReportsAndArchiveAllReachTheServer) {
  sync_sample_account();
  const std::vector<ItemValue> items = inbox(true);
  ASSERT_FALSE(items.empty());
  const std::string account = items[0].accountID();
  const std::string email = lastEmail(items[0]).value().emailID();

  FinishedRecorder flagged;
  Api::flagEmail(email, "phishing", flagged.block());
  ASSERT_TRUE(drain_calls(flagged));
  // Flagging and archiving everything both answer without ids; that the block ran is the sign that
  // the change was made.
  EXPECT_EQ(flagged.ids(), std::nullopt);
  FinishedRecorder archived;
  Api::archiveAllForAccount(1, account, archived.block());
  ASSERT_TRUE(drain_calls(archived));
  EXPECT_EQ(archived.ids(), std::nullopt);
  // The count is already zero on the device once the block has run, before the test waits for the
  // server to receive the request.
  EXPECT_EQ(Api::numberOfActiveItemsForAccount(account), 0);

  // Both requests are waited for together, since front() below may not be called on an empty list.
  ASSERT_TRUE(
      wait_until([&] { return !received("EMAIL_FLAG").empty() && !received("ARCHIVE_ALL").empty(); }));
  const Json flag = received("EMAIL_FLAG").front();
  EXPECT_EQ(flag["email_id"], Json(email));
  EXPECT_EQ(flag["account_id"], Json(account));
  EXPECT_EQ(flag["reason"], Json("phishing"));
  const Json archiveAll = received("ARCHIVE_ALL").front();
  EXPECT_EQ(archiveAll["account_id"], Json(account));
  EXPECT_EQ(archiveAll["type"], Json(1));
}

TEST_F(ListsSendingTest, ARuleWithoutAReminderSendsNoneAndIsDisabled) {
  sync_sample_account();
  const std::vector<ItemValue> items = inbox(true);
  ASSERT_GE(items.size(), 2u);
  const std::string user = Api::userID();
  struct Case {
    // A reference into items, which therefore has to outlive the cases and must not be resized
    // while they are in use.
    const ItemValue& item;
    std::optional<double> remindAt;
    Json expected;  // the rule's deferral data
  };
  // The second reminder shows the conversion: 5.0001 times 1000 is 5000.1, and 5001 is expected,
  // so a fraction is rounded up and not cut off. Without a reminder the rule carries no deferral
  // data at all.
  const Case cases[] = {
      {items[0], std::nullopt, Json()},
      {items[1], 5.0001, Json(Json::object{{"remind_at", 5001}})},
  };
  // A rule's id can be worked out beforehand: the user, the number and the address given at
  // creation, joined by "||". The address contains the item's id, which keeps the two rules apart.
  auto ruleID = [&](const ItemValue& item) { return user + "||31||rule-" + item.itemID() + "@example.net"; };
  for (const Case& c : cases) {
    FinishedRecorder created;
    Api::createAutoSwipeForItemWithID(c.item.itemID(), 31, "rule-" + c.item.itemID() + "@example.net",
                                      "Rule Sender", kestrun::ItemState::Archive, 1, c.remindAt, "",
                                      created.block());
    ASSERT_TRUE(drain_calls(created));
  }
  settle();
  for (const Case& c : cases) {
    const std::optional<kestrun::AutoSwipe> rule = Api::autoSwipeWithID(ruleID(c.item));
    ASSERT_TRUE(rule.has_value()) << ruleID(c.item);
    // value_or(Json()) makes absent deferral data equal to a null value, so the case without a
    // reminder can use the same comparison.
    EXPECT_EQ(rule->deferralData().value_or(Json()), c.expected) << ruleID(c.item);
    EXPECT_EQ(rule->itemState(), kestrun::ItemState::Archive);
    EXPECT_EQ(rule->state(), 21);
    // The rule is applied to the conversation it was made from as well, which ends up in the same
    // state as those archived above.
    EXPECT_TRUE(becomes(c.item.itemID(), 3));
  }

  // Disabling a rule leaves it ignored.
  FinishedRecorder disabled;
  Api::disableAutoSwipeWithID(ruleID(items[0]), disabled.block());
  ASSERT_TRUE(drain_calls(disabled));
  settle();
  // The new state is polled for, as it may come after the block has run. The rule stays in the
  // store when disabled: value() would throw if it were gone.
  EXPECT_TRUE(wait_until([&] { return Api::autoSwipeWithID(ruleID(items[0])).value().state() == 22; }));
}

TEST_F(ListsSendingTest, AMaintenancePassRunsAfterTheChangesQueuedWithIt) {
  sync_sample_account();
  const std::vector<ItemValue> items = inbox(true);
  ASSERT_FALSE(items.empty());
  // The core thread is held busy, as while it applies a sync, so that all three wait in its queue.
  std::promise<void> release;
  // share() turns the future into one that can be copied, which keeps the lambda holding it
  // copyable too. The core thread blocks in this task until the promise is set.
  BridgeProbe::core().post([held = release.get_future().share()] { held.wait(); });
  std::vector<std::string> order;
  Api::purgeStaleDataWithFinishedBlock([&order](const auto&) { order.push_back("purge"); });
  Api::classifyAllTimeDeferredItemsWithFinishedBlock([&order](const auto&) { order.push_back("classify"); });
  Api::archiveItemWithID(items[0].itemID(), [&order](const auto&) { order.push_back("archive"); });
  // The release must come after all three calls and before the wait. Any earlier, and the core
  // could run the first pass before the archive was queued; any later, and no block could run.
  release.set_value();
  ASSERT_TRUE(drain_until([&] { return order.size() == 3; }));
  // The archive was queued last but reports first: the passes give way to changes waiting with
  // them, and keep their own order between themselves.
  EXPECT_EQ(order, (std::vector<std::string>{"archive", "purge", "classify"}));
}

}  // namespace
}  // namespace kestrun_test
