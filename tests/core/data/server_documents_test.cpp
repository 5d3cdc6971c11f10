// Pushed documents, snapshots with their change tokens and counts, draft batches and rule lists,
// applied through the data center to a real database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/memory_store.h"
#include "core/foundation/utility.h"
#include "core/model/model_fixtures.h"
#include "server_data_fixture.h"
#include "snapshot_sample.h"
#include "support/fake_counts_manager.h"

namespace {

using kestrun_test::Call;
using kestrun_test::Completion;
using kestrun_test::doc;
using kestrun_test::json;
using kestrun_test::Results;

// An e-mail of account "A" in conversation `item`, new to the device and not sent by the user.
std::string email(const std::string& id, const std::string& item) {
  return "{'_id': '" + id + "', 'acct_id': 'A', 'p_id': '" + item + "', 'created_at': 7, 'sent': false}";
}

class ServerDocumentsTest : public kestrun_test::ServerDataTest {
 protected:
  Results pushDocument(const std::string& text, const std::string& type) {
    json_t* document = doc(text);
    Results seen = complete([&](Completion done) {
      KestrunDataCenter::processDocument(document, type, nullptr, std::move(done));
    });
    json_decref(document);  // the queued task held its own reference
    return seen;
  }

  Results applySnapshot(const std::string& snapshot, const std::string& tokens = "null",
                        const std::string& account = "A") {
    Results first;
    Results second = complete([&](Completion done) {
      KestrunDataCenter::processDocumentSnapshot(
          json(snapshot), json(tokens), account, [&](Results& results) { first = results; }, std::move(done));
    });
    EXPECT_EQ(first, second);
    return first;
  }
};

TEST_F(ServerDocumentsTest, PushedDocumentsReportTheirIdAndNewMail) {
  EXPECT_EQ(pushDocument(email("E1", "I1"), "email"), (Results{"E1", "1", "1"}));
  EXPECT_TRUE(emailStored("E1"));
  // Not an object: nothing applied, the counts still come; the document listeners read no id.
  EXPECT_EQ(pushDocument("[1]", "email"), (Results{"0", "0"}));
  // Refused: an unknown type, and a document of an account this device is not signed in to.
  EXPECT_EQ(pushDocument(email("E2", "I1"), "calendar"), (Results{"0", "0"}));
  accounts_->account_authenticated = false;
  EXPECT_EQ(pushDocument(email("E3", "I1"), "email"), (Results{"0", "0"}));
  EXPECT_FALSE(emailStored("E3"));
}

// A value the model cannot mean is refused with the whole document: one log line names the
// document and the field, the stored conversation keeps its state and its saved time, and the
// corrected document is taken afterwards.
TEST_F(ServerDocumentsTest, DocumentsWithValuesOutOfRangeAreRefusedAndLogged) {
  store("item", {"{'_id': 'I1', 'acct_id': 'A', 'state': 2, 'saved_at': 10}"});
  const std::pair<std::string, std::string> cases[] = {
      {"\"state\"", "'state': -1"},
      {"\"state\"", "'state': 9223372036854775807"},
      {"\"state\"", "'state': '3'"},
      {"\"saved_at\"", "'saved_at': 9223372036854775807, 'state': 3"},
  };
  for (const auto& [field, bad] : cases) {
    SCOPED_TRACE(bad);
    testing::internal::CaptureStderr();
    const Results seen = pushDocument("{'_id': 'I1', 'acct_id': 'A', 'saved_at': 20, " + bad + "}", "item");
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(seen, (Results{"0", "0"}));
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    EXPECT_NE(logged.find("item document \"I1\""), std::string::npos) << logged;
    EXPECT_NE(logged.find(field), std::string::npos) << logged;
    std::shared_ptr<KSItem> item = storedItem("I1");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->state(), libkestrun::ItemState::Inbox);
    EXPECT_EQ(item->savedAt(), 10);
  }
  EXPECT_EQ(pushDocument("{'_id': 'I1', 'acct_id': 'A', 'saved_at': 30, 'state': 3}", "item"),
            (Results{"I1", "0", "0"}));
  EXPECT_EQ(storedItem("I1")->state(), libkestrun::ItemState::Archive);
}

