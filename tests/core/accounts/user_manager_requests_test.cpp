// Registration, linking, unregistration, automatic authorisation, user state documents and the
// reset, over a recording user server client whose replies the tests give.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/accounts/user_manager_impl.h"
#include "user_fixture.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using libkestrun::CredentialsRequest;
using libkestrun::UserActionErrorType;
using libkestrun::internal::ConnectionCredentials;
using Credentials = std::shared_ptr<ConnectionCredentials>;
using Failure = KSServerClientUserModifyFailureType;

// What the operations' callbacks received.
struct UserOutcome {
  // Ids and errors are kept in the order they arrive, so one outcome shared by several operations
  // also shows which of them answered first.
  std::vector<std::string> successes;
  std::vector<UserActionErrorType> failures;
  // The returned callback holds a pointer to this outcome. Replies come in a later run(), so the
  // outcome must stay alive and in place until the operation has been answered.
  libkestrun::UserActionSuccess success() {
    return [this](std::string id) { successes.push_back(std::move(id)); };
  }
  libkestrun::UserActionFailure failure() {
    return [this](UserActionErrorType error) { failures.push_back(error); };
  }
};

// Builds a complete identity that serves both as a stored document and as a server's reply. An id
// such as "-42" makes an anonymous user and "U1" a linked one; the device id and the secret have
// the form that the corruption check accepts.
Json stateDoc(const std::string& user_id) {
  return Json::object{{"user_id", user_id}, {"device_id", kDeviceID}, {"device_secret", kSecret}};
}

// Adds one credentials listener that lives as long as the test. Tests that call
// requestCredentials() find the state at the time of the request in heard[0] and the first change
// after it in heard[1].
class UserRequestsTest : public UserManagerTest {
 protected:
  // Listens for credentials for the whole test.
  void requestCredentials() {
    // The request is made on the core thread and the listener is called during it. That is why one
    // later change gives a size of 2 and not 1, and why heard.back() can be read straight after
    // this helper.
    request = run([&] {
      return manager->requestConnectionCredentials([&](const Credentials& c) { heard.push_back(c); });
    });
  }
  // The listener writes to heard, which is destroyed before the fixture's destructor releases the
  // manager. Cancelling here ends the calls while heard, the thread and the manager still exist.
  // Tests that made no request cancel an empty one, which does nothing.
  void TearDown() override {
    run([&] { request.cancel(); });
  }

  // Stays empty unless requestCredentials() is called; holding it is what keeps the listener
  // registered.
  CredentialsRequest request;
  // A null entry means that there was nothing to connect with at that moment.
  std::vector<Credentials> heard;
};

// This operation takes no callbacks, so its result is read from the stored document, the backup
// key and the credentials listener.
TEST_F(UserRequestsTest, AnAnonymousRegistrationStoresAndBacksUpTheSecret) {
  requestCredentials();
  run([&] { manager->registerAnonymousDevice("vendor", "macos", "Desk"); });
  EXPECT_EQ(users_client->calls(),
            (std::vector<Call>{{"registerAnonymousDevice", Json::array{"vendor", "macos", "Desk"}}}));
  // The reply is given in a run of its own, after the call has been checked, so everything below
  // follows from the reply and not from the request.
  run([&] { users_client->succeed(stateDoc("-42")); });

  EXPECT_EQ(manager->getUserId(), "-42");
  EXPECT_EQ(manager->getDeviceSecret(), kSecret);
  EXPECT_EQ(json_store.get_string(libkestrun::kDeviceSecretBackupKey), std::string(kSecret));
  // heard[0] is the null from the still unregistered store; heard[1] was brought by the reply.
  ASSERT_EQ(heard.size(), 2u);
  ASSERT_NE(heard[1], nullptr);
  EXPECT_EQ(heard[1]->user_id, "-42");
  // An id that starts with "-" belongs to an anonymous user, who connects with the device secret
  // alone.
  EXPECT_EQ(heard[1]->harnvik_credentials, nullptr);
}

