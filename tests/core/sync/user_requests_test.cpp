// The user and device requests against the local sync server.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "requests_fixture.h"

namespace kestrun_test {
namespace {

using UserFailure = KSServerClientUserModifyFailureType;

// Drives the user manager's register, link, unlink and auto-auth requests against a sync server
// that the test can tell to fail or drop the next ones. Calls are made inside run, and an Outcome
// collects the success or failure callback, which a test waits for before reading it. The checks
// then look at the sent messages in the trace, at the server's own documents or at the events
// raised. Where time matters, a test passes its own time-out or back-off hook to start.
TEST_F(RequestsTest, AnonymousRegistrationGetsAStateDocumentThatAuthenticates) {
  start();
  int registered = 0;
  // Listens before signing in, so that the event of that registration is counted.
  run([&] { users().listen<libkestrun::internal::device_registered>([&] { ++registered; }); });
  Json state = sign_in();
  // The id of an anonymous user starts with a minus sign.
  EXPECT_EQ(state["user_id"].string_value().substr(0, 1), "-");
  EXPECT_EQ(state["device_secret"].string_value().size(), 36u);
  EXPECT_EQ(run([&] { return registered; }), 1);
  const Json sent = last_sent("USER_NEW_DEVICE");
  // The trace hides the device's name (often its owner's); the server shows the one that went out.
  EXPECT_EQ(sent["params"], Json(Json::object{{"name", "[redacted]"}, {"type", "macos"}, {"vendor_id", "V1"}}));
  const std::vector<std::string> devices = server_->devices_of(state["user_id"].string_value());
  ASSERT_EQ(devices.size(), 1u);
  std::string error;
  EXPECT_EQ(Json::parse(server_->device_doc(devices[0]), error)["name"], Json("test mac"));
  EXPECT_EQ(sent["id"].string_value().size(), 36u);
  // Compares the id with its own upper-case copy, which holds only if it has no lower-case
  // letters.
  EXPECT_EQ(sent["id"].string_value(), [&] {
    std::string upper = sent["id"].string_value();
    for (char& c : upper) c = static_cast<char>(toupper(c));
    return upper;
  }());

  // The server accepts the device: an authenticated-only request is served.
  Outcome outcome;
  run([&] {
    users().setAutoAuthEnabledForAccount(true, "acct-none", outcome.user_success(), outcome.user_failure());
  });
  ASSERT_TRUE(outcome.wait());
  EXPECT_EQ(outcome.failure(), 0) << "A4 (not the user's account), not U1";
}

// Migration needs both a stored device id and at least one account, and the vault travels only
// with a migration and only when it is an object. The array vault row, for example, sends
// OLD-DEVICE as migrate_device_id but no migrate_keychain.
TEST_F(RequestsTest, RegistrationCarriesMigrationFieldsAndChangedPreferences) {
  struct Case {
    const char* name;
    Json device_id;  // stored by an earlier installation, null for none
    bool with_account;
    Json vault;  // stored keychain vault, null for none
    bool migrates;
    bool sends_vault;
  };
  const Case cases[] = {
      {"no device id", Json(), true, Json::object{{"k", "v"}}, false, false},
      {"device id without accounts", "OLD-DEVICE", false, Json::object{{"k", "v"}}, false, false},
      {"device id and an account, object vault", "OLD-DEVICE", true, Json::object{{"k", "v"}}, true, true},
      {"device id and an account, array vault", "OLD-DEVICE", true, Json::array{1}, true, false},
      {"device id and an account, string vault", "OLD-DEVICE", true, "vault", true, false},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    libkestrun::JsonKvStore json(store_);
    // A null id stands for a key that was never written, so the key is erased rather than set to
    // null.
    if (c.device_id.is_null()) {
      json.erase("pellavine.account.manager.device.id");
    } else {
      json.set_json("pellavine.account.manager.device.id", c.device_id);
    }
    json.set_json(libkestrun::AccountManagerImpl::kAccountsKey,
                  c.with_account
                      ? Json(Json::array{Json::object{
                            {"accountID", "a1"}, {"emailAddress", "a@example.com"}, {"isPrimary", true}}})
                      : Json(Json::array{}));
    // Written again for every row, because the registration of the row before has cleared it.
    json.set_json("pellavine.account.manager.keychain.vault", c.vault);
    // Has to follow the writes above, which stand for what an earlier installation left in the
    // store.
    rebuild();

    Outcome outcome;
    run([&] {
      users().registerDevice(Uid("u-migrate"), "V1", "macos", "test mac", outcome.user_success(),
                             outcome.user_failure());
    });
    ASSERT_TRUE(outcome.wait());
    run([] {});  // the reply's handler clears the vault after the success callback
    const Json params = last_sent("USER_NEW_DEVICE")["params"];
    EXPECT_EQ(params["migrate_device_id"], c.migrates ? c.device_id : Json()) << params.dump();
    EXPECT_EQ(params["migrate_keychain"], c.sends_vault ? c.vault : Json());
    EXPECT_EQ(params["harnvik_credentials"], Json("[redacted]")) << "present, kept out of the trace";
    EXPECT_TRUE(params["preferences"].is_null()) << "nothing changed";
    // A missing key and a stored null both count as cleared.
    EXPECT_TRUE(json.get_json("pellavine.account.manager.keychain.vault").value_or(Json()).is_null())
        << "a registration clears the vault";
  }

  // Changed only after the loop, whose rows expect a registration without preferences.
  run([&] { clients->prefs._set("push", true); });
  Outcome outcome;
  run([&] { users().registerAnonymousDevice("V1", "macos", "test mac", outcome.user_success()); });
  ASSERT_TRUE(outcome.wait());
  EXPECT_EQ(last_sent("USER_NEW_DEVICE")["params"]["preferences"], Json(Json::object{{"push", true}}));
  EXPECT_EQ(outcome.result()["preferences"]["push"], Json(true)) << "the server kept them";
}

// The same code can mean different things to different requests: MRT gives 9 for a new device but
// 0 for a link, and A2 gives 1 for both of these but 0 for auto-auth. X9 shows a code without a
// value of its own falling back to 0.
TEST_F(RequestsTest, ServerCodesBecomeFailureValues) {
  struct Case {
    const char* method;
    const char* code;
    int failure;
  };
  const Case cases[] = {
      {"USER_NEW_DEVICE", "MRT", 9}, {"USER_NEW_DEVICE", "D3", 1},    {"USER_NEW_DEVICE", "A2", 1},
      {"USER_NEW_DEVICE", "X9", 0},  {"USER_LINK", "MRT", 0},         {"USER_LINK", "D3", 1},
      {"USER_LINK", "A2", 1},        {"USER_SET_AUTO_AUTH", "A2", 0},
  };
  start();
  // Signing in sends a USER_NEW_DEVICE itself, so it must be over before the first row arms a
  // failure for that method, or it would use the failure up.
  sign_in();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.code);
    server_->fail_next(c.method, 1, c.code);
    Outcome outcome;
    run([&] {
      // Copied into a string so that the comparisons below look at the characters and not at
      // pointers.
      const std::string method = c.method;
      if (method == "USER_NEW_DEVICE") {
        users().registerDevice(Uid("u1"), "V1", "macos", "m", outcome.user_success(), outcome.user_failure());
      } else if (method == "USER_LINK") {
        users().linkHarnvikAccount(Uid("u2"), outcome.user_success(), outcome.user_failure());
      } else {
        users().setAutoAuthEnabledForAccount(false, "a", outcome.user_success(), outcome.user_failure());
      }
    });
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.failure(), c.failure);
  }
}

