// Cloud search: streamed e-mail and conversation results, the final answer (with "error" only
// when the search failed), folders, and fetching a found conversation.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "server_fixture.h"

namespace sync_server_test {
namespace {

using Params = Json::object;

// Both sides of a subject comparison are lowered, so that "KITCHEN Renovation" can be checked
// against "kitchen renovation".
std::string lower(std::string text) {
  // std::tolower is undefined for negative values, which the bytes of UTF-8 text can be where char
  // is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Each test gets a server of its own and a signed-in device holding one sample account, whose
// snapshot is the reference that the search answers are checked against.
class SearchTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // The limit has to be settled by now, so a derived fixture changes max_reply_ in its
    // constructor, which runs before SetUp.
    start(max_reply_);
    client_ = signed_in(&state_);
    ASSERT_TRUE(add_account(*client_, "maya.lind@example.com", "sample-com-password").is_object());
    // Expected counts are taken from this snapshot, so they are complete only when the reply limit
    // leaves room for the whole mailbox.
    snapshot_ = snapshot(*client_, "acct-example-com");
  }

  // Sends a query and returns every message that answers it, the final answer last.
  std::vector<Json> search(const std::string& search_id, const std::string& query,
                           const std::string& folder = "", const std::string& account = "acct-example-com") {
    Params params{{"account_id", account},
                  {"search_id", search_id},
                  {"query", query},
                  {"client_metadata", Params{{"num_accounts", 1}, {"network_state", 1}}}};
    if (!folder.empty()) params["folder"] = folder;
    client_->send(Json(Params{{"method", "SEARCH_QUERY"}, {"params", params}, {"id", "q-" + search_id}}));
    // The final answer, be it a result or an error, carries the request's id; once it is here, the
    // batches sent before it are recorded too.
    client_->wait_for([&](const Json& m) { return m["id"] == Json("q-" + search_id); });
    std::vector<Json> answers;
    // The client keeps every message it has received, so answers to earlier searches are still in
    // the list. A search id used twice in a test would mix the two.
    for (const Json& m : client_->messages()) {
      if (m["type"] != Json("SEARCH_QUERY")) continue;
      // The search id sits in the params of a streamed batch, in the result of a final answer, or
      // in the error of a failed one.
      const Json& about = m["params"].is_object()   ? m["params"]
                          : m["result"].is_object() ? m["result"]
                                                    : m["error"];
      if (about["search_id"] == Json(search_id)) answers.push_back(m);
    }
    return answers;
  }

  // An id that the snapshot does not hold gives a null Json.
  Json item_of(const std::string& id) {
    for (const Json& item : snapshot_["docs"]["item"].array_items())
      if (item["_id"] == Json(id)) return item;
    return Json();
  }