// The store is empty and the server is not connected, so each operation would have had another
// answer to give: linking, for example, would report NoConnection and unregistering would succeed
// with an empty id. Getting NoSuccessCallback instead shows that the callbacks are checked first.
TEST_F(UserRequestsTest, CallbackRulesComeBeforeAnythingIsSent) {
  UserOutcome outcome;
  run([&] {
    manager->registerDevice(harnvik("U1"), "v", "macos", "n", nullptr, outcome.failure());
    manager->linkHarnvikUser(harnvik("U1"), nullptr, outcome.failure());
    manager->setAutoAuthEnabledForAccount(true, "A1", nullptr, outcome.failure());
    manager->unregisterDevice(libkestrun::UserUnlinkReason::UserInitiated, nullptr, outcome.failure());
    // Without a failure callback nothing at all happens.
    manager->registerDevice(harnvik("U1"), "v", "macos", "n", outcome.success(), nullptr);
    manager->linkHarnvikUser(harnvik("U1"), outcome.success(), nullptr);
    manager->setAutoAuthEnabledForAccount(true, "A1", outcome.success(), nullptr);
    manager->unregisterDevice(libkestrun::UserUnlinkReason::UserInitiated, outcome.success(), nullptr);
  });
  // Four errors for the first four calls; the four calls without a failure callback add neither an
  // error nor a success.
  EXPECT_EQ(outcome.failures, std::vector<UserActionErrorType>(4, UserActionErrorType::NoSuccessCallback));
  EXPECT_TRUE(outcome.successes.empty());
  EXPECT_TRUE(users_client->calls().empty());
}

// An anonymous user already counts as registered, even when the new registration brings Harnvik
// credentials. Going from "-7" to "U1" is the work of linkHarnvikUser. The refusal comes without a
// server reply, within the same run.
TEST_F(UserRequestsTest, ARegisteredDeviceIsNotRegisteredAgain) {
  storeAnonymous();
  UserOutcome outcome;
  run([&] {
    manager->registerDevice(harnvik("U1"), "v", "macos", "n", outcome.success(), outcome.failure());
  });
  EXPECT_EQ(outcome.failures, std::vector<UserActionErrorType>{UserActionErrorType::AlreadyRegistered});
  EXPECT_TRUE(users_client->calls().empty());
}

TEST_F(UserRequestsTest, ARegistrationStoresTheDocumentBeforeSuccessAndHoldsTheCredentials) {
  requestCredentials();
  std::string seen_by_success;
  run([&] {
    // The success callback reads the id back through the manager. Had the document been stored
    // after the callback, the text would end in an empty id, "U1/", and not be "U1/U1".
    manager->registerDevice(
        harnvik("U1"), "vendor", "macos", "Desk",
        [&](std::string id) { seen_by_success = id + "/" + manager->getUserId(); },
        [](UserActionErrorType) { ADD_FAILURE(); });
  });
  ASSERT_EQ(users_client->calls().size(), 1u);
  EXPECT_EQ(users_client->calls()[0].args[0], Json(Json::object{{"token", kToken},
                                                                {"token_secret", kTokenSecret},
                                                                {"type", "oauth1_desktop_prod"},
                                                                {"uid", "U1"}}));
  run([&] { users_client->succeed(stateDoc("U1")); });
  EXPECT_EQ(seen_by_success, "U1/U1");
  ASSERT_EQ(heard.size(), 2u);
  ASSERT_NE(heard[1], nullptr);
  // Nothing here calls useHarnvikCredentials, so the credentials must have been kept from the
  // registration itself. Without them a linked user would get null.
  EXPECT_EQ(heard[1]->harnvik_credentials->getUid(), "U1");
}