TEST_F(ServerDocumentsTest, NullDocumentsAndRulesQueueNothing) {
  bool called = false;  // written on the core thread only
  const Completion mark = [&](Results&) { called = true; };
  kestrun_test::run_on(thread_, [&] {
    KestrunDataCenter::processDocument(nullptr, "email", mark, mark);
    KestrunDataCenter::processAutoSwipeGet(nullptr, mark, mark);
  });
  drain();
  EXPECT_FALSE(called);
}

// Items come before e-mails whatever the snapshot's key order, so each e-mail joins the item of
// the same snapshot; everything is written in one task: one commit, one pass of the live queries.
TEST_F(ServerDocumentsTest, SnapshotAppliesItemsBeforeEmailsInOneCommit) {
  auto recorder = kestrun_test::QueryRecorder::install();
  const Results counts =
      applySnapshot("{'email': [" + email("E1", "I1") + ", " + email("E2", "I1") +
                    ", 'not an object'], 'item': [{'_id': 'I1', 'acct_id': 'A', 'state': 2}]}");
  EXPECT_EQ(counts, (Results{"2", "1"}));
  ASSERT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(recorder->calls[0].changes.count("KSITEM"), 1u);
  EXPECT_EQ(recorder->calls[0].changes.count("KSEMAIL"), 1u);
  auto item = storedItem("I1");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->state(), libkestrun::ItemState::Inbox);
  EXPECT_EQ(item->threadCount(), 2);
}

// The task lets go of each document once it is applied, but only of its own copy: a snapshot its
// caller still holds is applied whole and stays whole, and one handed over entirely is applied the
// same.
TEST_F(ServerDocumentsTest, SnapshotIsAppliedWholeWhetherOrNotItsCallerKeepsIt) {
  for (const bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "kept by the caller" : "handed over");
    const std::string suffix = kept ? "k" : "h";
    const std::string text = "{'list': [{'_id': 'L" + suffix + "', 'acct_id': 'A'}], 'email': [" +
                             email("E1" + suffix, "I" + suffix) + ", " + email("E2" + suffix, "I" + suffix) +
                             "], 'item': [{'_id': 'I" + suffix + "', 'acct_id': 'A', 'state': 2}]}";
    const jsonette::Json snapshot = json(text);
    const Results counts = complete([&](Completion done) {
      KestrunDataCenter::processDocumentSnapshot(kept ? snapshot : json(text), json("null"), "A", nullptr,
                                                 std::move(done));
    });
    EXPECT_EQ(counts, (Results{"2", "1"}));
    EXPECT_EQ(snapshot, json(text));
    EXPECT_TRUE(emailStored("E1" + suffix));
    EXPECT_TRUE(emailStored("E2" + suffix));
    auto item = storedItem("I" + suffix);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->threadCount(), 2);
  }
}

