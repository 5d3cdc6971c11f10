// The account requests and the AUTH notification against the local sync server.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "requests_fixture.h"

namespace kestrun_test {
namespace {

using libkestrun::EmailAccountType;
using Failure = KSServerClientAccountModifyFailureType;

// The id the local server gives to kAddress, as the first test checks; the other tests use it
// without reading it from a reply.
constexpr char kAccount[] = "acct-example-com";
constexpr char kAddress[] = "maya.lind@example.com";
constexpr char kPassword[] = "sample-com-password";

// Client calls and reads of client state go through run(), while the test's own thread waits on an
// Outcome or polls for what follows. A reply handler may still be at work when its callback has
// returned, so tests that count messages drain first.
class AccountRequestsTest : public RequestsTest {
 protected:
  // Adds the sample account with its password; the reply's result.
  Json add_account() {
    // The callbacks report into this local, so the wait has to come before the return. A failed
    // wait is only recorded, as a fatal assertion cannot be used in a function that returns a
    // value.
    Outcome outcome;
    run([&] {
      account_requests().addEmailAccountWithPassword(kAddress, kPassword, EmailAccountType::Gmail, "en",
                                                     outcome.account_success(), outcome.account_failure());
    });
    EXPECT_TRUE(outcome.wait());
    return outcome.result();
  }

  // The manager's record of the account, as it is now.
  KSEmailAccount account(const std::string& id) {
    // The record is copied inside run(), so the caller gets a snapshot and must call again to see
    // a later change. The id has to be one the manager knows, since the result is dereferenced
    // unchecked.
    return run([&] { return *clients->accounts->emailAccountWithID(id); });
  }

  // Stores these account records and starts over from them.
  void keep_accounts(const Json& records) {
    // The records are written before the rebuild, as the rebuilt clients read them from the store.
    // Tests that need listeners add them after this call, because a rebuild starts without them.
    libkestrun::JsonKvStore(store_).set_json(libkestrun::AccountManagerImpl::kAccountsKey, records);
    rebuild();
  }