  // 48 MiB, against the 4 MiB that start() takes by default.
  size_t max_reply_ = 48u << 20;
  Json state_;
  Json snapshot_;
  std::unique_ptr<SyncClient> client_;
};

// A server whose replies hold about two sample e-mails.
class SmallReplySearchTest : public SearchTest {
 protected:
  SmallReplySearchTest() { max_reply_ = kLimit; }
  static constexpr size_t kLimit = 4000;
  // What a message adds around its documents: envelope, ids, names.
  static constexpr size_t kEnvelope = 400;
};

TEST_F(SearchTest, ResultsStreamThenTheFinalAnswerWithoutAnError) {
  size_t expected = 0;
  for (const Json& email : snapshot_["docs"]["email"].array_items())
    expected += lower(email["subject"].string_value()).find("kitchen renovation") != std::string::npos;
  ASSERT_GT(expected, 0u);

  std::vector<Json> answers = search("s1", "KITCHEN Renovation");
  // The least that a successful search sends: a batch of e-mails, the conversations and the final
  // answer.
  ASSERT_GE(answers.size(), 3u);
  const Json& last = answers.back();
  EXPECT_EQ(last["result"]["email_count"], Json(static_cast<int>(expected)));
  EXPECT_EQ(last["result"]["account_id"], Json("acct-example-com"));
  // Looks for the key itself, so an "error" that is present but null fails as well.
  EXPECT_EQ(last.object_items().count("error"), 0u) << last.dump();

  size_t emails = 0;
  std::set<std::string> parents;
  // Leaves out the final answer, which was checked above.
  for (size_t i = 0; i + 1 < answers.size(); ++i) {
    const Json& m = answers[i];
    if (m["method"] == Json("SEARCH_RESULT_EMAIL")) {
      for (const Json& email : m["params"]["emails"].array_items()) {
        ++emails;
        EXPECT_NE(lower(email["subject"].string_value()).find("kitchen renovation"), std::string::npos);
        parents.insert(email["p_id"].string_value());
      }
    } else {
      EXPECT_EQ(m["method"], Json("SEARCH_RESULT_ITEM"));
      // With four answers, 0 and 1 hold e-mails, 2 has to be the conversations and 3 is the final
      // answer. By then `parents` has the conversation of every e-mail streamed, so the two counts
      // can be compared.
      EXPECT_EQ(i, answers.size() - 2) << "conversations follow their e-mails";
      EXPECT_EQ(m["params"]["threads"].array_items().size(), parents.size());
    }
  }
  EXPECT_EQ(emails, expected);

  // The same search in the inbox finds only what is there.
  std::vector<Json> inbox = search("s2", "kitchen renovation", "INBOX");
  for (const Json& m : inbox) {
    for (const Json& email : m["params"]["emails"].array_items())
      EXPECT_EQ(item_of(email["p_id"].string_value())["state"], Json(2));
  }
  EXPECT_LE(inbox.back()["result"]["email_count"].int_value(), static_cast<int>(expected));

  // A conversation found this way comes whole with its e-mails.
  const std::string thread = *parents.begin();
  Json fetched = client_->request(
      "SEARCH_FETCH", Params{{"account_id", "acct-example-com"}, {"search_id", "s1"}, {"thr_id", thread}});
  EXPECT_EQ(fetched["result"]["thread"]["_id"], Json(thread));
  EXPECT_EQ(fetched["result"]["search_id"], Json("s1"));
  for (const Json& email : fetched["result"]["emails"].array_items()) EXPECT_EQ(email["p_id"], Json(thread));
  EXPECT_FALSE(fetched["result"]["emails"].array_items().empty());
}

// A failed search streams nothing: its one answer is the error, which repeats the search id so
// that the client can tell which search it ends.
TEST_F(SearchTest, FailedSearchesAnswerWithAnErrorNamingTheSearch) {
  struct Case {
    const char* name;
    std::string query;
    std::string account;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"empty query", "   ", "acct-example-com", "P1"},
      {"account of another device", "hello", "acct-example-net", "O1"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh id for each case (f1, f2), as search() would otherwise return the previous case's
    // answer along with the new one.
    const std::string id = "f" + std::to_string(++n);
    std::vector<Json> answers = search(id, c.query, "", c.account);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["error"]["code"], Json(c.code));
    EXPECT_EQ(answers[0]["error"]["search_id"], Json(id));
  }
  // No search "f9" was sent: the error takes the id from the fetch itself.
  Json missing = client_->request(
      "SEARCH_FETCH", Params{{"account_id", "acct-example-com"}, {"search_id", "f9"}, {"thr_id", "none"}});
  EXPECT_EQ(missing["error"]["code"], Json("O2"));
  EXPECT_EQ(missing["error"]["search_id"], Json("f9"));
}

