/*
 * Applies account list documents and checks how they create, rename and remove the user lists
 * above them, and how items follow. Account lists of the same name share one user list even across
 * accounts: AL1 of "A" and AL2 of "B" both belong to "list_Travel". Documents change the writing
 * context, and the helpers look at the stored rows through a second one, so a test must commit and
 * reset the reader between applying a document and checking its effect. The last test reaches the
 * same filing from the other side, through item documents.
 */
#include "core/model/ks_account_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/model/ks_item.h"
#include "core/model/ks_list.h"
#include "core/model/memory_context.h"
#include "list_fixture.h"

namespace {

using kestrun_test::dump;
using libkestrun::ItemState;

class KSAccountListTest : public kestrun_test::ListTest {
 protected:
  // A stored list item of account "A" that names the account list but is in no user list yet.
  void storeNamingItem(const std::string& id, const std::string& accountListID,
                       const std::string& listID = "") {
    storeItem(id, 1, [&](libkestrun::internal::Item& row) {
      row.set_STATE(ItemState::List);
      row.set_LISTID(accountListID);
      row.set_MLISTID(listID);
    });
  }

  // "(none)" tells a missing account list from one that has no parent, which gives an empty
  // string.
  std::string parentOf(const std::string& accountListID) {
    auto read = reader_.fetchAccountList(accountListID);
    return read ? read->row().get_MPARENTLISTID() : "(none)";
  }
  // The text is the user list and the account list joined by a slash, so "/" means the item is
  // filed nowhere. The item must be stored, since the result is used without a check.
  std::string listOf(const std::string& itemID) {
    auto read = reader_.fetchItem(itemID);
    return read->row().get_MLISTID() + "/" + read->row().get_MACCOUNTLISTID();
  }
  // -1 stands for a list that does not exist, while an empty list gives 0.
  int countOf(const std::string& listID) {
    auto read = reader_.fetchList(listID);
    return read ? read->listCount() : -1;
  }
  // The reader context reads the committed rows again.
  void commitAndRead() {
    // The order matters: a reader reset before the commit could pick up the old rows again.
    commit();
    reader_.reset();
  }
};

TEST_F(KSAccountListTest, FirstDocumentCreatesTheListAndFilesTheNamingItems) {
  // Of the three items only I1 can be filed: I2 is in another user list already and I3 names a
  // different account list.
  storeNamingItem("I1", "AL1");
  storeNamingItem("I2", "AL1", "list_Elsewhere");
  storeNamingItem("I3", "AL9");
  // With 4 taken by another list, the new list is expected to get 5.
  ordering_->setOrderKey("Receipts", 4);

  auto travel = applyList(listDocument("AL1", "Travel", "A", 5));
  ASSERT_NE(travel, nullptr);
  // Applying a document from the server must not send anything back to it.
  EXPECT_TRUE(server_->calls().empty());
  commitAndRead();

  EXPECT_EQ(parentOf("AL1"), "list_Travel");
  EXPECT_TRUE(reader_.fetchAccountList("AL1")->loadedOnce());
  EXPECT_EQ(reader_.fetchList("list_Travel")->name(), "Travel");
  EXPECT_EQ(reader_.fetchList("list_Travel")->orderKey(), 5);
  EXPECT_EQ(countOf("list_Travel"), 1);
  EXPECT_EQ(listOf("I1"), "list_Travel/AL1");
  // I2 keeps its user list and gets no account list, although its LISTID names AL1.
  EXPECT_EQ(listOf("I2"), "list_Elsewhere/");
  EXPECT_EQ(listOf("I3"), "/");

  // A later document of the same name changes no parent and files nothing.
  storeNamingItem("I4", "AL1");
  applyList(listDocument("AL1", "Travel", "A", 6));
  commitAndRead();
  EXPECT_EQ(parentOf("AL1"), "list_Travel");
  EXPECT_EQ(countOf("list_Travel"), 1);
  EXPECT_EQ(listOf("I4"), "/");
}

TEST_F(KSAccountListTest, RenamedAccountListsMoveWithTheirItems) {
  storeNamingItem("I1", "AL1");
  storeNamingItem("I2", "AL2");
  applyList(listDocument("AL1", "Travel", "A", 5));
  applyList(listDocument("AL2", "Travel", "B", 5));
  commitAndRead();
  // One item from each account is counted in the shared list.
  ASSERT_EQ(countOf("list_Travel"), 2);

  // Travel keeps the account list of B.
  applyList(listDocument("AL1", "Trips", "A", 6));
  commitAndRead();
  EXPECT_EQ(parentOf("AL1"), "list_Trips");
  EXPECT_EQ(countOf("list_Trips"), 1);
  // I1 has left with AL1, and the item of AL2 remains.
  EXPECT_EQ(countOf("list_Travel"), 1);
  EXPECT_EQ(listOf("I1"), "list_Trips/AL1");
  EXPECT_EQ(listOf("I2"), "list_Travel/AL2");

  // The last account list leaves: Travel goes.
  applyList(listDocument("AL2", "Trips", "B", 6));
  commitAndRead();
  // A user list goes when its last account list leaves it, even though that happens through a
  // rename and not a deletion.
  EXPECT_EQ(reader_.fetchList("list_Travel"), nullptr);
  EXPECT_EQ(countOf("list_Trips"), 2);
  EXPECT_EQ(listOf("I2"), "list_Trips/AL2");
  EXPECT_EQ(reader_.fetchList("list_Trips")->accountLists()->size(), 2u);
}

TEST_F(KSAccountListTest, DeletedDocumentsDetachAndAreNotApplied) {
  storeNamingItem("I1", "AL1");
  storeNamingItem("I2", "AL2");
  applyList(listDocument("AL1", "Travel", "A", 5));
  applyList(listDocument("AL2", "Travel", "B", 5));
  commitAndRead();

  // The object is held from before the deletion, so the test can show that the name and the saved
  // time 9 in the deleting document were not read into it.
  auto first = KSAccountList::fetchWithID("AL1", &data_);
  EXPECT_EQ(applyList("{'_id': 'AL1', 'acct_id': 'A', 'name': 'Other', 'saved_at': 9, '_deleted': true}"),
            nullptr);
  EXPECT_EQ(first->name(), "Travel");
  EXPECT_EQ(first->savedAt(), 5);
  // The name in a deleting document creates no user list either.
  EXPECT_EQ(list("Other"), nullptr);
  commitAndRead();
  EXPECT_EQ(reader_.fetchAccountList("AL1"), nullptr);
  // AL2 still belongs to Travel, so the list stays.
  EXPECT_NE(reader_.fetchList("list_Travel"), nullptr);

  // Not true is not a deletion.
  applyList("{'_id': 'AL2', '_deleted': 1, 'saved_at': 10}");
  commitAndRead();
  EXPECT_NE(reader_.fetchAccountList("AL2"), nullptr);

  applyList("{'_id': 'AL2', '_deleted': true}");
  commitAndRead();
  EXPECT_EQ(reader_.fetchAccountList("AL2"), nullptr);
  EXPECT_EQ(reader_.fetchList("list_Travel"), nullptr);
  // The item itself survives the removal of its list and loses both ids.
  EXPECT_EQ(listOf("I2"), "/");

  // A deletion of an account list never seen leaves nothing behind.
  EXPECT_EQ(applyList("{'_id': 'AL7', 'acct_id': 'A', 'name': 'Gone', '_deleted': true}"), nullptr);
  commitAndRead();
  EXPECT_EQ(reader_.fetchAccountList("AL7"), nullptr);
  EXPECT_EQ(reader_.fetchList("list_Gone"), nullptr);
}

TEST_F(KSAccountListTest, DocumentsWrittenForTheServer) {
  auto travel = applyList(
      "{'_id': 'AL1', 'acct_id': 'A', 'name': 'Travel', 'created_at': 12, 'sync_data': {'v': 1}, "
      "'loadedOnce': 1}");
  ASSERT_NE(travel, nullptr);
  // The document has no saved_at, so the time stays 0.
  EXPECT_EQ(travel->savedAt(), 0);
  // Asking for the name still brings the id, the account and the sync data. The listID adds no key
  // of its own, and loadedOnce is not written.
  EXPECT_EQ(dump(travel->changesToJson({"name", "listID"})),
            R"({"_id":"AL1","acct_id":"A","sync_data":{"v":1},"name":"Travel"})");
  EXPECT_EQ(dump(travel->changesToJson({"createdAt"})),
            R"({"_id":"AL1","acct_id":"A","sync_data":{"v":1},"created_at":12})");
  // A lone "-" is not JSON, so the sync_data key is left out altogether.
  travel->setSyncData("-");
  EXPECT_EQ(dump(travel->toJson()), R"({"_id":"AL1","acct_id":"A","created_at":12,"name":"Travel"})");
}

TEST_F(KSAccountListTest, AStoredAccountListWritesANewSavedTime) {
  applyList(listDocument("AL1", "Travel", "A", 5));
  commitAndRead();
  reload();
  // Only the saved time differs; it must still reach the database.
  applyList(listDocument("AL1", "Travel", "A", 20));
  commit();
  // The first saved time, 5, lies outside the range from 10 to 100, so AL1 can appear only if 20
  // was written.
  EXPECT_EQ(data_.accountListSavedTimesSince("A", 10, 100), (DBContext::SavedTimes{{"AL1", 20}}));
}

TEST_F(KSAccountListTest, AMemoryContextAppliesTheKeysOnly) {
  MemoryContext memory;
  kestrun_test::JsonDoc document(R"({"_id": "AL1", "acct_id": "A", "name": "Travel", "loadedOnce": false})");
  auto object = std::static_pointer_cast<KSAccountList>(
      KestrunContext::applyServerDocument(document.value, "list", "_id", &memory));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->name(), "Travel");
  // The name is read, but no user list is created or attached as it is with the database context.
  EXPECT_EQ(object->parentList(), nullptr);
  EXPECT_FALSE(object->loadedOnce());
  EXPECT_EQ(memory.fetchAccountList("AL1"), object);
  memory.clearStore();
}