  // The parent alone decides the kind of record: without one it is a primary account, and with one
  // it is an alias entry of that account. No name is stored, so emailName starts out empty.
  static Json stored(const std::string& id, const std::string& address, const std::string& parent = "") {
    return Json::object{{"accountID", id},
                        {"emailAddress", address},
                        {"isPrimary", parent.empty()},
                        {"parentAccountID", parent}};
  }
};

TEST_F(AccountRequestsTest, AddsSendCredentialsAndAskForTheFirstSnapshot) {
  start();
  sign_in();
  // Taken before the first account is added, so that the snapshot requests of both accounts fall
  // after it.
  const size_t mark = sent().size();
  const Json result = add_account();
  EXPECT_EQ(result["account_id"], Json(kAccount)) << "the server took the address and the password";
  // The trace shows credentials and address only as redacted, so this proves which keys went out
  // and not their values; the server's reply above stands for those. Gmail is sent as type 1, and
  // Outlook below as type 4.
  const Json params = last_sent("ACCOUNT_CREATE")["params"];
  EXPECT_EQ(params, Json(Json::object{{"credentials", Json::object{{"password", "[redacted]"}}},
                                      {"data", "[redacted]"},
                                      {"locale", "en"},
                                      {"type", 1}}));
  EXPECT_TRUE(run([&] { return account_requests().hasReceivedAuthForAccount(kAccount); }));

  Outcome outcome;
  run([&] {
    account_requests().addEmailAccountWithAccessCode("sample-net-code", EmailAccountType::Outlook, "de",
                                                     outcome.account_success(), outcome.account_failure());
  });
  ASSERT_TRUE(outcome.wait());
  EXPECT_EQ(outcome.result()["account_id"], Json("acct-example-net"));
  EXPECT_EQ(last_sent("ACCOUNT_CREATE")["params"],
            Json(Json::object{
                {"credentials", Json::object{{"access_code", "[redacted]"}}}, {"locale", "de"}, {"type", 4}}))
      << "no \"data\" without an address";

  // Each new account's first snapshot is asked for.
  ASSERT_TRUE(wait_until([&] { return snapshots_since(mark).size() >= 2; }));
  const std::vector<std::string> snapshots = snapshots_since(mark);
  // The wait above guarantees two entries, so the range is valid. Comparing just the first two
  // checks the order of adding and leaves room for further snapshot requests.
  EXPECT_EQ(std::vector<std::string>(snapshots.begin(), snapshots.begin() + 2),
            (std::vector<std::string>{kAccount, "acct-example-net"}));
}

TEST_F(AccountRequestsTest, EmptyArgumentsFailAtOnceAndSendNothing) {
  start();
  sign_in();
  using Request = std::function<void(libkestrun::internal::AccountServerClient&, Outcome&)>;
  // Each row leaves one argument empty and fills the others, so the failure can only come from
  // that one. For an account id, address, password, code or alias alike, the expected value is the
  // same.
  const std::pair<const char*, Request> cases[] = {
      {"access code",
       [](auto& c, Outcome& o) {
         c.addEmailAccountWithAccessCode("", EmailAccountType::Gmail, "en", o.account_success(),
                                         o.account_failure());
       }},
      {"address",
       [](auto& c, Outcome& o) {
         c.addEmailAccountWithPassword("", "p", EmailAccountType::Gmail, "en", o.account_success(),
                                       o.account_failure());
       }},
      {"password",
       [](auto& c, Outcome& o) {
         c.addEmailAccountWithPassword("a@b", "", EmailAccountType::Gmail, "en", o.account_success(),
                                       o.account_failure());
       }},
      {"associate",
       [](auto& c, Outcome& o) { c.associateAccount("", o.account_success(), o.account_failure()); }},
      {"update",
       [](auto& c, Outcome& o) {
         c.updateEmailAccount("", "n", "d", o.account_success(), o.account_failure());
       }},
      {"reauthorise code",
       [](auto& c, Outcome& o) {
         c.reauthorizeEmailAccountWithAccessCode("a", "", o.account_success(), o.account_failure());
       }},
      {"reauthorise password",
       [](auto& c, Outcome& o) {
         c.reauthorizeEmailAccountWithPassword("", "p", o.account_success(), o.account_failure());
       }},
      {"add alias",
       [](auto& c, Outcome& o) {
         c.addAliasToEmailAccount("a", "", o.account_success(), o.account_failure());
       }},
      {"remove alias",
       [](auto& c, Outcome& o) {
         c.removeAliasFromEmailAccount("", "x@y", o.account_success(), o.account_failure());
       }},
      {"remove",
       [](auto& c, Outcome& o) {
         c.remove_email_account("", true, o.account_success(), o.account_failure());
       }},
  };
  for (const auto& [name, request] : cases) {
    SCOPED_TRACE(name);
    Outcome outcome;
    run([&] { request(account_requests(), outcome); });
    // There is no wait here: the failure callback must already have run when run() returns. The
    // count of 1 then rules out a second report.
    EXPECT_EQ(outcome.failure(), static_cast<int>(Failure::EmptyArguments));
    EXPECT_EQ(outcome.calls(), 1u);
  }
  // rfind with position 0 matches only at the start, so 0 means the method begins with ACCOUNT_.
  // The scan uses no mark, so it also relies on sign-in sending no such message.
  for (const Json& message : sent())
    EXPECT_NE(message["method"].string_value().rfind("ACCOUNT_", 0), 0u) << message.dump();
}

TEST_F(AccountRequestsTest, ServerCodesBecomeFailureValues) {
  // Long enough for a loaded sanitizer run to answer; only the dropped case waits it out.
  start({std::chrono::seconds(3), {}});
  const Json state = sign_in();
  add_account();
  struct Case {
    const char* method;
    const char* code;  // nullptr: the request is dropped
    int failure;
  };
  // The same code can mean different things by method: A2 gives 1 for a create or an update but 0
  // for a removal or an association. A10 gives 3, the unlisted Z7 falls back to 0, and a request
  // that gets no answer gives 4.
  const Case cases[] = {
      {"ACCOUNT_CREATE", "A2", 1},    {"ACCOUNT_CREATE", "A3", 1}, {"ACCOUNT_CREATE", "A10", 3},
      {"ACCOUNT_CREATE", "Z7", 0},    {"ACCOUNT_UPDATE", "A2", 1}, {"ACCOUNT_UPDATE", "A10", 3},
      {"ACCOUNT_UPDATE", "A4", 0},    {"ACCOUNT_REMOVE", "A2", 0}, {"ACCOUNT_ASSOCIATE", "A2", 0},
      {"ACCOUNT_UPDATE", nullptr, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + (c.code ? c.code : "dropped"));
    // The fault is set for one message and before the request goes out. Each case sends one
    // request of its method, so the fault is used up and does not leak into the next case; the
    // account was added earlier for the same reason.
    if (c.code) {
      server_->fail_next(c.method, 1, c.code);
    } else {
      server_->drop_next(c.method, 1);
    }
    Outcome outcome;
    run([&] {
      const std::string method = c.method;
      auto& client = account_requests();
      // A method that none of the branches names is sent as an association, so a row with a new
      // method needs a branch of its own.
      if (method == "ACCOUNT_CREATE") {
        client.addEmailAccountWithPassword(kAddress, kPassword, EmailAccountType::Gmail, "en",
                                           outcome.account_success(), outcome.account_failure());
      } else if (method == "ACCOUNT_UPDATE") {
        client.updateEmailAccount(kAccount, "n", "d", outcome.account_success(), outcome.account_failure());
      } else if (method == "ACCOUNT_REMOVE") {
        client.remove_email_account(kAccount, false, outcome.account_success(), outcome.account_failure());
      } else {
        client.associateAccount(kAccount, outcome.account_success(), outcome.account_failure());
      }
    });
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.failure(), c.failure);
  }