TEST_F(RequestsTest, UnansweredRequestFailsWithTimeOut) {
  // A short time-out keeps the test quick; the empty second member installs no back-off hook.
  start({std::chrono::milliseconds(200), {}});
  sign_in();
  // Armed after the sign-in and before the link request, which then gets no answer.
  server_->drop_next("USER_LINK", 1);
  Outcome outcome;
  run([&] { users().linkHarnvikAccount(Uid("u3"), outcome.user_success(), outcome.user_failure()); });
  ASSERT_TRUE(outcome.wait());
  EXPECT_EQ(outcome.failure(), static_cast<int>(UserFailure::TimedOut));
}

// The delay doubles from 1 second and is capped at 300: after 256 the next would be 512, so the
// tenth is 300. Ten refusals therefore give ten delays and eleven attempts.
TEST_F(RequestsTest, AnonymousRegistrationBacksOffUntilItSucceeds) {
  std::mutex mutex;
  std::vector<std::chrono::milliseconds> delays;
  RequestTimes times;
  // The back-off's clock: each retry is asked for its delay and then runs at once.
  times.defer = [&](std::chrono::milliseconds delay, std::function<void()> fn) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      delays.push_back(delay);
    }
    return thread_.defer(std::chrono::milliseconds(0), std::move(fn));
  };
  start(times);
  server_->fail_next("USER_NEW_DEVICE", 10, "MRT");
  Outcome outcome;
  run([&] { users().registerAnonymousDevice("V1", "macos", "test mac", outcome.user_success()); });
  ASSERT_TRUE(outcome.wait());
  EXPECT_EQ(outcome.result()["user_id"].string_value().substr(0, 1), "-");
  // The ten refusals stay inside the manager; the caller hears only of the success.
  EXPECT_EQ(outcome.calls(), 1u);
  using std::chrono::seconds;
  const std::vector<std::chrono::milliseconds> expected{seconds(1),   seconds(2),  seconds(4),  seconds(8),
                                                        seconds(16),  seconds(32), seconds(64), seconds(128),
                                                        seconds(256), seconds(300)};
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(delays, expected);
  // Each attempt went under its own id.
  std::set<std::string> ids;
  for (const Json& message : sent()) {
    if (message["method"] == Json("USER_NEW_DEVICE")) ids.insert(message["id"].string_value());
  }
  EXPECT_EQ(ids.size(), 11u);
}