// A snapshot writes each conversation's participants once, at its end; the rows it leaves are the
// rows the same e-mails leave pushed one by one, which write them after every e-mail. Conversation
// 1 gets its e-mails in two snapshots (the second folds into what the first stored), conversation 2
// repeats its sender, and conversation 3 is new in the second snapshot, its e-mails between those
// of the stored conversation 1.
TEST_F(ServerDocumentsTest, SnapshotLeavesTheRowsEmailByEmailWritingLeaves) {
  const struct {
    int conversation;
    int snapshot;
    const char* fields;
  } emails[] = {
      {1, 1,
       "'created_at': 100, 'from': {'address': 'bob@x.example', 'name': 'Bob'}, "
       "'to': [{'address': 'carol@x.example', 'name': 'Carol'}]"},
      {2, 1,
       "'created_at': 50, 'from': {'address': 'ann@x.example', 'name': 'Ann'}, "
       "'to': [{'address': 'bob@x.example', 'name': 'Bob'}]"},
      {1, 1,
       "'created_at': 300, 'from': {'address': 'dan@x.example', 'name': 'Dan'}, "
       "'cc': [{'address': 'erin@x.example', 'name': 'Erin'}], 'bcc': [{'address': 'bob@x.example'}]"},
      {2, 1,
       "'created_at': 60, 'from': {'address': 'ann@x.example', 'name': 'Ann'}, "
       "'to': [{'address': 'bob@x.example', 'name': 'Bob'}], 'cc': [{'address': 'ann@x.example'}]"},
      {2, 1,
       "'created_at': 40, 'from': {'address': 'ann@x.example', 'name': 'Ann'}, "
       "'to': [{'address': 'carol@x.example', 'name': 'Carol'}]"},
      {1, 2,
       "'created_at': 200, 'from': {'address': 'bob@x.example', 'name': 'Bob'}, "
       "'to': [{'address': 'dan@x.example', 'name': 'Dan'}, {'address': 'carol@x.example'}]"},
      {3, 2,
       "'created_at': 500, 'from': {'address': 'erin@x.example', 'name': 'Erin'}, "
       "'to': [{'address': 'bob@x.example', 'name': 'Bob'}]"},
      {1, 2,
       "'created_at': 400, 'from': {'address': 'carol@x.example', 'name': 'Carol'}, "
       "'to': [{'address': 'bob@x.example', 'name': 'Bob'}]"},
      {3, 2,
       "'created_at': 450, 'from': {'address': 'bob@x.example', 'name': 'Bob'}, "
       "'to': [{'address': 'erin@x.example', 'name': 'Erin'}], 'cc': [{'address': 'dan@x.example'}]"},
  };
  auto conversation = [](char path, int n) { return std::string(1, path) + std::to_string(n); };
  auto emailDocument = [&](char path, size_t index) {
    const auto& e = emails[index];
    return "{'_id': '" + conversation(path, e.conversation) + "-E" + std::to_string(index) +
           "', 'acct_id': 'A', 'p_id': '" + conversation(path, e.conversation) + "', " + e.fields + "}";
  };
  auto itemDocument = [&](char path, int n) {
    return "{'_id': '" + conversation(path, n) + "', 'acct_id': 'A', 'state': 2}";
  };

  for (int snapshot : {1, 2}) {
    std::string documents;
    for (size_t i = 0; i < std::size(emails); ++i) {
      if (emails[i].snapshot != snapshot) continue;
      documents += (documents.empty() ? "" : ", ") + emailDocument('S', i);
    }
    const std::string items =
        snapshot == 1 ? itemDocument('S', 1) + ", " + itemDocument('S', 2) : itemDocument('S', 3);
    applySnapshot("{'item': [" + items + "], 'email': [" + documents + "]}");
  }
  for (int n : {1, 2, 3}) pushDocument(itemDocument('P', n), "item");
  for (size_t i = 0; i < std::size(emails); ++i) pushDocument(emailDocument('P', i), "email");

  // Every column of a row but the ones that name it, as stored (null apart from empty text).
  auto row = [&](const std::string& sql) {
    std::vector<std::pair<std::string, std::optional<std::string>>> columns;
    inDatabase([&](DBContext& context) {
      CppSQLite3Query query = context.database().execQuery(sql.c_str());
      EXPECT_FALSE(query.eof()) << sql;
      if (query.eof()) return;
      for (int c = 0; c < query.numFields(); ++c) {
        const std::string name = query.fieldName(c);
        if (name == "ITEMID" || name == "EMAILID" || name == "PARENTITEMID") continue;
        const char* value = query.fieldValue(c);
        columns.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      }
    });
    return columns;
  };
  for (int n : {1, 2, 3}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(row("SELECT * FROM KSITEM WHERE ITEMID = '" + conversation('S', n) + "';"),
              row("SELECT * FROM KSITEM WHERE ITEMID = '" + conversation('P', n) + "';"));
  }
  for (size_t i = 0; i < std::size(emails); ++i) {
    SCOPED_TRACE(i);
    const std::string id = "-E" + std::to_string(i) + "';";
    const std::string n = std::to_string(emails[i].conversation);
    EXPECT_EQ(row("SELECT * FROM KSEMAIL WHERE EMAILID = 'S" + n + id),
              row("SELECT * FROM KSEMAIL WHERE EMAILID = 'P" + n + id));
  }
  // The repeated sender is named once, with the time of the e-mail that came last.
  auto item = storedItem("S2");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->threadSenders(),
            R"({"ann@x.example":{"short_display_name":"Ann","full_display_name":"Ann","name":"Ann",)"
            R"("is_original_participant":true,"is_current_user":false,"sent_at":40}})");
  EXPECT_EQ(item->threadReceivers(),
            R"({"bob@x.example":{"short_display_name":"Bob","full_display_name":"Bob","name":"Bob",)"
            R"("is_original_participant":true,"is_current_user":false},)"
            R"("ann@x.example":{"short_display_name":"ann@x.example","full_display_name":"ann@x.example",)"
            R"("name":"ann@x.example","is_original_participant":false,"is_current_user":false},)"
            R"("carol@x.example":{"short_display_name":"Carol","full_display_name":"Carol","name":"Carol",)"
            R"("is_original_participant":false,"is_current_user":false}})");
}