  // "A1" on associate drops this device's association with the account first.
  run([&] {
    // The association is first made true by a state document and checked, as the false expected at
    // the end would otherwise prove nothing.
    clients->user_manager->updateFromStateDoc(Json::object{
        {"accounts",
         Json::array{Json::object{{"account_id", kAccount}, {"associated", true}, {"authorized", 1}}}}});
  });
  ASSERT_TRUE(
      run([&] { return clients->user_manager->associatedEmailAccountForAccountID(kAccount)->associated; }));
  server_->fail_next("ACCOUNT_ASSOCIATE", 1, "A1");
  Outcome outcome;
  run([&] {
    account_requests().associateAccount(kAccount, outcome.account_success(), outcome.account_failure());
  });
  ASSERT_TRUE(outcome.wait());
  EXPECT_EQ(outcome.failure(), static_cast<int>(Failure::NoSuchAccount));
  EXPECT_FALSE(
      run([&] { return clients->user_manager->associatedEmailAccountForAccountID(kAccount)->associated; }));
  (void)state;
}

TEST_F(AccountRequestsTest, RemovalSendsAnIntegerAndForgetsTheConfirmation) {
  start();
  sign_in();
  add_account();
  // The plain removal runs first because its branch adds the account again, which gives the global
  // removal an account to remove.
  for (bool global : {false, true}) {
    Outcome outcome;
    run([&] {
      account_requests().remove_email_account(kAccount, global, outcome.account_success(),
                                              outcome.account_failure());
    });
    ASSERT_TRUE(outcome.wait());
    // Checked as an integer and not only by value, since a JSON true or false would be the wrong
    // type on the wire. The name hides the sent() helper for the rest of the loop body.
    const Json sent = last_sent("ACCOUNT_REMOVE")["params"]["global_remove"];
    EXPECT_TRUE(sent.is_integer());
    EXPECT_EQ(sent, Json(global ? 1 : 0));
    if (!global) {
      EXPECT_EQ(outcome.result()["account_id"], Json(kAccount));
      // Removal has to clear the confirmation that adding the account had set.
      EXPECT_FALSE(run([&] { return account_requests().hasReceivedAuthForAccount(kAccount); }));
      add_account();
    }
  }
}

// Each change sends the whole list as the client keeps it. What went out is read from the server,
// which keeps the list and answers with the account as it now stands: the trace hides addresses.
TEST_F(AccountRequestsTest, AliasListsChangeByOneExactEntry) {
  start();
  sign_in();
  add_account();  // so that the server takes the changes
  // Two equal entries show that a removal takes one and not both, and the capital B shows whether
  // addresses are compared by case. The third argument makes these three aliases of the primary
  // record.
  keep_accounts(Json::array{stored(kAccount, kAddress), stored("s1", "a@example.com", kAccount),
                            stored("s2", "B@example.com", kAccount),
                            stored("s3", "a@example.com", kAccount)});
  // The list is converted to a plain Json value inside run(), so the result no longer depends on
  // the jansson value, which is released when its holder goes out of scope.
  const Json before = run([&] {
    patch::JanssonPtr aliases(clients->accounts->aliasesJsonForAccount(kAccount));
    return patch::json_from_jansson(aliases.get());
  });
  ASSERT_EQ(before.array_items().size(), 3u);

  // Sends one change and returns the alias list from the server's answer, not the client's own.
  // Both callbacks are passed, so a refused change shows up as a failure value instead of a
  // missing reply.
  auto aliases_after = [&](bool add, const std::string& address) {
    Outcome outcome;
    run([&] {
      if (add) {
        account_requests().addAliasToEmailAccount(kAccount, address, outcome.account_success(),
                                                  outcome.account_failure());
      } else {
        account_requests().removeAliasFromEmailAccount(kAccount, address, outcome.account_success(),
                                                       outcome.account_failure());
      }
    });
    EXPECT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.failure(), std::nullopt);
    const Json account = outcome.result();
    EXPECT_EQ(account["account_id"], Json(kAccount));
    return account["aliases"].array_items();
  };
  // Compares whole entries, so an entry with any key besides the address would not be counted.
  auto count = [](const Json::array& list, const std::string& address) {
    return std::count(list.begin(), list.end(), Json(Json::object{{"address", address}}));
  };