TEST_F(SmallReplySearchTest, ResultBatchesAndFetchesStayWithinTheReplyLimit) {
  std::vector<Json> answers = search("s1", "the");
  ASSERT_GE(answers.size(), 2u);
  const int expected = answers.back()["result"]["email_count"].int_value();
  // With room for about two e-mails in a reply, more than three matches have to be spread over
  // several batches.
  ASSERT_GT(expected, 3);
  std::set<std::string> emails;
  std::set<std::string> threads;
  for (size_t i = 0; i + 1 < answers.size(); ++i) {
    const Json& params = answers[i]["params"];
    const size_t held = params["emails"].array_items().size() + params["threads"].array_items().size();
    // A single document cannot be split, so only messages with two or more are held to 4000 + 400
    // = 4400 bytes.
    if (held > 1) {
      EXPECT_LT(answers[i].dump().size(), kLimit + kEnvelope) << "only a lone document is larger";
    }
    for (const Json& email : params["emails"].array_items()) emails.insert(email["_id"].string_value());
    for (const Json& item : params["threads"].array_items()) threads.insert(item["_id"].string_value());
  }
  // The sets hold distinct ids, so a match lost between two batches shows as a smaller count.
  EXPECT_EQ(emails.size(), static_cast<size_t>(expected));
  EXPECT_EQ(threads.size(), static_cast<size_t>(answers.back()["result"]["thread_count"].int_value()));

  // The longest conversation: what does not fit the fetch's reply follows it as documents.
  // The snapshot's own reply was cut short too: the mailbox is the reply and the documents after it,
  // all in once the initial sync notices that follow them are.
  client_->wait_for_notification("INITIAL_SYNC_DONE",
                                 [](const Json& p) { return p["location"] == Json("ARCHIVE"); });
  // Maps a conversation's id to the ids of its e-mails; sets, so that one seen both in the reply
  // and as a document counts once.
  std::map<std::string, std::set<std::string>> by_thread;
  // Its size marks where the fetch's messages begin, as the client only appends to its list. Taken
  // after the wait above, so that documents of the initial sync are not mistaken for the fetch's.
  std::vector<Json> before = client_->messages();
  for (const Json& m : before)
    if (m["method"] == Json("DOCUMENT") && m["params"]["doc_type"] == Json("email"))
      by_thread[m["params"]["doc"]["p_id"].string_value()].insert(m["params"]["doc"]["_id"].string_value());
  for (const Json& email : snapshot_["docs"]["email"].array_items())
    by_thread[email["p_id"].string_value()].insert(email["_id"].string_value());
  auto longest = std::max_element(by_thread.begin(), by_thread.end(), [](const auto& a, const auto& b) {
    return a.second.size() < b.second.size();
  });
  ASSERT_GE(longest->second.size(), 3u);
  Json fetched = client_->request(
      "SEARCH_FETCH",
      Params{{"account_id", "acct-example-com"}, {"search_id", "s1"}, {"thr_id", longest->first}});
  EXPECT_LT(fetched.dump().size(), kLimit + kEnvelope);
  std::set<std::string> arrived;
  for (const Json& email : fetched["result"]["emails"].array_items())
    arrived.insert(email["_id"].string_value());
  // Strictly fewer, or the reply held the whole conversation and the documents after it would go
  // untested.
  EXPECT_LT(arrived.size(), longest->second.size());
  // Acts as a fence: the remaining e-mails are sent ahead of this reply, so they are recorded once
  // it is here.
  client_->request("SEARCH_PRIME", Params{{"account_id", "acct-example-com"}});
  const std::vector<Json> after = client_->messages();
  for (size_t i = before.size(); i < after.size(); ++i) {
    const Json& m = after[i];
    if (m["method"] != Json("DOCUMENT")) continue;
    EXPECT_EQ(m["params"]["doc_type"], Json("email"));
    // insert() reports false for an id already present, so an e-mail that comes both in the reply
    // and as a document fails here.
    EXPECT_TRUE(arrived.insert(m["params"]["doc"]["_id"].string_value()).second);
  }
  EXPECT_EQ(arrived, longest->second);
}

}  // namespace
}  // namespace sync_server_test