// A snapshot leaves cached only the objects someone holds: a held conversation is the very object
// a later fetch returns, with the snapshot's changes in it; an unheld one is let go and read again.
TEST_F(ServerDocumentsTest, SnapshotLetsGoOfTheObjectsNobodyHolds) {
  store("item", {"{'_id': 'I1', 'acct_id': 'A', 'state': 2}", "{'_id': 'I2', 'acct_id': 'A', 'state': 2}"});
  std::shared_ptr<KSItem> held;
  std::weak_ptr<KSItem> unheld;
  inDatabase([&](DBContext& context) {
    held = context.fetchItem("I1");
    unheld = context.fetchItem("I2");
  });
  ASSERT_TRUE(held);
  ASSERT_FALSE(unheld.expired());

  applySnapshot("{'item': [{'_id': 'I1', 'acct_id': 'A', 'state': 3}, {'_id': 'I2', 'acct_id': 'A', 'state': 3}, "
                "{'_id': 'I3', 'acct_id': 'A', 'state': 2}], 'email': [" +
                email("E1", "I3") + "]}");
  EXPECT_TRUE(unheld.expired());
  inDatabase([&](DBContext& context) {
    EXPECT_EQ(context.fetchItem("I1"), held);
    EXPECT_EQ(held->state(), libkestrun::ItemState::Archive);
    EXPECT_EQ(context.fetchItem("I2")->state(), libkestrun::ItemState::Archive);
    std::shared_ptr<KSItem> read = context.fetchItem("I3");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->threadCount(), 1);
  });
}