  // The changes do not build on one another: each request starts from the three stored aliases.
  // Removing one gives 2, removing an address that is not there gives 3 again, and adding one
  // gives 4.
  Json::array removed = aliases_after(false, "a@example.com");
  EXPECT_EQ(removed.size(), 2u);
  EXPECT_EQ(count(removed, "a@example.com"), 1) << "only the first equal entry goes";
  EXPECT_EQ(aliases_after(false, "b@example.com"), before.array_items()) << "case counts: nothing removed";
  Json::array added = aliases_after(true, "c@example.com");
  ASSERT_EQ(added.size(), 4u);
  // A new alias goes to the end, so the order of the earlier ones is kept.
  EXPECT_EQ(added.back(), Json(Json::object{{"address", "c@example.com"}}));
}

TEST_F(AccountRequestsTest, ReauthorisationRequestsAllSnapshotsAfterItsCallbackAndRenameNone) {
  start();
  sign_in();
  add_account();
  drain();  // the reply handlers finish on the core thread after their callbacks
  // Two marks are needed: one counts messages, the other is an offset into the trace text. Both
  // are taken after the drain, so the snapshot request for the newly added account is left out.
  const size_t mark = sent().size();
  const size_t trace_mark = trace().size();
  Outcome renamed;
  run([&] {
    account_requests().updateEmailAccount(kAccount, "Maya", "Work", renamed.account_success(),
                                          renamed.account_failure());
  });
  ASSERT_TRUE(renamed.wait());
  EXPECT_EQ(renamed.result()["name"], Json("Maya"));
  // Without this drain the two checks below could pass just because the rename's handler had not
  // yet got round to sending. They cover both the request for all snapshots and those for single
  // accounts.
  drain();
  EXPECT_EQ(sent_count("USER_SNAPSHOT", mark), 0u);
  EXPECT_TRUE(snapshots_since(mark).empty());

  Outcome reauthorised;
  run([&] {
    account_requests().reauthorizeEmailAccountWithPassword(
        kAccount, kPassword,
        [&](json_t*) {
          // Writes a line into the same trace that records sent messages, which makes the order of
          // the two readable. It is logged before the outcome succeeds, so it is there once the
          // wait ends.
          libkestrun::sanity::log("reauthorised");
          reauthorised.succeed(Json());
        },
        reauthorised.account_failure());
  });
  ASSERT_TRUE(reauthorised.wait());
  // Only the id and the credentials go out; the name and description set by the rename are not
  // repeated.
  EXPECT_EQ(last_sent("ACCOUNT_UPDATE")["params"],
            Json(Json::object{{"account_id", kAccount},
                              {"credentials", Json::object{{"password", "[redacted]"}}}}));
  ASSERT_TRUE(wait_until([&] { return sent_count("USER_SNAPSHOT", mark) == 1; }));
  // In the trace, the callback's line comes before the request's.
  std::istringstream lines(trace().substr(trace_mark));
  // Collects both kinds of line in trace order. The comparison is exact, so it also fails if
  // either appears twice or if the rename had asked for all snapshots after the mark.
  std::vector<std::string> order;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("|reauthorised") != std::string::npos) order.push_back("callback");
    if (line.find("|Sending message: ") != std::string::npos &&
        line.find("\"USER_SNAPSHOT\"") != std::string::npos)
      order.push_back("snapshots");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"callback", "snapshots"}));
}

