/*
 * Checks how drafts are stored, versioned and removed, and how the conversation items around them
 * follow. Tests write through data_, call commit() to finish a unit of work and learn which rows
 * changed, and read back through data_ or the separate reader_. Versions are vector clocks: one
 * covers another if none of its counters is lower, and two are concurrent if each is ahead
 * somewhere. The later tests build on a record of removals made on this device, which keeps a late
 * server copy from bringing a removed draft back.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/db_context.h"
#include "core/model/ks_convo_item.h"
#include "core/model/ks_email.h"
#include "core/model/ks_item.h"
#include "mail_fixture.h"

namespace kestrun_test {
namespace {

using libkestrun::internal::Draft;
using libkestrun::internal::VectorClock;

class DraftsTest : public MailTest {
 protected:
  // Keeps the order of the rows, so comparisons check the sorting as well as the content.
  static std::vector<std::string> rowIds(const std::vector<KSConvoItem>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.convoItemId());
    return out;
  }
  // Resets the reading context first, so that the item comes from the committed table and not from
  // an object the reader still holds. The result is null when there is no such item.
  std::shared_ptr<KSItem> storedItem(const std::string& id) {
    reader_.reset();
    return KSItem::fetch(id, &reader_);
  }
};

TEST_F(DraftsTest, ConversationRowsOrderByTimeThenId) {
  storeItem("I", 1);
  // The times are 50, 100 and 100. The e-mail and the draft at 100 are tied, so their ids decide,
  // and "1-draft" comes before "2-mail".
  storeEmail("2-mail", "I", [](auto& row) { row.set_CREATEDAT(100); });
  storeEmail("0-early", "I", [](auto& row) { row.set_CREATEDAT(50); });
  data_.updateOrInsertDraft(draft("1-draft", std::string("I"), 100));
  // This draft belongs to another conversation and must not show up among the rows of I.
  data_.updateOrInsertDraft(draft("other", std::string("J"), 10));
  EXPECT_EQ(rowIds(*data_.convoItemsForItem("I")),
            (std::vector<std::string>{"0-early", "1-draft", "2-mail"}));
  EXPECT_EQ(data_.draftsForItem("I")->size(), 1u);
  EXPECT_EQ(rowIds(*data_.convoItemsForDraft("other")), std::vector<std::string>{"other"});
  // An unknown draft gives an empty list and not a null pointer.
  EXPECT_TRUE(data_.convoItemsForDraft("missing")->empty());
}

TEST_F(DraftsTest, ARowOfTheOtherKindThrows) {
  auto message = std::make_shared<KSEmail>(&memory_);
  message->set_EMAILID("E");
  message->set_SUBJECT("before");
  // The row is built while the subject is still "before", which the snapshot check at the end
  // relies on.
  const KSConvoItem mailRow(message);
  const KSConvoItem draftRow(draft("D", std::nullopt, 1));
  struct Case {
    const char* message;
    std::function<void()> call;
  };
  // Each accessor fits one kind of row. Asking the other kind throws with a message that names the
  // accessor.
  const Case cases[] = {
      {"Invalid type for object, get_draft", [&] { mailRow.get_draft(); }},
      {"Invalid type for object, get_email", [&] { draftRow.get_email(); }},
      {"Invalid type for object, get_shared_email", [&] { draftRow.get_shared_email(); }},
  };
  for (const Case& c : cases) {
    // Catching by hand allows the message to be compared, and ADD_FAILURE reports a missing throw
    // without skipping the remaining cases.
    try {
      c.call();
      ADD_FAILURE() << "no throw: " << c.message;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  // The e-mail row keeps its snapshot; a copy shares the live e-mail.
  message->set_SUBJECT("after");
  const KSConvoItem copy = mailRow;
  EXPECT_EQ(copy.subject(), "before");
  EXPECT_EQ(copy.get_shared_email(), message);
  EXPECT_EQ(draftRow.subject(), "Draft D");
}

// A local save needs a strictly newer version than the stored one. A server copy is also taken at
// the same or a concurrent version. An older one is refused on both paths.
TEST_F(DraftsTest, SavesDecideByVersion) {
  struct Case {
    const char* name;
    VectorClock::Entries stored;
    VectorClock::Entries given;
    bool local;
    bool server;
  };
  // The concurrent case sets {D:2} against {E:1}: the stored version is ahead in D and the given
  // one in E, so neither covers the other.
  const Case cases[] = {
      {"same version", {{"D", 2}}, {{"D", 2}}, false, true},
      {"newer", {{"D", 2}}, {{"D", 3}}, true, true},
      {"older", {{"D", 2}}, {{"D", 1}}, false, false},
      {"concurrent", {{"D", 2}}, {{"E", 1}}, false, true},
      {"nothing stored", {}, {{"D", 1}}, true, true},
  };
  for (const Case& c : cases) {
    for (bool server : {false, true}) {
      // Takes out the row left by the previous round, which could otherwise refuse the stored
      // version being set up here.
      data_.removeDraftRow(draft("X", std::nullopt, 1));
      if (!c.stored.empty()) {
        ASSERT_TRUE(data_.updateOrInsertDraft(draft("X", std::nullopt, 1, c.stored)));
      }
      Draft given = draft("X", std::nullopt, 2, c.given);
      given.set_subject("given");
      const bool written = server ? data_.save_from_server(given) : data_.save(given);
      EXPECT_EQ(written, server ? c.server : c.local) << c.name << (server ? " (server)" : " (local)");
      // The subject shows whose copy is in the table, so the returned flag is checked against what
      // was really written.
      EXPECT_EQ(data_.fetchDraft("X")->get_subject() == "given", written) << c.name;
    }
  }
}

TEST_F(DraftsTest, DraftCommitsRecordTheVersionRulesVerdict) {
  data_.updateOrInsertDraft(draft("X", std::nullopt, 1, {{"D", 2}}));
  data_.updateDraft(draft("X", std::nullopt, 1, {{"D", 1}}));
  auto changes = commit();
  EXPECT_EQ(changes["Draft"][libkestrun::ConsumerChangeType::Update], std::unordered_set<std::string>{"X"});
  // X is already stored at this point, yet the commit is expected to list it under Insert.
  data_.insertDraft(draft("X", std::nullopt, 1, {{"D", 3}}));
  changes = commit();
  EXPECT_EQ(changes["Draft"][libkestrun::ConsumerChangeType::Insert], std::unordered_set<std::string>{"X"});
  EXPECT_TRUE(data_.removeDraftsForUser("U"));
  EXPECT_FALSE(data_.draftExists("missing"));

  // A server batch that writes a stored draft and then removes it, in one commit: the live queries
  // hear of both, so that a conversation showing the draft lets go of it.
  data_.insertDraft(draft("Y", std::nullopt, 1, {{"D", 1}}));
  // Puts Y in the table first, so the batch below deals with a draft that is already stored.
  commit();
  data_.applyServerDraft(draft("Y", std::nullopt, 2, {{"D", 2}}));
  data_.applyServerDraftRemoval("Y", std::nullopt);
  changes = commit();
  EXPECT_FALSE(reader_.draftExists("Y"));
  EXPECT_EQ(changes["Draft"][libkestrun::ConsumerChangeType::Delete], std::unordered_set<std::string>{"Y"});
}

// A draft without a conversation gets an item whose id is "draft_item_" plus the draft id.
// Updating that item again must find the existing one, whether it is still pending or already
// committed.
TEST_F(DraftsTest, ANewMessageDraftGetsOneItemOfItsOwn) {
  const Draft d = draft("N", std::nullopt, 500);
  data_.insertDraft(d);
  data_.updateItemForDraft(d);
  data_.updateItemForDraft(d);  // found through the cache
  commit();
  data_.updateItemForDraft(d);  // found through the table
  commit();
  auto item = storedItem("draft_item_N");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->accountID(), "A");
  EXPECT_EQ(item->subject(), "Draft N");
  // Both times of the item come from the draft's time of 500.
  EXPECT_EQ(item->threadTimestamp(), 500);
  EXPECT_EQ(item->modifiedAt(), 500);
  EXPECT_EQ(item->threadCount(), 1);
  EXPECT_EQ(item->threadPreview(), "draft text N");
  // Counts the rows in the table itself, which would reveal a second item under another id.
  EXPECT_EQ(reader_.database().execScalar("SELECT COUNT(*) FROM KSITEM;"), 1);
}

TEST_F(DraftsTest, NoItemWithoutAnAccountOrAStoredConversation) {
  // With no account for the address, neither the new message N nor the reply R, whose conversation
  // is not stored, leads to an item.
  accounts_->primary_account_id_for_address.reset();
  data_.updateItemForDraft(draft("N", std::nullopt, 1));
  data_.updateItemForDraft(draft("R", std::string("missing"), 1));
  // An account that is not authenticated here refuses the item's document: no item either.
  accounts_->primary_account_id_for_address = std::string("A");
  accounts_->account_authenticated = false;
  data_.updateItemForDraft(draft("M", std::nullopt, 1));
  commit();
  // Checked once for all three attempts, since they share one commit.
  EXPECT_EQ(reader_.database().execScalar("SELECT COUNT(*) FROM KSITEM;"), 0);
}

// The conversation was there before the draft, so removing the draft clears the threadHasDrafts
// flag and leaves the item in place.
TEST_F(DraftsTest, RemovingAReplyDraftKeepsItsConversation) {
  storeItem("I", 1);
  const Draft d = draft("R", std::string("I"), 5);
  data_.updateOrInsertDraft(d);
  data_.updateItemForDraft(d);
  commit();
  EXPECT_TRUE(storedItem("I")->threadHasDrafts());
  data_.removeDraft("R", false);
  commit();
  auto item = storedItem("I");
  ASSERT_TRUE(item);
  EXPECT_FALSE(item->threadHasDrafts());
  EXPECT_FALSE(data_.fetchDraft("R"));
}

// The item exists for the sake of the draft and goes with it. The second round never stores the
// draft row, so the removal has to find the item from the draft id alone.
TEST_F(DraftsTest, RemovingANewMessageDraftPurgesItsItem) {
  for (bool stored : {true, false}) {
    const Draft d = draft("N", std::nullopt, 5);
    if (stored) data_.updateOrInsertDraft(d);
    data_.updateItemForDraft(d);
    commit();
    ASSERT_TRUE(storedItem("draft_item_N")) << stored;
    data_.removeDraft("N", false);
    auto changes = commit();
    EXPECT_FALSE(storedItem("draft_item_N")) << stored;
    EXPECT_FALSE(data_.fetchDraft("N")) << stored;
    // The commit must also list the item as deleted, so that queries over conversations can drop
    // it.
    EXPECT_EQ(changes["KSITEM"][libkestrun::ConsumerChangeType::Delete],
              std::unordered_set<std::string>{"draft_item_N"});
  }
}

TEST_F(DraftsTest, PurgeRefilesDraftsAsNewMessages) {
  storeItem("I", 1);
  storeEmail("E", "I");
  const Draft reply = draft("R", std::string("I"), 5, {{"D", 1}});
  data_.updateOrInsertDraft(reply);
  // With false as the last argument, purging deletes the conversation and its e-mails but turns
  // its drafts into new messages. The next test passes true.
  KSItem::purge(KSItem::fetch("I", &data_), &data_, false);
  commit();

  EXPECT_FALSE(storedItem("I"));
  EXPECT_FALSE(reader_.emailExists("E"));
  auto refiled = data_.fetchDraft("R");
  ASSERT_TRUE(refiled);
  EXPECT_FALSE(refiled->get_item_id());
  EXPECT_EQ(refiled->get_type(), libkestrun::EmailSendType::NewMessage);
  // Refiling counts as an edit and raises the version from {D:1} to {D:2}, so the refiled draft is
  // newer than copies still tied to the old conversation.
  EXPECT_EQ(refiled->get_version(), VectorClock({{"D", 2}}));
  auto own = storedItem("draft_item_R");
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->threadHasDrafts());
  auto calls = server_->calls();
  // One command goes to the server for the whole purge, and the attachments are called once.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "send_command");
  EXPECT_EQ(calls[0].args[0].string_value(), "USER_ITEM_SAVE");
  EXPECT_EQ(attachments_->calls().size(), 1u);
}

TEST_F(DraftsTest, PurgeKeepingDraftsLeavesThemAlone) {
  storeItem("I", 1);
  data_.updateOrInsertDraft(draft("R", std::string("I"), 5));
  KSItem::purge(KSItem::fetch("I", &data_), &data_, true);
  commit();
  EXPECT_FALSE(storedItem("I"));
  // The draft keeps pointing at a conversation that no longer exists, and the server is not told
  // anything.
  EXPECT_EQ(data_.fetchDraft("R")->get_item_id(), std::optional<std::string>("I"));
  EXPECT_TRUE(server_->calls().empty());
}

TEST_F(DraftsTest, TheFirstLoadFoldsInStoredEmailsAndDrafts) {
  // The item starts out claiming to have no e-mails, although two are stored, so the folding has
  // to take its figures from the stored rows.
  storeItem("I", 1, [](auto& row) { row.set_THREADHASEMAILS(false); });
  storeEmail("E1", "I", [](auto& row) {
    row.set_CREATEDAT(10);
    row.set_PREVIEW("first");
  });
  storeEmail("E2", "I", [](auto& row) {
    row.set_CREATEDAT(20);
    row.set_PREVIEW("second");
    row.set_READ(true);
  });
  data_.updateOrInsertDraft(draft("R", std::string("I"), 5));
  auto item = KSItem::fetch("I", &data_);
  item->foldInEmailsOnce();
  item->foldInDraftsOnce();
  item->setLoadedOnce(true);
  // Once the item is marked as loaded, folding again must add nothing; the count below would
  // otherwise go beyond 3.
  item->foldInEmailsOnce();
  item->foldInDraftsOnce();
  commit();
  auto stored = storedItem("I");
  // Two e-mails and one draft make 3. E1 alone is unread, and the preview comes from E2, the later
  // of the two e-mails.
  EXPECT_EQ(stored->threadCount(), 3);
  EXPECT_EQ(stored->threadUnreadCount(), 1);
  EXPECT_EQ(stored->threadPreview(), "second");
  EXPECT_TRUE(stored->threadHasDrafts());
}

}  // namespace
}  // namespace kestrun_test

namespace kestrun_test {
namespace {

// An item holds its e-mails and each e-mail can reach its parent item. If both directions owned
// the other, neither would be freed, so the test watches them through weak pointers.
TEST_F(DraftsTest, AConversationAndItsEmailsAreFreedOnceTheContextLetsGo) {
  storeItem("I", 1);
  storeEmail("E", "I");
  std::weak_ptr<KSItem> item;
  std::weak_ptr<KSEmail> email;
  {
    // The inner block ends the test's own ownership. After it the context alone may keep the
    // objects alive, until the reset below.
    auto fetched = KSItem::fetch("I", &data_);
    fetched->foldInEmailsOnce();
    ASSERT_EQ(fetched->emails()->size(), 1u);
    email = fetched->emails()->front();
    ASSERT_EQ(email.lock()->parentItem(), fetched);
    item = fetched;
  }
  data_.reset();
  EXPECT_TRUE(item.expired());
  EXPECT_TRUE(email.expired());
}

// Drafts removed on this device against the server's copies and removals of them.
class RemovedDraftsTest : public DraftsTest {
 protected:
  // Stores a new-message draft at {D:1} with its conversation, then removes it here at {D:2}, as
  // the writer does: the removed version, then the stored one, in one unit of work.
  void storeAndRemove(const std::string& id) {
    const Draft stored = draft(id, std::nullopt, 100);
    data_.updateOrInsertDraft(stored);
    data_.updateItemForDraft(stored);
    commit();
    // {D:2} is the version to be recorded for the removal, while the stored row is still at {D:1}.
    // removeDraft then takes out the row and its conversation item.
    data_.deleteDraft(draft(id, std::nullopt, 100, {{"D", 2}}));
    data_.removeDraft(id, false);
    EXPECT_FALSE(data_.fetchDraftRemoval(id)) << "recorded by the commit, not before";
    commit();
  }
  std::optional<VectorClock::Entries> recorded(const std::string& id) {
    // An empty optional means no record, which differs from a record with an empty version.
    auto removal = data_.fetchDraftRemoval(id);
    if (!removal) return std::nullopt;
    return removal->get_version().entries();
  }
  // Applies a server copy of `id` at `version` and commits; whether it was admitted.
  bool applyCopy(const std::string& id, VectorClock::Entries version, long long modifiedAt = 900) {
    Draft copy = draft(id, std::nullopt, modifiedAt, std::move(version));
    copy.set_subject("server copy");
    const bool admitted = data_.applyServerDraft(copy);
    // Commits after a refused copy too, so that anything queued by mistake would reach the tables
    // and be noticed.
    commit();
    return admitted;
  }
};

TEST_F(RemovedDraftsTest, AServerCopyOlderThanTheRemovalIsDropped) {
  const struct {
    const char* name;
    VectorClock::Entries copy;
    bool admitted;
  } cases[] = {
      {"older (the echo of an earlier save)", {{"D", 1}}, false},
      {"the removal's own version", {{"D", 2}}, true},
      {"concurrent (edited on another device)", {{"D", 1}, {"E", 1}}, true},
      {"newer", {{"D", 3}}, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new id per case keeps the record of one case from affecting the next.
    const std::string id = "X" + std::to_string(++n);
    storeAndRemove(id);
    EXPECT_FALSE(data_.fetchDraft(id));
    EXPECT_FALSE(storedItem("draft_item_" + id));
    // The record holds the version given to deleteDraft, not the {D:1} of the stored row.
    EXPECT_EQ(recorded(id), (VectorClock::Entries{{"D", 2}}));
    EXPECT_EQ(applyCopy(id, c.copy), c.admitted);
    EXPECT_EQ(data_.fetchDraft(id).has_value(), c.admitted);
    EXPECT_EQ(storedItem("draft_item_" + id) != nullptr, c.admitted) << "the conversation follows the draft";
    EXPECT_EQ(recorded(id).has_value(), !c.admitted) << "an admitted copy clears the record";
  }
}

TEST_F(RemovedDraftsTest, AServerRemovalClearsTheRecordItCovers) {
  const struct {
    const char* name;
    std::optional<VectorClock::Entries> removal;
    bool cleared;
  } cases[] = {
      {"no version", std::nullopt, true},
      {"older", VectorClock::Entries{{"D", 1}}, false},
      {"the same", VectorClock::Entries{{"D", 2}}, true},
      {"newer", VectorClock::Entries{{"D", 2}, {"E", 1}}, true},
      {"concurrent", VectorClock::Entries{{"E", 1}}, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "R" + std::to_string(++n);
    storeAndRemove(id);
    std::optional<VectorClock> version;
    if (c.removal) version = VectorClock(*c.removal);
    data_.applyServerDraftRemoval(id, version);
    commit();
    EXPECT_EQ(recorded(id).has_value(), !c.cleared);
    EXPECT_FALSE(data_.fetchDraft(id));
    // Shows what the record is for: once it is cleared, even the old {D:1} copy is admitted again,
    // and while it stands that copy is refused.
    EXPECT_EQ(applyCopy(id, {{"D", 1}}), c.cleared) << "a stale copy after the removal";
  }
}

// A removal the server reports was made elsewhere: it removes the live draft and records nothing,
// so a later copy of the draft applies.
TEST_F(RemovedDraftsTest, AServerRemovalOfALiveDraftRecordsNothing) {
  data_.updateOrInsertDraft(draft("L", std::nullopt, 100, {{"D", 1}}));
  commit();
  // {E:1} is concurrent with the live draft's {D:1} and not newer, yet the draft is removed.
  data_.applyServerDraftRemoval("L", VectorClock({{"E", 1}}));
  commit();
  EXPECT_FALSE(data_.fetchDraft("L"));
  EXPECT_FALSE(recorded("L"));
}

// A removal made from an older copy than a concurrent edit stored since: the writer removes at a
// version covering both, and the stored copy's removal queued after it keeps that record, which
// the removal's echo then clears.
TEST_F(RemovedDraftsTest, ARemovalCoveringAConcurrentEditKeepsItsOwnRecord) {
  data_.updateOrInsertDraft(draft("C", std::nullopt, 100, {{"D", 1}, {"E", 1}}));
  commit();
  // The removal takes the stored {D:1, E:1} and raises D by one, so it covers the concurrent edit
  // in E as well as the earlier local version.
  data_.deleteDraft(draft("C", std::nullopt, 100, {{"D", 2}, {"E", 1}}));
  data_.removeDraft("C", false);
  commit();
  EXPECT_EQ(recorded("C"), (VectorClock::Entries{{"D", 2}, {"E", 1}}));
  data_.applyServerDraftRemoval("C", VectorClock({{"D", 2}, {"E", 1}}));
  commit();
  EXPECT_FALSE(recorded("C"));
}

// The record outlives the drafts of its user (the "inactive too long" reset, a link to another
// user) and goes only with the full reset.
TEST_F(RemovedDraftsTest, RecordsOutliveDraftsUntilTheFullReset) {
  storeAndRemove("K");
  data_.updateOrInsertDraft(draft("other", std::nullopt, 100));
  EXPECT_TRUE(data_.removeDraftsForUser("U"));
  EXPECT_TRUE(recorded("K"));
  // Removing the user's drafts has left the record in force, so the stale copy is still refused.
  EXPECT_FALSE(applyCopy("K", {{"D", 1}}));
  // Takes effect at once, as the next line finds no record without a commit in between. The same
  // stale copy is then admitted.
  data_.forgetDraftRemovals();
  EXPECT_FALSE(recorded("K"));
  EXPECT_TRUE(applyCopy("K", {{"D", 1}}));
}

// A stale echo of a live draft, stored or queued in this unit of work, leaves the draft and its
// conversation row (preview, cached draft, subject, times) as they are.
TEST_F(RemovedDraftsTest, AStaleCopyOfALiveDraftLeavesItsConversationAlone) {
  for (bool queued : {false, true}) {
    SCOPED_TRACE(queued ? "queued" : "stored");
    const std::string id = queued ? "Q" : "S";
    const Draft live = draft(id, std::nullopt, 500, {{"D", 3}});
    // insertDraft leaves the draft pending in the unit of work, while updateOrInsertDraft writes
    // it to the table. The refusal below must work against either.
    if (queued) {
      data_.insertDraft(live);
    } else {
      data_.updateOrInsertDraft(live);
    }
    data_.updateItemForDraft(live);
    // The copy has a later time, 900 against 500, but a lower version. The version decides, so the
    // later time must not win.
    Draft stale = draft(id, std::nullopt, 900, {{"D", 2}});
    stale.set_subject("stale subject");
    stale.set_plain_content("stale text");
    EXPECT_FALSE(data_.applyServerDraft(stale));
    // The commit comes after the stale copy, so in the queued round that copy met a draft that was
    // not yet in the table.
    commit();
    EXPECT_EQ(data_.fetchDraft(id)->get_version(), VectorClock({{"D", 3}}));
    auto item = storedItem("draft_item_" + id);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->subject(), "Draft " + id);
    EXPECT_EQ(item->threadPreview(), "draft text " + id);
    EXPECT_EQ(item->modifiedAt(), 500);
    EXPECT_EQ(item->threadTimestamp(), 500);
  }
}

}  // namespace
}  // namespace kestrun_test