// A snapshot that fails part-way, after steps of it were saved into its transaction, leaves
// nothing of it: no row, no token, nothing for the live queries, and the cache holds what the file
// holds, for a conversation someone holds too. Once the store takes it, the same snapshot is
// stored whole, and the live queries hear of it once.
TEST_F(ServerDocumentsTest, ASnapshotThatFailsPartWayLeavesNothingOfIt) {
  const std::string account = snapshot_sample::kAccount;
  store("item", {"{'_id': 'I1', 'acct_id': '" + account + "', 'state': 2}"});
  std::shared_ptr<KSItem> held = storedItem("I1");
  ASSERT_TRUE(held);
  // The conversations' items alone fill a step, saved before the first e-mail is applied; the
  // last e-mail fails at the end, three more steps on.
  const int conversations = KestrunDataCenter::kSnapshotDocumentsPerSave;
  jsonette::Json::object docs = jsonette::Json::take_object_items(snapshot_sample::make_snapshot(conversations));
  jsonette::Json::array items = jsonette::Json::take_array_items(std::move(docs["item"]));
  items.insert(items.begin(), json("{'_id': 'I1', 'acct_id': '" + account + "', 'state': 3}"));
  docs["item"] = std::move(items);
  const jsonette::Json snapshot(std::move(docs));
  const std::string last = snapshot_sample::email_id(conversations * snapshot_sample::kEmailsPerItem - 1);
  inDatabase([&](DBContext& context) {
    context.database().execDML(("CREATE TEMP TRIGGER refuse_last BEFORE INSERT ON KSEMAIL WHEN NEW.EMAILID = '" +
                                last + "' BEGIN SELECT RAISE(ABORT, 'full'); END;")
                                   .c_str());
  });
  auto recorder = kestrun_test::QueryRecorder::install();
  auto apply = [&] {
    return complete([&](Completion done) {
      KestrunDataCenter::processDocumentSnapshot(snapshot, json("{'item': 5, 'email': 6, 'list': 7}"), account,
                                                 nullptr, std::move(done));
    });
  };
  auto rows = [&](const char* table) {
    int count = 0;
    inDatabase([&](DBContext& context) {
      count = context.database().execScalar((std::string("SELECT COUNT(*) FROM ") + table + ";").c_str());
    });
    return count;
  };

  EXPECT_EQ(apply(), Results{});
  EXPECT_TRUE(recorder->calls.empty());
  EXPECT_TRUE(changes_->calls().empty()) << "no token is stored";
  EXPECT_EQ(rows("KSITEM"), 1);
  EXPECT_EQ(rows("KSEMAIL"), 0);
  EXPECT_EQ(rows("KSCONTACT"), 0);
  EXPECT_EQ(storedItem(snapshot_sample::item_id(0)), nullptr);
  std::shared_ptr<KSItem> read = storedItem("I1");
  ASSERT_TRUE(read);
  EXPECT_NE(read, held) << "the held conversation has the rolled-back state";
  EXPECT_EQ(read->state(), libkestrun::ItemState::Inbox);

  inDatabase([](DBContext& context) { context.database().execDML("DROP TRIGGER refuse_last;"); });
  EXPECT_EQ(apply().size(), 2u);
  EXPECT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(changes_->calls(), (std::vector<Call>{{"setTokens", jsonette::Json::array{account, 5, 6, 7}}}));
  EXPECT_EQ(rows("KSITEM"), conversations + 1);
  EXPECT_EQ(rows("KSEMAIL"), conversations * snapshot_sample::kEmailsPerItem);
  EXPECT_EQ(storedItem("I1")->state(), libkestrun::ItemState::Archive);
}