TEST_F(AccountRequestsTest, AssociateReplyAfterTheTimeOutStillCountsButACreateReplyDoesNot) {
  // The time-out is short because both requests are dropped and have to run into it. The late
  // replies are then handed to the client directly.
  start({std::chrono::milliseconds(100), {}});
  sign_in();
  std::vector<std::string> resets;
  run([&] {
    // Only the id is noted and the completion is left alone, so a reset stays unfinished and
    // nothing it would trigger can disturb the counts.
    account_requests().accountResetListeners.push_back(
        [&](const std::string& id, std::function<void()>) { resets.push_back(id); });
  });
  server_->drop_next("ACCOUNT_ASSOCIATE", 1);
  server_->drop_next("ACCOUNT_CREATE", 1);
  Outcome associate;
  Outcome create;
  run([&] {
    account_requests().associateAccount("acct-late", associate.account_success(),
                                        associate.account_failure());
    account_requests().addEmailAccountWithPassword("x@example.org", "p", EmailAccountType::Gmail, "en",
                                                   create.account_success(), create.account_failure());
  });
  ASSERT_TRUE(associate.wait());
  ASSERT_TRUE(create.wait());
  ASSERT_EQ(associate.failure(), static_cast<int>(Failure::Timeout));
  ASSERT_EQ(create.failure(), static_cast<int>(Failure::Timeout));
  drain();  // the reply handlers finish on the core thread after their callbacks
  // Taken after the time-outs have been dealt with, so that only what the late replies cause is
  // counted.
  const size_t mark = sent().size();
  run([&] {
    patch::JanssonPtr late(
        patch::jansson_from_json(Json::object{{"account_id", "acct-late"}, {"client_reset", "t1"}}));
    // The reply carries the id of the request that timed out, read back from the trace, because
    // that id ties it to the earlier call.
    account_requests().handleAccountAssociateResponse(last_sent("ACCOUNT_ASSOCIATE")["id"].string_value(),
                                                      late.get(), nullptr);
    patch::JanssonPtr created(patch::jansson_from_json(
        Json::object{{"account_id", "acct-created"}, {"new_account", true}, {"client_reset", "t2"}}));
    account_requests().handleAccountCreateResponse(last_sent("ACCOUNT_CREATE")["id"].string_value(),
                                                   created.get(), nullptr);
    // The recorded token: an AUTH that repeats it is no reset.
    for (const char* id : {"acct-late", "acct-created"}) {
      // The late associate reply recorded t1, so this AUTH is an ordinary one. The late create
      // reply was ignored, so t2 is unknown and its AUTH resets acct-created.
      patch::JanssonPtr auth(patch::jansson_from_json(
          Json::object{{"account_id", id}, {"client_reset", id == std::string("acct-late") ? "t1" : "t2"}}));
      account_requests().handleAuthNotification(auth.get());
    }
  });
  // Each callback ran once, for the time-out; a late reply does not call back again, even where it
  // still counts.
  EXPECT_EQ(associate.calls(), 1u);
  EXPECT_EQ(create.calls(), 1u);
  EXPECT_EQ(snapshots_since(mark), std::vector<std::string>{"acct-late"});
  EXPECT_EQ(run([&] { return resets; }), std::vector<std::string>{"acct-created"});
}