// Each reported failure must reach the callback as one error of the operation's own type, leave
// the device unregistered and add no timeout line to the trace.
TEST_F(UserRequestsTest, ServerFailuresAreMapped) {
  struct Case {
    Failure reported;
    UserActionErrorType expected;
  };
  // The raw value 5 shows the fallback: a failure without a mapping of its own ends as Failed,
  // just like Other.
  const std::vector<Case> cases = {{Failure::Refused, UserActionErrorType::Refused},
                                   {Failure::Other, UserActionErrorType::Failed},
                                   {Failure::RegistrationRefused, UserActionErrorType::RegistrationRefused},
                                   {static_cast<Failure>(5), UserActionErrorType::Failed}};
  // The cases can share one manager because a failed registration stores nothing. If it did, the
  // next round would end in AlreadyRegistered before reaching the client.
  for (const Case& c : cases) {
    UserOutcome outcome;
    run([&] {
      manager->registerDevice(harnvik("U1"), "v", "macos", "n", outcome.success(), outcome.failure());
    });
    run([&] { users_client->fail(c.reported); });
    EXPECT_EQ(outcome.failures, std::vector<UserActionErrorType>{c.expected});
    EXPECT_TRUE(outcome.successes.empty());
  }
  EXPECT_TRUE(traceLinesContaining("UserManager timeout").empty());
  EXPECT_FALSE(manager->deviceIsRegistered());
}

TEST_F(UserRequestsTest, ATimeOutIsTracedOnceAndUploadsTheTrace) {
  storeAnonymous();
  // Linking stops with NoConnection unless the server is connected, and then no request would be
  // waiting for the failure given below.
  server->connected = true;
  UserOutcome outcome;
  run([&] { manager->linkHarnvikUser(harnvik("U1"), outcome.success(), outcome.failure()); });
  run([&] { users_client->fail(Failure::TimedOut); });
  EXPECT_EQ(outcome.failures, std::vector<UserActionErrorType>{UserActionErrorType::TimedOut});
  // The timeout goes two ways: to the caller as TimedOut and to the trace as a single line. The
  // other failures, covered by the test above, write no such line.
  EXPECT_EQ(traceLinesContaining("UserManager timeout").size(), 1u);
  EXPECT_TRUE(tasks->has_tasks());  // the trace's upload is under way
}

// Both refusals happen before anything is sent. The first call meets an empty store and no
// connection; for the second the connection is there, but the stored id "U1" is already a linked
// one.
TEST_F(UserRequestsTest, LinkingNeedsAnUnlinkedUserAndAConnection) {
  UserOutcome outcome;
  run([&] { manager->linkHarnvikUser(harnvik("U1"), outcome.success(), outcome.failure()); });
  storeDocument(stateDoc("U1"));
  server->connected = true;
  run([&] { manager->linkHarnvikUser(harnvik("U1"), outcome.success(), outcome.failure()); });
  // One outcome collects both errors, so their order is the order of the two calls.
  EXPECT_EQ(outcome.failures, (std::vector<UserActionErrorType>{UserActionErrorType::NoConnection,
                                                                UserActionErrorType::AlreadyLinked}));
  EXPECT_TRUE(users_client->calls().empty());
}