TEST_F(ServerDocumentsTest, SnapshotHasObjects) {
  const struct {
    const char* snapshot;
    bool expected;
  } cases[] = {
      {"{'list': [], 'item': [], 'email': []}", false},
      {"{}", false},
      {"{'item': {'_id': 'I1'}}", false},
      {"{'list': [{}]}", true},
      {"{'item': [{}]}", true},
      {"{'email': [1]}", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KestrunDataCenter::snapshotHasObjects(json(c.snapshot)), c.expected) << c.snapshot;
}

TEST_F(ServerDocumentsTest, SnapshotStoresOnlyIntegerTokens) {
  const jsonette::Json none;
  const struct {
    const char* tokens;
    const char* account;
    std::vector<Call> expected;
  } cases[] = {
      {"{'item': 12, 'email': 0}", "A", {{"setTokens", jsonette::Json::array{"A", 12, none, none}}}},
      // Save times further ahead of this device's clock than a day are no tokens a server can
      // have given: stored, they would make it skip every later save.
      {"{'item': 9007199254740993, 'email': 5, 'list': 9223372036854775807}",
       "A",
       {{"setTokens", jsonette::Json::array{"A", none, 5, none}}}},
      // Not integers, or no token at all: the stored tokens stay.
      {"{'item': 12.0, 'email': -3, 'list': '4'}",
       "A",
       {{"setTokens", jsonette::Json::array{"A", none, none, none}}}},
      {"{'item': 18446744073709551615}", "A", {{"setTokens", jsonette::Json::array{"A", none, none, none}}}},
      {"null", "A", {}},
      {"{'item': 12}", "", {}},
  };
  for (const auto& c : cases) {
    changes_->CallLog::clear();
    applySnapshot("{}", c.tokens, c.account);
    EXPECT_EQ(changes_->calls(), c.expected) << c.tokens;
  }
}

// The forwarder's store keeps the token as a JSON integer, written as its digits; a token up to a
// day ahead of the clock is taken, one further ahead is not.
TEST_F(ServerDocumentsTest, TokensReachTheStoreExactly) {
  auto store = std::make_shared<libkestrun::MemoryStore>();
  auto tokens = std::make_shared<libkestrun::ChangesManager>(store);
  libkestrun::changes_manager_set_instance(tokens);
  const int64_t soon = libkestrun::Utility::now_ms() + 23 * 3600 * 1000 + 1;
  applySnapshot("{}", "{'item': " + std::to_string(soon) + "}");
  EXPECT_EQ(tokens->getTokens("A").items, static_cast<uint64_t>(soon));
  auto bytes = store->get("kestrun.changes.manager.items.tokens");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "{\"A\":" + std::to_string(soon) + "}");
  testing::internal::CaptureStderr();
  applySnapshot("{}", "{'item': " + std::to_string(soon + 2 * 3600 * 1000) + "}");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("ahead of this device's clock"), std::string::npos);
  EXPECT_EQ(tokens->getTokens("A").items, static_cast<uint64_t>(soon));
}

TEST_F(ServerDocumentsTest, CountsAfterSnapshotGoToTheCountsManager) {
  // Inbox items count once they hold e-mails.
  applySnapshot(
      "{'item': [{'_id': 'I1', 'acct_id': 'A', 'state': 2}, {'_id': 'I2', 'acct_id': 'A', 'state': 2}, "
      "{'_id': 'I3', 'acct_id': 'A', 'state': 3}, {'_id': 'I4', 'acct_id': 'A', 'state': 2}], "
      "'email': [" +
      email("E1", "I1") + ", " + email("E2", "I2") + ", " + email("E3", "I3") + "]}");
  auto counts = std::make_shared<kestrun_test::FakeCountsManager>();
  kestrun_test::run_on(thread_, [&] { KestrunDataCenter::synchronize_counts_after_snapshot("A", counts); });
  drain();
  EXPECT_EQ(counts->calls(),
            (std::vector<Call>{{"updateActiveCountIfExact", jsonette::Json::array{"A", 2}}}));
}

// A core shut down before the task ran has destroyed its counts manager: the task must not reach it
// (AddressSanitizer reports the use of the freed manager otherwise).
TEST_F(ServerDocumentsTest, CountsAfterSnapshotOutliveNoCountsManager) {
  applySnapshot("{'item': [{'_id': 'I1', 'acct_id': 'A', 'state': 2}], 'email': [" + email("E1", "I1") +
                "]}");
  auto counts = std::make_shared<kestrun_test::FakeCountsManager>();
  kestrun_test::run_on(thread_, [&] {
    KestrunDataCenter::synchronize_counts_after_snapshot("A", counts);
    counts.reset();  // before the low-priority task runs
  });
  drain();
}