TEST_F(AccountRequestsTest, AuthFromAnotherDeviceReachesTheManagerUntilTheAccountIsDeleted) {
  start();
  keep_accounts(Json::array{stored(kAccount, kAddress)});
  // The second device below signs in with the same uid, which makes both devices belong to one
  // user.
  sign_in(Json::object{{"uid", "u-two"}});
  add_account();
  std::vector<std::string> deleted;
  run([&] {
    account_requests().accountDeletedListeners.push_back(
        [&](const std::string& id) { deleted.push_back(id); });
  });

  // A second device that speaks the protocol directly, without the client code under test. It has
  // to connect, register, authenticate with the state it got back and associate with the account
  // before it changes anything.
  sync_server_test::SyncClient other(server_->port());
  ASSERT_TRUE(other.wait_connected());
  Json other_state = other.request(
      "USER_NEW_DEVICE", Json::object{{"name", "other"},
                                      {"type", "macos"},
                                      {"vendor_id", "V2"},
                                      {"harnvik_credentials", Json::object{{"uid", "u-two"}}}})["result"];
  other.authenticate(other_state);
  // Each reply is checked for an error, so a refused step ends the test here and not in a later
  // wait for a notification that cannot come.
  ASSERT_TRUE(other.request("ACCOUNT_ASSOCIATE", Json::object{{"account_id", kAccount}})["error"].is_null());
  ASSERT_TRUE(other
                  .request("ACCOUNT_UPDATE", Json::object{{"account_id", kAccount},
                                                          {"name", "Renamed"},
                                                          {"description", "Home"}})["error"]
                  .is_null());
  // The change reaches this client by notification at an unknown moment, so the record is polled.
  // Name and description were sent in one update, which is why the description needs no wait of
  // its own.
  ASSERT_TRUE(wait_until([&] { return account(kAccount).emailName == "Renamed"; }));
  EXPECT_EQ(account(kAccount).emailDescription, "Home");

  ASSERT_TRUE(
      other.request("ACCOUNT_REMOVE", Json::object{{"account_id", kAccount}, {"global_remove", 1}})["error"]
          .is_null());
  // Waits for the deletion notice itself, as the listener can only be checked once that has
  // arrived.
  wait_received(
      [](const Json& m) { return m["method"] == Json("AUTH") && m["params"]["_deleted"] == Json(true); });
  EXPECT_EQ(run([&] { return deleted; }), std::vector<std::string>{kAccount});
  // The deletion goes to the listeners and leaves the manager's record as it was, name included.
  // The lookup also depends on the record still being there.
  EXPECT_EQ(account(kAccount).emailName, "Renamed");
}

TEST_F(AccountRequestsTest, ChangedResetTokenResetsTheAccountOnceItsCompletionRuns) {
  start();
  sign_in();
  keep_accounts(Json::array{stored(kAccount, kAddress)});
  // The completions are kept and not run, so the test chooses when a reset counts as finished.
  std::vector<std::function<void()>> completions;
  run([&] {
    account_requests().accountResetListeners.push_back(
        [&](const std::string&, std::function<void()> done) { completions.push_back(std::move(done)); });
  });
  // Hands the notification straight to the handler, so no server message is involved. The
  // differing names show afterwards which notifications reached the manager.
  auto auth = [&](const char* token, const char* name) {
    run([&] {
      patch::JanssonPtr params(patch::jansson_from_json(
          Json::object{{"account_id", kAccount}, {"client_reset", token}, {"name", name}}));
      account_requests().handleAuthNotification(params.get());
    });
  };
  auto resets = [&] { return run([&] { return completions.size(); }); };

  auth("r1", "First");
  EXPECT_EQ(resets(), 1u) << "a token never recorded resets";
  EXPECT_EQ(account(kAccount).emailName, "") << "and goes nowhere else";
  auth("r1", "Again");
  EXPECT_EQ(resets(), 2u) << "not recorded until the completion runs";
  const size_t mark = sent().size();
  // Running one of the two held completions is enough to record r1; the other is never run.
  run([&] { completions.front()(); });
  EXPECT_TRUE(wait_until([&] { return sent_count("USER_SNAPSHOT", mark) == 1; }))
      << "all snapshots asked for";
  auth("r1", "Normal");
  auth("", "Empty");
  EXPECT_EQ(resets(), 2u);
  // The recorded token and an empty one both pass as ordinary notifications: the reset count stays
  // at 2 and the last name arrives.
  EXPECT_EQ(account(kAccount).emailName, "Empty");
  EXPECT_TRUE(run([&] { return account_requests().hasReceivedAuthForAccount(kAccount); }));

  // Forgets the recorded token along with the confirmation, so r1 counts as new again and the
  // count goes from 2 to 3.
  run([&] { account_requests().reset(); });
  EXPECT_FALSE(run([&] { return account_requests().hasReceivedAuthForAccount(kAccount); }));
  auth("r1", "After reset");
  EXPECT_EQ(resets(), 3u);
  // The mapping survives a restart.
  run([&] { completions.back()(); });
  // Drops the completions of the clients about to be replaced and starts the count from 0 for the
  // rebuilt ones.
  completions.clear();
  rebuild();
  run([&] {
    account_requests().accountResetListeners.push_back(
        [&](const std::string&, std::function<void()> done) { completions.push_back(std::move(done)); });
  });
  auth("r1", "Restarted");
  EXPECT_EQ(resets(), 0u);
  // With no reset and the name delivered, r1 must have been read back from the store, since the
  // rebuilt client had not seen it before.
  EXPECT_EQ(account(kAccount).emailName, "Restarted");
}

}  // namespace
}  // namespace kestrun_test