// Callers rely on this order: the document is stored before the success callback runs, the event
// follows the callback, and the posted notification arrives last because it goes through the
// notification centre.
TEST_F(UserRequestsTest, ASuccessfulLinkStoresSucceedsPostsAndRaisesInThatOrder) {
  storeAnonymous();
  server->connected = true;
  requestCredentials();
  std::vector<std::string> events;
  // Raised directly by the manager while it handles the reply, with the previous user id and the
  // new one.
  manager->listen<libkestrun::harnvik_linked>(
      [&](std::string previous, std::string now) { events.push_back("linked " + previous + " " + now); });
  libkestrun::NotificationObserver posted = center->observe(
      libkestrun::kUserAccountLinkedHarnvik,
      [&](const std::string&, const Json& payload) { events.push_back("posted " + payload.dump()); });

  run([&] {
    manager->linkHarnvikUser(
        harnvik("U1"),
        [&](std::string id) { events.push_back("success " + id + " " + manager->getUserId()); },
        [](UserActionErrorType) { ADD_FAILURE(); });
  });
  EXPECT_EQ(
      users_client->calls(),
      (std::vector<Call>{{"linkHarnvikAccount", Json::array{Json::object{{"token", kToken},
                                                                         {"token_secret", kTokenSecret},
                                                                         {"type", "oauth1_desktop_prod"},
                                                                         {"uid", "U1"}}}}}));
  run([&] {
    // The next line runs in the same task, straight after the reply has been handled. It records
    // whether the listener has the Harnvik credentials by then, which is before the posted
    // notification can be delivered.
    users_client->succeed(stateDoc("U1"));
    events.push_back(heard.back() && heard.back()->harnvik_credentials ? "credentials" : "no credentials");
  });
  // The notification is delivered by a later task on the core thread. Without this wait, events
  // could be read before "posted null" is in it.
  settle();
  // In "success U1 U1" the first id is the callback's argument and the second is read from the
  // store; "linked -7 U1" still knows the old id although the document has been replaced by then.
  EXPECT_EQ(events,
            (std::vector<std::string>{"success U1 U1", "linked -7 U1", "credentials", "posted null"}));
  EXPECT_TRUE(manager->isHarnvikLinked());
}

// With nothing stored the user id reads as "", which does not count as linked, so the link goes
// ahead and listeners must expect an empty previous id.
TEST_F(UserRequestsTest, ALinkFromADocumentWithoutAUserIdPassesTheEmptyId) {
  server->connected = true;
  std::vector<std::string> previous;
  manager->listen<libkestrun::harnvik_linked>(
      [&](std::string before, std::string) { previous.push_back(before); });
  UserOutcome outcome;
  run([&] { manager->linkHarnvikUser(harnvik("U1"), outcome.success(), outcome.failure()); });
  run([&] { users_client->succeed(stateDoc("U1")); });
  EXPECT_EQ(previous, std::vector<std::string>{""});
}

// Without a registered user there is nothing to tell the server, so the operation succeeds
// immediately with an empty id. With one, the request carries the reason and the device's own
// credentials.
TEST_F(UserRequestsTest, UnregisteringSendsTheReasonTextAndChangesNothingLocally) {
  UserOutcome unregistered;
  run([&] {
    manager->unregisterDevice(libkestrun::UserUnlinkReason::Reregister, unregistered.success(),
                              unregistered.failure());
  });
  EXPECT_EQ(unregistered.successes, std::vector<std::string>{""});
  EXPECT_TRUE(users_client->calls().empty());

  storeAnonymous();
  // The values 0 to 4 have texts of their own; values outside that range, here 5 and -1, are sent
  // as "unknown" and do not fail.
  const std::vector<std::pair<int, std::string>> reasons = {{0, "user_initiated"}, {1, "missing_credentials"},
                                                            {2, "local_unlink"},   {3, "local_role_change"},
                                                            {4, "reregister"},     {5, "unknown"},
                                                            {-1, "unknown"}};
  for (const auto& [value, text] : reasons) {
    // Drops the previous round's call, so that the comparison below sees only the one made in this
    // round.
    users_client->clear();
    UserOutcome outcome;
    run([&] {
      manager->unregisterDevice(static_cast<libkestrun::UserUnlinkReason>(value), outcome.success(),
                                outcome.failure());
    });
    EXPECT_EQ(
        users_client->calls(),
        (std::vector<Call>{{"unregisterDevice", Json::array{text, Json::object{{"auth_version", 1},
                                                                               {"device_id", kDeviceID},
                                                                               {"device_secret", kSecret},
                                                                               {"user_id", "-7"}}}}}));
    run([&] { users_client->succeed(Json()); });
    // The reply is a JSON null, so the id handed to the callback comes from the stored document.
    // That it is "-7" in each round also shows that the round before left the document alone.
    EXPECT_EQ(outcome.successes, std::vector<std::string>{"-7"});
  }
  UserOutcome failed;
  run([&] {
    manager->unregisterDevice(libkestrun::UserUnlinkReason::UserInitiated, failed.success(),
                              failed.failure());
  });
  run([&] { users_client->fail(Failure::Other); });
  EXPECT_EQ(failed.failures, std::vector<UserActionErrorType>{UserActionErrorType::Failed});
  // Seven successes and one failure later the device is still registered: forgetting the identity
  // is left to _reset_data().
  EXPECT_TRUE(manager->deviceIsRegistered());
}