// The item document's list step.
TEST_F(KSAccountListTest, ItemDocumentsFileAndUnfileTheirItem) {
  applyList(listDocument("AL1", "Travel", "A", 5));
  applyList(listDocument("AL2", "Trips", "A", 5));
  commitAndRead();

  // State 5 together with a list_id files the item under the parent of that account list.
  apply("item", "{'_id': 'I9', 'acct_id': 'A', 'state': 5, 'list_id': 'AL1', 'saved_at': 1}");
  commitAndRead();
  EXPECT_EQ(listOf("I9"), "list_Travel/AL1");
  EXPECT_EQ(countOf("list_Travel"), 1);

  apply("item", "{'_id': 'I9', 'acct_id': 'A', 'state': 5, 'list_id': 'AL2', 'saved_at': 2}");
  commitAndRead();
  EXPECT_EQ(listOf("I9"), "list_Trips/AL2");
  // Travel is empty but still exists, because AL1 belongs to it: the count is 0 and not -1.
  EXPECT_EQ(countOf("list_Travel"), 0);
  EXPECT_EQ(countOf("list_Trips"), 1);

  // An item of an account list not known yet waits for that list's first document.
  apply("item", "{'_id': 'I8', 'acct_id': 'A', 'state': 5, 'list_id': 'AL3', 'saved_at': 1}");
  commitAndRead();
  EXPECT_EQ(listOf("I8"), "/");
  applyList(listDocument("AL3", "Reading", "A", 5));
  commitAndRead();
  EXPECT_EQ(listOf("I8"), "list_Reading/AL3");

  // A document with another state and no list_id takes the item out of its list and clears the
  // account list it named.
  apply("item", "{'_id': 'I9', 'acct_id': 'A', 'state': 2, 'saved_at': 4}");
  commitAndRead();
  EXPECT_EQ(listOf("I9"), "/");
  EXPECT_EQ(reader_.fetchItem("I9")->listID(), "");
  EXPECT_EQ(countOf("list_Trips"), 0);
}

}  // namespace