// Retries due while the connection is down wait for it: when it is back, one registration goes
// out, not one per retry period.
TEST_F(RequestsTest, AnonymousRetriesWhileDisconnectedGoOutOnceOnReconnection) {
  std::mutex mutex;
  std::vector<std::function<void()>> due;  // guarded by mutex
  RequestTimes times;
  times.timeout = std::chrono::milliseconds(200);
  // The back-off's clock: a retry is due when the test says so.
  times.defer = [&](std::chrono::milliseconds, std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(mutex);
    due.push_back(std::move(fn));
    return brelt::TimerHandle();
  };
  start(times);
  // Describes a second server with the state, key and port of the first, so that the client finds
  // it where it reconnects. The port has to be read before the first server is destroyed.
  sync_server::ServerOptions options;
  options.state_directory = dir_.file("state");
  options.hmac_key = sync_server_test::test_key();
  options.port = server_->port();

  // The first attempt goes out but is never answered, which leaves it to the time-out.
  server_->drop_next("USER_NEW_DEVICE", 1);
  Outcome outcome;
  run([&] { users().registerAnonymousDevice("V1", "macos", "test mac", outcome.user_success()); });
  // The server may go only once the attempt has been sent; otherwise the count of two at the end
  // would not hold.
  ASSERT_TRUE(wait_until([&] { return sent_count("USER_NEW_DEVICE") == 1; }));
  server_.reset();
  ASSERT_TRUE(wait_posted("com.kestrun.did.close.connection"));
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return due.size() == 1;
  })) << "the unanswered attempt timed out";
  for (int period = 0; period < 4; ++period) {
    // The due retries are swapped out under the lock and run after it is released. A retry may ask
    // for another delay, and the hook would then wait for the mutex that this loop still held.
    std::vector<std::function<void()>> now;
    {
      std::lock_guard<std::mutex> lock(mutex);
      now.swap(due);
    }
    run([&] {
      for (const auto& retry : now) retry();
    });
  }
  ASSERT_TRUE(wait_until(
      [&] { return trace().find("Anonymous registration waits for the connection") != std::string::npos; }));

  server_ = std::make_unique<sync_server::SyncServer>(options);
  ASSERT_TRUE(outcome.wait());
  EXPECT_EQ(outcome.result()["user_id"].string_value().substr(0, 1), "-");
  drain();
  // Replies name their method under type, where requests use method. Each match adds one to the
  // count.
  size_t answered = 0;
  for (const Json& message : traced("Received message"))
    answered += message["type"] == Json("USER_NEW_DEVICE");
  EXPECT_EQ(answered, 1u);
  EXPECT_EQ(sent_count("USER_NEW_DEVICE"), 2u) << "the unanswered attempt and one after reconnection";
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_TRUE(due.empty());
}