TEST_F(UserRequestsTest, AutoAuthorisationNeedsAnAssociatedAccountAndAConnection) {
  // A1 appears twice, the second time without "authorized", and A2 is authorised but not
  // associated. None of the entries has "auto_authorize" yet, so a true value further down can
  // only come from the operation.
  storeDocument(Json::object{
      {"user_id", "-7"},
      {"email_account_assocs",
       Json::array{Json::object{{"accountID", "A1"}, {"associated", true}, {"authorized", true}},
                   Json::object{{"accountID", "A2"}, {"associated", false}, {"authorized", true}},
                   Json::object{{"accountID", "A1"}, {"associated", true}}}}});
  UserOutcome outcome;
  // The server is not connected for these three calls. A9 is unknown and A2 is not associated, and
  // both report Failed; only A1 gets as far as NoConnection. The account is therefore checked
  // before the connection.
  run([&] { manager->setAutoAuthEnabledForAccount(true, "A9", outcome.success(), outcome.failure()); });
  run([&] { manager->setAutoAuthEnabledForAccount(true, "A2", outcome.success(), outcome.failure()); });
  run([&] { manager->setAutoAuthEnabledForAccount(true, "A1", outcome.success(), outcome.failure()); });
  EXPECT_EQ(outcome.failures,
            (std::vector<UserActionErrorType>{UserActionErrorType::Failed, UserActionErrorType::Failed,
                                              UserActionErrorType::NoConnection}));
  EXPECT_TRUE(users_client->calls().empty());

  server->connected = true;
  run([&] { manager->setAutoAuthEnabledForAccount(true, "A1", outcome.success(), outcome.failure()); });
  EXPECT_EQ(users_client->calls(),
            (std::vector<Call>{{"setAutoAuthEnabledForAccount", Json::array{true, "A1"}}}));
  // The reply is an empty object, so the new flag is taken from the request and not from the
  // server's answer.
  run([&] { users_client->succeed(Json::object{}); });
  EXPECT_EQ(outcome.successes, std::vector<std::string>{"A1"});
  auto associations = manager->emailAccountAssociations();
  EXPECT_TRUE((*associations)[0]->auto_authorize);
  EXPECT_FALSE((*associations)[1]->auto_authorize);
  EXPECT_TRUE((*associations)[2]->auto_authorize);  // every association of the account
}