TEST_F(ServerDocumentsTest, RulesReportTheEarliestLastAction) {
  const struct {
    const char* rules;
    Results expected;
  } cases[] = {
      {"[]", {"9223372036854775807"}},
      {"[1, 'rule']", {"9223372036854775807"}},
      {"{'rules': []}", {}},
      {"[{'_id': 'R1', 'user_id': 'U', 'last_action': 500}, 7, {'_id': 'R2', 'user_id': 'U', 'last_action': "
       "300},"
       " {'_id': 'R3', 'user_id': 'U', 'last_action': 900}]",
       {"300"}},
  };
  for (const auto& c : cases) {
    json_t* rules = doc(c.rules);
    Results seen =
        complete([&](Completion done) { KestrunDataCenter::processAutoSwipeGet(rules, nullptr, done); });
    json_decref(rules);
    EXPECT_EQ(seen, c.expected) << c.rules;
  }
}

// A removal and a change of one draft in one batch end as their order says, whether or not the
// draft was stored before.
TEST_F(ServerDocumentsTest, DraftBatchesApplyInVectorOrder) {
  auto draft = [](const std::string& id, uint32_t version) {
    libkestrun::internal::Draft d;
    d.set_draft_id(id);
    d.set_user_id("U");
    d.set_created_at(5);
    d.set_modified_at(5 + version);
    d.set_version(libkestrun::internal::VectorClock({{"D", version}}));
    d.set_subject("Draft " + id);
    d.set_from(libkestrun::internal::EmailName("Me", "me@home.example"));
    return d;
  };
  auto apply = [&](std::vector<libkestrun::DraftUpdate> updates) {
    patch::semaphore done;
    kestrun_test::run_on(
        thread_, [&] { KestrunDataCenter::processServerBatch(std::move(updates), [&] { done.notify(); }); });
    done.wait();
  };
  for (bool storedBefore : {false, true}) {
    for (bool removalLast : {false, true}) {
      const std::string id = std::string("D") + (storedBefore ? "s" : "n") + (removalLast ? "r" : "c");
      if (storedBefore) apply({libkestrun::DraftUpdate(draft(id, 1))});
      const libkestrun::DraftUpdate change(draft(id, 2));
      const auto removal = libkestrun::DraftUpdate::removal(id);
      apply(removalLast ? std::vector{change, removal} : std::vector{removal, change});
      std::optional<libkestrun::internal::Draft> stored;
      inDatabase([&](DBContext& context) { stored = context.fetchDraft(id); });
      EXPECT_EQ(stored.has_value(), !removalLast) << id;
      EXPECT_EQ(storedItem("draft_item_" + id) != nullptr, !removalLast) << id;
      if (stored) {
        EXPECT_EQ(stored->get_modified_at(), 7) << id;
      }
    }
  }

  // Removed here at {D:2}: the echo of the earlier save does not bring it back; the server's
  // removal document, at the removal's version, settles it.
  apply({libkestrun::DraftUpdate(draft("H", 1))});
  inDatabase([&](DBContext& context) {
    context.deleteDraft(draft("H", 2));
    context.removeDraft("H", false);
  });
  apply({libkestrun::DraftUpdate(draft("H", 1))});
  bool stored = true, recorded = false;
  inDatabase([&](DBContext& context) {
    stored = context.fetchDraft("H").has_value();
    recorded = context.fetchDraftRemoval("H").has_value();
  });
  EXPECT_FALSE(stored);
  EXPECT_TRUE(recorded);
  EXPECT_FALSE(storedItem("draft_item_H"));
  std::string error;
  apply({libkestrun::DraftUpdate::removal_of(
      jsonette::Json::parse(R"({"_id": "H", "removed": true, "version": {"D": 2}})", error))});
  inDatabase([&](DBContext& context) { recorded = context.fetchDraftRemoval("H").has_value(); });
  EXPECT_FALSE(recorded);
}

}  // namespace