TEST_F(RequestsTest, UnlinkCarriesCredentialsAndReasonThenTheDeviceIsUnregistered) {
  start();
  const Json state = sign_in();
  // Both listeners write to one list, so it shows which events came and in what order.
  std::vector<std::string> events;
  run([&] {
    users().listen<libkestrun::internal::device_unregistered>(
        [&] { events.push_back("device_unregistered"); });
    users().listen<libkestrun::internal::harnvik_user_unlinked>(
        [&](libkestrun::internal::HarnvikUserUnlinkReason r) {
          events.push_back("unlinked " + std::to_string(static_cast<int>(r)));
        });
  });
  // Built from the signed-in state, because unregisterDevice is handed the credentials that it
  // sends.
  auto credentials = std::make_shared<libkestrun::internal::ConnectionCredentials>(
      state["user_id"].string_value(), state["device_id"].string_value(),
      state["device_secret"].string_value(), nullptr);
  Outcome outcome;
  run([&] {
    users().unregisterDevice(libkestrun::UserUnlinkReason::LocalUnlink, credentials, outcome.user_success(),
                             outcome.user_failure());
  });
  ASSERT_TRUE(outcome.wait());
  EXPECT_EQ(outcome.result()["device_id"], state["device_id"]);
  const Json params = last_sent("USER_UNLINK")["params"];
  EXPECT_EQ(params["reason"], Json("local_unlink"));
  EXPECT_EQ(params["device_secret"], Json("[redacted]")) << "the server's refusal below shows its value";
  EXPECT_EQ(params["user_id"], state["user_id"]);
  EXPECT_EQ(params["auth_version"], Json(1));

  // Presents the unlinked device's credentials again, and the server refuses them.
  authenticate(state);
  wait_received([](const Json& m) { return m["method"] == Json("USER_UNAUTHORIZED"); });
  // Read after the refusal has arrived, so the list also shows that the refusal raised no unlinked
  // event here.
  EXPECT_EQ(run([&] { return events; }), std::vector<std::string>{"device_unregistered"});
}

TEST_F(RequestsTest, UnauthorizedReasonsAndUnlinkReasonTexts) {
  start();
  std::vector<int> reasons;
  run([&] {
    users().listen<libkestrun::internal::harnvik_user_unlinked>(
        [&](libkestrun::internal::HarnvikUserUnlinkReason r) { reasons.push_back(static_cast<int>(r)); });
    // The reasons give 1 for unlinked and 2 for role. A missing reason and one that is not a
    // string both give 0.
    users().handleUnauthorized(Json::object{{"reason", "unlinked"}});
    users().handleUnauthorized(Json::object{{"reason", "role"}});
    users().handleUnauthorized(Json::object{});
    users().handleUnauthorized(Json::object{{"reason", 7}});
  });
  EXPECT_EQ(run([&] { return reasons; }), (std::vector<int>{1, 2, 0, 0}));

  const std::pair<int, const char*> texts[] = {{0, "user_initiated"}, {1, "missing_credentials"},
                                               {2, "local_unlink"},   {3, "local_role_change"},
                                               {4, "reregister"},     {5, "unknown"}};
  auto credentials = std::make_shared<libkestrun::internal::ConnectionCredentials>("-1", "D", "S", nullptr);
  for (const auto& [reason, text] : texts) {
    // The callbacks are empty because only the outgoing reason matters here, and no reply is
    // awaited.
    run([&] {
      users().unregisterDevice(
          static_cast<libkestrun::UserUnlinkReason>(reason), credentials, [](Json&) {}, [](UserFailure) {});
    });
    EXPECT_EQ(last_sent("USER_UNLINK")["params"]["reason"], Json(text));
  }
}

// Feeds made-up replies straight to the handlers. Anything without a usable result or error code
// gives 0, and an error beside a result wins: D3 gives 1 even though an object came with it.
TEST_F(RequestsTest, RepliesOfUnexpectedShapeAreClassified) {
  start({std::chrono::milliseconds(200), {}});
  struct Case {
    const char* name;
    Json result;
    Json error;
    std::optional<int> failure;  // none: success
  };
  const Case cases[] = {
      {"array result", Json::array{}, Json(), 0},
      {"neither", Json(), Json(), 0},
      {"error without code", Json(), Json::object{}, 0},
      {"result and error", Json::object{}, Json::object{{"code", "D3"}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome;
    // Request and made-up reply share one task, so that the reply is handled before the server's
    // own can be.
    run([&] {
      users().registerDevice(Uid("u"), "V1", "macos", "m", outcome.user_success(), outcome.user_failure());
      users().handleNewDeviceResponse(last_sent("USER_NEW_DEVICE")["id"].string_value(), c.result, c.error);
    });
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.failure(), c.failure);
  }
  // An unlink error that is not an object is left to the time-out.
  server_->drop_next("USER_UNLINK", 1);
  Outcome outcome;
  auto credentials = std::make_shared<libkestrun::internal::ConnectionCredentials>("-1", "D", "S", nullptr);
  run([&] {
    users().unregisterDevice(libkestrun::UserUnlinkReason::UserInitiated, credentials, outcome.user_success(),
                             outcome.user_failure());
    // The error is a bare string, so the request stays pending and fails 200 milliseconds after it
    // was sent.
    users().handleUnlinkResponse(last_sent("USER_UNLINK")["id"].string_value(), Json(), "broken");
  });
  ASSERT_TRUE(outcome.wait());
  EXPECT_EQ(outcome.failure(), static_cast<int>(UserFailure::TimedOut));
}

}  // namespace
}  // namespace kestrun_test