// The server's list replaces the stored one: A is missing from it and is dropped, B is updated, C
// and D are new. What the manager knows beyond the list, such as B's has_associated, is carried
// over by account id.
TEST_F(UserRequestsTest, AStateDocumentRebuildsTheAssociationsInTheServersOrder) {
  storeDocument(Json::object{
      {"user_id", "-7"},
      {"kept", "yes"},
      {"email_account_assocs",
       Json::array{Json::object{{"accountID", "A"}, {"emailAddress", "a@example.com"}},
                   Json::object{
                       {"accountID", "B"}, {"emailAddress", "old@example.com"}, {"has_associated", true}}}}});
  run([&] {
    manager->updateFromStateDoc(Json::object{
        {"accounts",
         Json::array{
             Json::object{{"account_id", "B"}, {"name", "b@example.com"}, {"type", 4}, {"authorized", false}},
             Json::object{{"account_id", "C"},
                          {"name", "c@example.com"},
                          {"type", 1},
                          {"authorized", true},
                          {"associated", false},
                          {"auto_authorize", true}},
             Json::object{{"account_id", "D"}, {"authorized", true}, {"associated", true}}}},
        {"account_docs", Json::array{Json::object{{"account_id", "C"}}}},
        {"has_desktop", true},
        {"device_secret", std::string(35, 'a')}});
  });
  auto associations = manager->emailAccountAssociations();
  ASSERT_EQ(associations->size(), 3u);
  EXPECT_EQ((*associations)[0]->accountID, "B");
  EXPECT_EQ((*associations)[0]->emailAddress, "b@example.com");
  EXPECT_EQ((*associations)[0]->emailType, libkestrun::EmailAccountType::Outlook);
  EXPECT_TRUE((*associations)[0]->has_associated);  // never cleared here
  EXPECT_EQ((*associations)[1]->accountID, "C");
  EXPECT_FALSE((*associations)[1]->has_associated);
  EXPECT_EQ((*associations)[2]->accountID, "D");
  // D's entry says nothing about has_associated; being associated now is enough to set it. C is
  // not associated, so its flag stays false.
  EXPECT_TRUE((*associations)[2]->has_associated);
  // Only C is authorised, unassociated, auto-authorising and never associated.
  EXPECT_EQ(accounts.calls(),
            (std::vector<Call>{{"associateEmailAccount", Json::array{"C"}},
                               {"updateFromStateDoc", Json::array{Json::object{{"account_id", "C"}}}}}));
  // Members that the state document does not mention survive, because it is merged into the stored
  // document and does not replace it.
  EXPECT_EQ((*storedDocument())["kept"], Json("yes"));
  EXPECT_TRUE(manager->hasDesktopApp());
  // A 35-character secret is stored but not backed up, and the document is reported corrupt.
  EXPECT_EQ(manager->getDeviceSecret(), std::string(35, 'a'));
  EXPECT_EQ(json_store.get_string(libkestrun::kDeviceSecretBackupKey), std::nullopt);
  EXPECT_EQ(traceLinesContaining("corrupted_update_from_state_doc").size(), 1u);

  // Without an "accounts" array the associations stay; an empty document still creates one.
  run([&] { manager->updateFromStateDoc(Json::object{{"accounts", "none"}}); });
  // "none" is a string and not an array, so it is ignored; treating it as an empty list would have
  // removed all three associations.
  EXPECT_EQ(manager->emailAccountAssociations()->size(), 3u);
  // Removes the stored document, so that the next update starts from nothing.
  run([&] { manager->_reset_data(); });
  run([&] { manager->updateFromStateDoc(Json::object{}); });
  // Here the document is created, as an empty object. _setUserDocFields, by contrast, writes
  // nothing when no document exists.
  EXPECT_EQ(storedDocument(), Json(Json::object{}));
}

TEST_F(UserRequestsTest, ResetForgetsTheIdentityAndTellsTheRequestersOnce) {
  storeDocument(stateDoc("U1"));
  // storeDocument() writes past the manager and makes no backup, so one is placed here for the
  // reset to remove.
  json_store.set(libkestrun::kDeviceSecretBackupKey, std::string(kSecret));
  run([&] { manager->useHarnvikCredentials(harnvik("U1")); });
  requestCredentials();
  // U1 is linked and its credentials were given above, so the listener starts with a usable set.
  // The null after the reset is then a real change.
  ASSERT_NE(heard.back(), nullptr);
  run([&] { manager->_reset_data(); });
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1], nullptr);
  EXPECT_FALSE(manager->deviceIsRegistered());
  EXPECT_EQ(json_store.get_string(libkestrun::kDeviceSecretBackupKey), std::nullopt);
  EXPECT_EQ(traceLinesContaining("UserManager _reset_data").size(), 1u);
  // The Harnvik credentials are gone too: a new registration as U1 starts without them.
  storeDocument(stateDoc("U1"));
  // A linked user without Harnvik credentials gets null. Had the old ones survived the reset,
  // their uid "U1" would match this document and a full set would come back.
  EXPECT_EQ(run([&] { return manager->_connectionCredentials(); }), nullptr);
}

}  // namespace
}  // namespace kestrun_test
