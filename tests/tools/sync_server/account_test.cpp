// Users and accounts: adding a sample account, its snapshot against the sample mailbox, tokens,
// the first sync's notifications and associating the account with a second device.
#include <algorithm>
#include <map>
#include <set>

#include "server_fixture.h"
#include "tools/sync_server/sample_mailbox.h"

namespace sync_server_test {
namespace {

using Params = Json::object;

// Finds the account by id with a linear search and returns a reference to the entry itself, not a
// copy.
const sync_server::SampleAccount& sample(const std::string& account_id) {
  for (const auto& account : sync_server::sample_accounts())
    if (account.account_id == account_id) return account;
  // GoogleTest reports an uncaught exception as a failure, so a mistyped id stops the test instead
  // of letting it go on with another account.
  throw std::runtime_error("no sample account " + account_id);
}

TEST_F(ServerTest, SampleAccountIsAddedAndItsSnapshotHoldsTheWholeMailbox) {
  start();
  Json state;
  auto client = signed_in(&state);
  const auto& com = sample("acct-example-com");
  Json account = add_account(*client, com.address, com.password);
  ASSERT_TRUE(account.is_object());
  EXPECT_EQ(account["account_id"], Json(com.account_id));
  EXPECT_EQ(account["data"], Json(com.address));
  EXPECT_EQ(account["new_account"], Json(true));
  EXPECT_FALSE(account["client_reset"].string_value().empty());
  // The account's AUTH reaches the requesting connection after the reply: a client records the
  // reply's reset token first and so does not read the AUTH as a reset of the account it added.
  client->wait_for_notification("AUTH");
  // Taken only after the AUTH has been heard, so the list holds both messages whose order is
  // compared.
  const std::vector<Json> heard = client->messages();
  // Index of the first match, or heard.size() if there is none. A missing ACCOUNT_CREATE reply
  // therefore gives the largest index and fails the comparison below.
  auto position = [&](auto is) { return std::find_if(heard.begin(), heard.end(), is) - heard.begin(); };
  EXPECT_LT(position([](const Json& m) { return m["type"] == Json("ACCOUNT_CREATE"); }),
            position([](const Json& m) { return m["method"] == Json("AUTH"); }));

  Json snap = snapshot(*client, com.account_id);
  ASSERT_TRUE(snap.is_object());
  EXPECT_EQ(snap["account_id"], Json(com.account_id));
  // The expected sizes come from the sample data, not from the server's reply, so the two are
  // independent sides of the comparison.
  sync_server::SampleCounts counts = sync_server::sample_counts(com.account_id);
  EXPECT_EQ(snap["docs"]["item"].array_items().size(), static_cast<size_t>(counts.items));
  EXPECT_EQ(snap["docs"]["email"].array_items().size(), static_cast<size_t>(counts.emails));
  EXPECT_EQ(snap["docs"]["list"].array_items().size(), static_cast<size_t>(counts.lists));
  // Fixed facts about the sample, so that the size checks above cannot pass on an empty mailbox.
  // More e-mails than items means that at least one conversation has several.
  EXPECT_EQ(counts.items, 100);
  EXPECT_GT(counts.emails, counts.items);
  EXPECT_GT(counts.attachments, 0);

  // Every object carries its save time; saves are unique, and the token of a kind is its latest.
  std::set<int64_t> saves;
  // The set lives outside this loop, so a save time must be unique across the three kinds, not
  // just within one. The latest starts at 0 for each kind, since each has its own token.
  for (const char* kind : {"item", "email", "list"}) {
    int64_t latest = 0;
    for (const Json& doc : snap["docs"][kind].array_items()) {
      EXPECT_EQ(doc["acct_id"], Json(com.account_id));
      int64_t saved_at = doc["saved_at"].int64_value();
      EXPECT_TRUE(saves.insert(saved_at).second);
      latest = std::max(latest, saved_at);
    }
    EXPECT_EQ(snap["sync_state"][kind].int64_value(), latest) << kind;
  }

  // The account's counts follow, and agree with the snapshot.
  std::map<int, int> by_state;
  // Tallies the snapshot's items by state. A state without items reads as 0 from the map, so it
  // can still be compared below.
  for (const Json& item : snap["docs"]["item"].array_items()) ++by_state[item["state"].int_value()];
  Json status = client->wait_for_notification("ACCOUNT_STATUS");
  EXPECT_EQ(status["params"]["acct_id"], Json(com.account_id));
  const Json& numbers = status["params"]["counts"];
  EXPECT_EQ(numbers["active"], Json(Params{{"count", by_state[2]}, {"exact", true}}));
  EXPECT_EQ(numbers["completed"]["count"], Json(by_state[3]));
  EXPECT_EQ(numbers["deleted"]["count"], Json(by_state[4]));
  // Items in state 5 are reported per list, so only the sum over the lists can be compared. An
  // item missing from its list's count would make the sum too small.
  int listed = 0;
  for (const Json& list : numbers["lists"].array_items()) listed += list["count"].int_value();
  EXPECT_EQ(listed, by_state[5]);

  // A new account's first snapshot is followed by its initial sync of the inbox, then the archive.
  Json inbox = client->wait_for_notification("INITIAL_SYNC_DONE");
  EXPECT_EQ(inbox["params"], Json(Params{{"acct_id", com.account_id}, {"location", "INBOX"}}));
  Json archive = client->wait_for_notification(
      "INITIAL_SYNC_DONE", [](const Json& p) { return p["location"] == Json("ARCHIVE"); });
  EXPECT_TRUE(archive.is_object());

  // With the tokens, as the client sends them (30 lower, the newest objects excluded by their
  // save time), nothing comes again.
  Params sync_state;
  for (const char* kind : {"item", "email", "list"}) {
    // For a token of 1000, since becomes 970. An object saved at 985 is listed in exclude_ids with
    // its save time, because it would otherwise come again. One saved at exactly 970 is not
    // listed, so the server must treat since as exclusive.
    const int64_t token = snap["sync_state"][kind].int64_value();
    Params exclude;
    for (const Json& doc : snap["docs"][kind].array_items())
      if (doc["saved_at"].int64_value() > token - 30) exclude[doc["_id"].string_value()] = doc["saved_at"];
    sync_state[kind] = Params{{"since", static_cast<double>(token - 30)}, {"exclude_ids", exclude}};
  }
  Json again = snapshot(*client, com.account_id, sync_state);
  for (const char* kind : {"item", "email", "list"}) {
    EXPECT_TRUE(again["docs"][kind].array_items().empty()) << kind;
    EXPECT_EQ(again["sync_state"][kind].int64_value(), 0) << "no token moves without objects";
  }

  // Adding it once more is not new; the user snapshot holds the account's sample drafts.
  EXPECT_EQ(add_account(*client, com.address, com.password)["new_account"], Json(false));
  // A since of 0 asks for the user's items from the beginning.
  Json user =
      client->request("USER_SNAPSHOT", Params{{"sync_state", Params{{"user_item", Params{{"since", 0}}}}}});
  EXPECT_EQ(user["result"]["docs"]["user_item"].array_items().size(), static_cast<size_t>(counts.drafts));
  EXPECT_EQ(user["result"]["user_id"], state["user_id"]);
}

TEST_F(ServerTest, AccountCredentialsAreChecked) {
  start();
  Json state;
  auto client = signed_in(&state);
  const auto& net = sample("acct-example-net");
  struct Case {
    const char* name;
    Json params;
    std::string code;  // empty: added
  };
  // The cases share one connection, and the first already adds the account. The second thus shows
  // that adding it again succeeds and that letter case in the address does not matter, and the
  // wrong password is refused although the account is present. Exactly one form of credentials is
  // accepted: both or neither give P1.
  const std::vector<Case> cases = {
      {"access code", Params{{"credentials", Params{{"access_code", net.access_code}}}}, ""},
      {"password, address in another case",
       Params{{"credentials", Params{{"password", net.password}}}, {"data", "JON.FERRIS@example.NET"}}, ""},
      {"wrong password", Params{{"credentials", Params{{"password", "nope"}}}, {"data", net.address}}, "A2"},
      {"unknown address", Params{{"credentials", Params{{"password", "x"}}}, {"data", "who@example.biz"}},
       "A3"},
      {"unknown access code", Params{{"credentials", Params{{"access_code", "nope"}}}}, "A2"},
      {"both forms", Params{{"credentials", Params{{"access_code", "a"}, {"password", "b"}}}}, "P1"},
      {"neither form", Params{{"credentials", Params{}}}, "P1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json reply = client->request("ACCOUNT_CREATE", c.params);
    if (c.code.empty()) {
      // Only the account id is checked, since new_account would differ between the first
      // successful case and the repeat.
      EXPECT_EQ(reply["result"]["account_id"], Json(net.account_id)) << reply.dump();
    } else {
      EXPECT_EQ(reply["error"]["code"], Json(c.code)) << reply.dump();
      EXPECT_TRUE(reply["result"].is_null());
    }
  }
}

TEST_F(ServerTest, LinkedUsersSecondDeviceSharesTheAccountAndRemovalReachesBoth) {
  start();
  // Both devices sign in with the same uid, which makes them one user with two device ids.
  const Json credentials =
      Params{{"uid", "user-77"}, {"type", "oauth1"}, {"token", "t"}, {"token_secret", "s"}};
  Json first_state, second_state;
  auto first = signed_in(&first_state, credentials);
  const auto& org = sample("acct-example-org");
  ASSERT_TRUE(add_account(*first, org.address, org.password).is_object());
  auto second = signed_in(&second_state, credentials);
  EXPECT_EQ(second_state["user_id"], Json("user-77"));
  EXPECT_NE(second_state["device_id"], first_state["device_id"]);
  // Stops the test here if the list is not of size one, before its first entry is read.
  ASSERT_EQ(second_state["accounts"].array_items().size(), 1u);
  EXPECT_EQ(second_state["accounts"][0]["associated"], Json(false));

  // A second device must associate the account before it may read it.
  EXPECT_EQ(snapshot(*second, org.account_id).is_null(), true);
  Json associated = second->request("ACCOUNT_ASSOCIATE", Params{{"account_id", org.account_id}});
  EXPECT_EQ(associated["result"]["account_id"], Json(org.account_id));
  EXPECT_EQ(associated["result"]["client_reset"].string_value().empty(), false);
  EXPECT_EQ(snapshot(*second, org.account_id)["docs"]["item"].array_items().size(), 100u);

  // Sent by the first device only, yet the second must lose the account as well.
  Json removed =
      first->request("ACCOUNT_REMOVE", Params{{"account_id", org.account_id}, {"global_remove", 1}});
  EXPECT_TRUE(removed["error"].is_null());
  // The filter on _deleted is needed because adding an account also sends an AUTH, which would
  // otherwise satisfy the wait.
  for (SyncClient* client : {first.get(), second.get()}) {
    Json auth =
        client->wait_for_notification("AUTH", [](const Json& p) { return p["_deleted"] == Json(true); });
    EXPECT_EQ(auth["params"]["account_id"], Json(org.account_id));
  }
  // Uses the plain request, because the error code is needed here. U0 is also the answer for an
  // account the device never had, as the next test shows.
  EXPECT_EQ(second->request("ACCOUNT_SNAPSHOT", Params{{"account_id", org.account_id}})["error"]["code"],
            Json("U0"));
}

TEST_F(ServerTest, SnapshotErrorsNameTheirAccount) {
  start();
  Json state;
  auto client = signed_in(&state);
  const auto& com = sample("acct-example-com");
  ASSERT_TRUE(add_account(*client, com.address, com.password).is_object());
  // This connection never signs in, which is what the U1 case needs.
  auto unauthenticated = connect();
  struct Case {
    const char* name;
    // Not owned: the pointers come from client and unauthenticated, which must outlive the table.
    SyncClient* client;
    const char* method;
    std::string account;
    const char* fail_code;  // made to fail on request with this code; null: fails by itself
    const char* code;
  };
  const std::vector<Case> cases = {
      {"failed on request", client.get(), "ACCOUNT_SNAPSHOT", com.account_id, "S9", "S9"},
      {"background, failed on request", client.get(), "BACKGROUND_ACCOUNT_SNAPSHOT", com.account_id, "S9",
       "S9"},
      {"not an account of the device", client.get(), "ACCOUNT_SNAPSHOT", "acct-example-net", nullptr, "U0"},
      {"before authenticating", unauthenticated.get(), "ACCOUNT_SNAPSHOT", com.account_id, nullptr, "U1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set up immediately before the request it is meant for. The account was added above, so these
    // requests would succeed without it, and S9 can only come from here.
    if (c.fail_code) server_->fail_next(c.method, 1, c.fail_code);
    Json reply = c.client->request(c.method, Params{{"account_id", c.account}, {"sync_state", Params{}}});
    EXPECT_EQ(reply["error"]["code"], Json(c.code)) << reply.dump();
    // The error repeats the account asked for, even if the device does not have it or the
    // connection has not signed in.
    EXPECT_EQ(reply["error"]["account_id"], Json(c.account)) << reply.dump();
  }
}

}  // namespace
}  // namespace sync_server_test
