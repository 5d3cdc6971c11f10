// The bridge's item reads and lookups, with the sample account added through a set-up bridge and
// its first sync finished.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "sample_account_fixture.h"
#include "support/wait.h"

namespace kestrun_test {
namespace {

using kestrun::Api;
using ItemValue = kestrun::Item;

class ItemReadsTest : public SampleAccountTest {
 protected:
  // Item values are compared through their ids, kept in list order, so one vector comparison
  // checks both which conversations came and in what order.
  static std::vector<std::string> ids(const std::vector<ItemValue>& items) {
    std::vector<std::string> out;
    for (const ItemValue& item : items) out.push_back(item.itemID());
    return out;
  }
};

TEST_F(ItemReadsTest, TheLatestInboxConversationsComeNewestFirst) {
  sync_sample_account();
  const std::vector<ItemValue> all = Api::getLatestNumberOfItemsInInbox(1000);
  // The shorter answer is compared with the first five ids through begin() + 5, which would run
  // past the end of a list with fewer. More than five also shows that the limit cuts something
  // off.
  ASSERT_GT(all.size(), 5u);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].state(), kestrun::ItemState::Inbox) << all[i].itemID();
    if (i > 0) {
      EXPECT_GE(all[i - 1].modifiedAt(), all[i].modifiedAt()) << all[i].itemID();
    }
  }

  const std::vector<ItemValue> five = Api::getLatestNumberOfItemsInInbox(5);
  const std::vector<std::string> allIds = ids(all);
  EXPECT_EQ(ids(five), std::vector<std::string>(allIds.begin(), allIds.begin() + 5));
  // A limit of zero or below gives an empty list, not the whole inbox.
  EXPECT_TRUE(Api::getLatestNumberOfItemsInInbox(0).empty());
  EXPECT_TRUE(Api::getLatestNumberOfItemsInInbox(-3).empty());

  // Unread inbox conversations since a time: all of them are unread and newer; none after the
  // newest change.
  const std::vector<ItemValue> unread = Api::getItemsWithUnreadEmailsSinceTimestamp(0);
  ASSERT_FALSE(unread.empty());
  for (const ItemValue& item : unread) {
    // Either flag being false is enough to count as unread: a conversation that is read but whose
    // deferral is not read still belongs here.
    EXPECT_FALSE(item.threadRead() && item.deferRead()) << item.itemID();
    EXPECT_EQ(item.state(), kestrun::ItemState::Inbox) << item.itemID();
  }
  // The list is newest first, so its front carries the latest change. The time is multiplied by
  // 1000 and cut to a whole number for the integer this call takes.
  const auto newest = static_cast<int64_t>(all.front().modifiedAt() * 1000);
  EXPECT_TRUE(Api::getItemsWithUnreadEmailsSinceTimestamp(newest).empty());

  // The account lookups the values ask.
  const std::string account = all.front().accountID();
  EXPECT_EQ(Api::emailAddressForAccountID(account), sample().address);
  // An unknown account gives an empty string, not an error.
  EXPECT_EQ(Api::emailAddressForAccountID("no-such-account"), "");
  EXPECT_TRUE(Api::hasEmailAddress(sample().address));
  EXPECT_FALSE(Api::hasEmailAddress("someone@else.example"));
}

TEST(GenerateUniqueIDTest, IdsAreFreshUpperCaseVersionFourUUIDs) {
  const std::string a = Api::generateUniqueID();
  const std::string b = Api::generateUniqueID();
  EXPECT_NE(a, b);
  for (const std::string& id : {a, b}) {
    // The length is asserted because a fixed position is read next. In the 8-4-4-4-12 form, index
    // 14 is the first digit of the third group, which holds the version.
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4') << id;
    // Digits and hyphens pass, since islower is true for letters only. The cast keeps a negative
    // char away from islower, where it would be undefined.
    EXPECT_TRUE(std::none_of(id.begin(), id.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); }))
        << id;
  }
}

}  // namespace
}  // namespace kestrun_test
