// The account operations through the server, over a recording fake of the account requests: the
// checks at the call, the requests sent, the replies' changes and notifications, the documents
// and notifications of the server, and local removal.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <utility>

#include "accounts_fixture.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using libkestrun::AccountActionErrorType;
using libkestrun::EmailAccountType;
using Code = KSServerClientAccountModifyFailureType;

// What an operation called back with.
struct Outcome {
  // Empty until a success callback, so an empty id reported as a success differs from no callback.
  std::optional<std::string> success;
  // Kept as a number, so that a test can compare it with the plain error numbers in its tables.
  std::optional<int> failure;
  // Counts both callbacks together: 1 means exactly one answer, and 0 means that a request is
  // still waiting or that nothing was called.
  int calls = 0;

  // The callback writes into this Outcome through its pointer, so the Outcome must still be there
  // when the reply arrives.
  libkestrun::AccountSuccess on_success() {
    return [this](std::string id) {
      success = id;
      ++calls;
    };
  }
  libkestrun::AccountFailure on_failure() {
    return [this](AccountActionErrorType error) {
      failure = static_cast<int>(error);
      ++calls;
    };
  }
};

class AccountRequestsTest : public AccountsTest {
 protected:
  // Ten primary accounts a0@x .. a9@x when `count` is 10.
  void start_with_primaries(int count) {
    // Account Ai has the address ai@x, for example A3 with a3@x. The notifications are read and
    // dropped at the end, so that a test sees only its own.
    Json::array records;
    for (int i = 0; i < count; ++i)
      records.push_back(stored_account("A" + std::to_string(i), "a" + std::to_string(i) + "@x"));
    start_with(records);
    notifications();
  }

  // The token stands for the access code or the password, depending on the type. When the manager
  // refuses at the call, the failure is already set on return; when it sends a request, the count
  // is still 0.
  Outcome add(const std::string& address, EmailAccountType type, const std::string& token = "token") {
    Outcome outcome;
    manager->addEmailAccount(address, token, type, "de", outcome.on_success(), outcome.on_failure());
    return outcome;
  }

  // Also makes values that have no name in the enum, such as 7 and -1, to test the range check.
  static EmailAccountType type(int value) { return static_cast<EmailAccountType>(value); }
};

TEST_F(AccountRequestsTest, AddSendsTheAccessCodeOrTheAddressAndPasswordByType) {
  // Types 1, 3 and 4 send the token without the address; types 2 and 6 send the address as well,
  // and the token as the password.
  const struct {
    int type;
    Call request;
  } cases[] = {
      {1, {"addEmailAccountWithAccessCode", Json::array{"token", 1, "de"}}},
      {3, {"addEmailAccountWithAccessCode", Json::array{"token", 3, "de"}}},
      {4, {"addEmailAccountWithAccessCode", Json::array{"token", 4, "de"}}},
      {2, {"addEmailAccountWithPassword", Json::array{"me@x", "token", 2, "de"}}},
      {6, {"addEmailAccountWithPassword", Json::array{"me@x", "token", 6, "de"}}},
  };
  for (const auto& c : cases) {
    // The fake goes on recording from round to round, so it is emptied to compare exactly one
    // request.
    requests->clear();
    Outcome outcome = add("me@x", type(c.type));
    EXPECT_EQ(requests->calls(), std::vector<Call>{c.request}) << c.type;
    // No callback may run before the server has answered.
    EXPECT_EQ(outcome.calls, 0);
    // Answers the request that is still open before the next round starts. The failure stores no
    // account, so me@x can be added again.
    requests->fail(Code::Other);
  }
  // Exchange and every number outside the known kinds are refused at the call (decision: above 6
  // and below 1 too).
  for (int refused : {0, 5, 7, -1}) {
    // Emptied again, so that the check below proves that the refused type sent nothing.
    requests->clear();
    Outcome outcome = add("me@x", type(refused));
    EXPECT_EQ(outcome.failure, 9) << refused;
    EXPECT_TRUE(requests->calls().empty()) << refused;
  }
}

TEST_F(AccountRequestsTest, ASuccessfulAddStoresTheAccountItsAliasesAndTheDefault) {
  Outcome outcome = add("me@x", EmailAccountType::ICloud);
  // The reply has no name, and its alias list holds a string and an address that is a number. Both
  // are skipped, leaving one@x and two@x.
  requests->reply(Json::object{
      {"account_id", "A1"},
      {"data", "me@x"},
      {"type", 2},
      {"aliases", Json::array{Json::object{{"address", "one@x"}}, "junk", Json::object{{"address", 5}},
                              Json::object{{"address", "two@x"}}}}});
  EXPECT_EQ(outcome.success, "A1");
  EXPECT_EQ(outcome.calls, 1);
  auto record = manager->emailAccountWithID("A1");
  ASSERT_NE(record, nullptr);
  // Without a name in the reply the address serves as the name, and the aliases take the same name
  // from their account.
  EXPECT_EQ(record->emailName, "me@x");
  EXPECT_TRUE(record->isPrimary);
  EXPECT_TRUE(record->authenticated);
  EXPECT_TRUE(manager->isAccountAuthenticated("A1"));
  EXPECT_EQ(record->emailType, EmailAccountType::ICloud);
  // The first account of an empty store becomes the default without a call to setDefaultAccount.
  EXPECT_EQ(manager->getDefaultAccount()->accountID, "A1");
  auto aliases = manager->allSecondaryEmailAccountsForPrimaryAccountID("A1");
  ASSERT_EQ(aliases->size(), 2u);
  EXPECT_EQ((*aliases)[0]->emailAddress, "one@x");
  EXPECT_EQ((*aliases)[0]->parentAccountID, "A1");
  EXPECT_EQ((*aliases)[0]->emailName, "me@x");
  EXPECT_EQ((*aliases)[1]->emailAddress, "two@x");
  // The account and its two aliases. The skipped list entries leave no record behind.
  EXPECT_EQ(stored().array_items().size(), 3u);
  // The aliases are announced first, by one notification without an id, and then the account with
  // its id. A listener cannot tell from the first which account has changed.
  EXPECT_EQ(notifications(), (std::vector<Notification>{{"com.kestrun.account.added.locally", nullptr},
                                                        {"com.kestrun.account.added.locally", "A1"}}));
}

TEST_F(AccountRequestsTest, AddChecksTheAddressBeforeTheLimitAndTheConnection) {
  start_with_primaries(10);
  // With ten accounts and no connection, a known address fails all three checks, so the error
  // number shows which one runs first.
  server->connected = false;
  server->clear();
  // Error 4 for the known address and 8 for the new one: the address is checked before the limit,
  // and the limit before the connection.
  EXPECT_EQ(add("a3@x", EmailAccountType::Gmail).failure, 4);
  EXPECT_TRUE(server->calls().empty());
  EXPECT_EQ(add("new@x", EmailAccountType::Gmail).failure, 8);
  EXPECT_TRUE(server->calls().empty());

  // Nine accounts leave room for one more, so the missing connection is now the first obstacle,
  // with error 1.
  start_with_primaries(9);
  EXPECT_EQ(add("new@x", EmailAccountType::Gmail).failure, 1);
  server->connected = true;
  // The same call goes out once the connection is back, and no callback runs until the reply.
  EXPECT_EQ(add("new@x", EmailAccountType::Gmail).calls, 0);  // sent
  EXPECT_EQ(requests->calls().size(), 1u);
}

TEST_F(AccountRequestsTest, CallbacksAreCheckedFirstAndNeverCalledEmpty) {
  Outcome outcome;
  // Without a failure callback the call ends silently: nothing is sent, and the success callback
  // that was given is not used either.
  manager->addEmailAccount("me@x", "t", EmailAccountType::Gmail, "en", outcome.on_success(), nullptr);
  manager->associateEmailAccount("A", outcome.on_success(), nullptr);
  manager->reauthorizeEmailAccount("me@x", "t", EmailAccountType::Gmail, outcome.on_success(), nullptr);
  manager->updateEmailAccountName("A", "n", outcome.on_success(), nullptr);
  EXPECT_EQ(outcome.calls, 0);
  // Without a success callback there is still someone to tell, so the call reports error 9 and
  // sends nothing.
  manager->addEmailAccount("me@x", "t", EmailAccountType::Gmail, "en", nullptr, outcome.on_failure());
  EXPECT_EQ(outcome.failure, 9);
  // Cleared, or the second check would pass on the error left by the first call.
  outcome.failure.reset();
  manager->associateEmailAccount("A", nullptr, outcome.on_failure());
  EXPECT_EQ(outcome.failure, 9);
  EXPECT_TRUE(requests->calls().empty());
}

TEST_F(AccountRequestsTest, ServerFailuresMapToAccountErrors) {
  // Several server codes may share one account error: Other and EmptyArguments both become 3, so
  // the caller cannot tell them apart.
  const struct {
    Code code;
    int error;
  } cases[] = {{Code::Refused, 2},
               {Code::ImapFoldersDisabled, 6},
               {Code::NoSuchAccount, 5},
               {Code::Other, 3},
               {Code::EmptyArguments, 3}};
  for (const auto& c : cases) {
    // The same address works in every round because a failed add leaves no record.
    Outcome outcome = add("me@x", EmailAccountType::Gmail);
    requests->fail(c.code);
    EXPECT_EQ(outcome.failure, c.error) << static_cast<int>(c.code);
    EXPECT_EQ(outcome.calls, 1);
  }
  // No failure may leave a trace: no account and no notification.
  EXPECT_FALSE(manager->hasAccounts());
  EXPECT_TRUE(notifications().empty());
}

// Decision: a reply without an account id stores nothing and reports a rejection.
TEST_F(AccountRequestsTest, AReplyWithoutAnAccountIdIsARejection) {
  // The id is missing, empty or a number, or the reply is no object at all. All four count as
  // having no id, even the first, which does carry an address.
  for (const Json& reply : {Json(Json::object{{"data", "me@x"}}), Json(Json::object{{"account_id", ""}}),
                            Json(Json::object{{"account_id", 7}}), Json(nullptr)}) {
    Outcome outcome = add("me@x", EmailAccountType::Gmail);
    requests->reply(reply);
    EXPECT_EQ(outcome.failure, 3) << reply.dump();
    EXPECT_FALSE(outcome.success);
  }
  EXPECT_FALSE(manager->hasAccounts());
  // Null means that the store was never written; an empty array would mean that a list had been
  // saved.
  EXPECT_TRUE(stored().is_null());
  EXPECT_TRUE(notifications().empty());

  json_t* document = json_pack("{s:s}", "data", "me@x");
  // The same rule for the documents of the server. This call has no callback and reports the
  // missing id by returning an empty string.
  EXPECT_EQ(manager->updateFromStateDoc(document), "");
  json_decref(document);
  EXPECT_FALSE(manager->hasAccounts());
  EXPECT_TRUE(notifications().empty());
}

TEST_F(AccountRequestsTest, AssociateChecksTheLimitAndTheConnection) {
  // The limit of ten holds for associated accounts too, because they become primary accounts of
  // this store.
  start_with_primaries(10);
  Outcome full;
  manager->associateEmailAccount("B", full.on_success(), full.on_failure());
  EXPECT_EQ(full.failure, 8);

  // One account is below the limit, so the missing connection decides.
  start_with_primaries(1);
  server->connected = false;
  Outcome offline;
  manager->associateEmailAccount("B", offline.on_success(), offline.on_failure());
  EXPECT_EQ(offline.failure, 1);

  server->connected = true;
  Outcome unknown;
  manager->associateEmailAccount("B", unknown.on_success(), unknown.on_failure());
  // Only the id is sent. The address and the name come with the reply.
  EXPECT_EQ(requests->calls(), (std::vector<Call>{{"associateAccount", Json::array{"B"}}}));
  requests->fail(Code::NoSuchAccount);
  EXPECT_EQ(unknown.failure, 5);

  Outcome known;
  manager->associateEmailAccount("B", known.on_success(), known.on_failure());
  // A name in the reply goes before the address: the record is called Bee, not b@x.
  requests->reply(Json::object{{"account_id", "B"}, {"data", "b@x"}, {"name", "Bee"}});
  EXPECT_EQ(known.success, "B");
  EXPECT_EQ(manager->emailAccountWithID("B")->emailName, "Bee");
  // One notification only, because the reply brought no aliases and the refused and failed
  // attempts before it posted nothing.
  EXPECT_EQ(notifications(), (std::vector<Notification>{{"com.kestrun.account.added.locally", "B"}}));
}

TEST_F(AccountRequestsTest, ReauthorizeFindsThePrimaryAccountByAddress) {
  start_with(Json::array{stored_account("P", "me@x"), stored_account("S", "alias@x", false, "P")});
  // P starts out not authenticated, so that the success below has something to change.
  manager->invalidateAccount("P");
  notifications();
  Outcome unknown;
  // The address of an alias does not lead to its primary account; it is treated as unknown, with
  // error 5.
  manager->reauthorizeEmailAccount("alias@x", "t", EmailAccountType::Gmail, unknown.on_success(),
                                   unknown.on_failure());
  EXPECT_EQ(unknown.failure, 5);
  Outcome empty;
  // An empty token is refused at the call with error 2, the number that a refusal by the server
  // also gives.
  manager->reauthorizeEmailAccount("me@x", "", EmailAccountType::Gmail, empty.on_success(),
                                   empty.on_failure());
  EXPECT_EQ(empty.failure, 2);
  Outcome exchange;
  manager->reauthorizeEmailAccount("me@x", "t", EmailAccountType::Exchange, exchange.on_success(),
                                   exchange.on_failure());
  EXPECT_EQ(exchange.failure, 9);
  server->connected = false;
  Outcome offline;
  manager->reauthorizeEmailAccount("me@x", "t", EmailAccountType::Gmail, offline.on_success(),
                                   offline.on_failure());
  EXPECT_EQ(offline.failure, 1);
  EXPECT_TRUE(requests->calls().empty());

  server->connected = true;
  Outcome code, password;
  // Both requests are open at once. The fake answers in the order of sending, so the reply below
  // belongs to the access code and the failure after it to the password.
  manager->reauthorizeEmailAccount("me@x", "code", EmailAccountType::Outlook, code.on_success(),
                                   code.on_failure());
  manager->reauthorizeEmailAccount("me@x", "pw", EmailAccountType::Yahoo, password.on_success(),
                                   password.on_failure());
  // The account is looked up by address, but the request carries its id P. Outlook goes by access
  // code and Yahoo by password.
  EXPECT_EQ(requests->calls(),
            (std::vector<Call>{{"reauthorizeEmailAccountWithAccessCode", Json::array{"P", "code"}},
                               {"reauthorizeEmailAccountWithPassword", Json::array{"P", "pw"}}}));
  // The reply needs no content: the id passed to the callback is the one found before sending.
  requests->reply();
  EXPECT_EQ(code.success, "P");
  EXPECT_TRUE(manager->isAccountAuthenticated("P"));
  EXPECT_EQ(stored_record("P")["authenticated"], Json(true));
  requests->fail(Code::Timeout);
  EXPECT_EQ(password.failure, 7);
  // Only the successful request is announced. The refusals and the timeout leave the account alone
  // and post nothing.
  EXPECT_EQ(notifications(), (std::vector<Notification>{{"com.kestrun.account.modified.locally", "P"}}));
}

TEST_F(AccountRequestsTest, RenamingAnAccountRenamesItsAliases) {
  start_with(
      Json::array{stored_account("P", "me@x", true, "", "Old"), stored_account("S", "alias@x", false, "P")});
  notifications();
  Outcome alias;
  // An alias has no name of its own to change and gets the same error 5 as an unknown account.
  manager->updateEmailAccountName("S", "New", alias.on_success(), alias.on_failure());
  EXPECT_EQ(alias.failure, 5);
  Outcome unknown;
  manager->updateEmailAccountDescription("nobody", "x", unknown.on_success(), unknown.on_failure());
  EXPECT_EQ(unknown.failure, 5);
  EXPECT_TRUE(requests->calls().empty());

  Outcome renamed;
  manager->updateEmailAccountName("P", "New Name", renamed.on_success(), renamed.on_failure());
  // The request carries both the name and the description, so the unchanged description Old is
  // sent along with the new name.
  EXPECT_EQ(requests->calls(),
            (std::vector<Call>{{"updateEmailAccount", Json::array{"P", "New Name", "Old"}}}));
  requests->reply();
  EXPECT_EQ(renamed.success, "P");
  // S had no description before and has Old afterwards: the aliases are given both values, not
  // just the changed one.
  for (const char* id : {"P", "S"}) {
    EXPECT_EQ(stored_record(id)["emailName"], Json("New Name")) << id;
    EXPECT_EQ(stored_record(id)["emailDescription"], Json("Old")) << id;
  }
  // One notification for the account. Its aliases have changed too but are not announced.
  EXPECT_EQ(notifications(), (std::vector<Notification>{{"com.kestrun.account.modified.locally", "P"}}));
}

TEST_F(AccountRequestsTest, AddingAndRemovingAliases) {
  start_with(Json::array{stored_account("P", "me@x"), stored_account("S", "alias@x", false, "P")});
  notifications();
  // All four are decided from the stored records, before a request is made. Error 5 covers a
  // missing account and a missing alias alike, and 4 an address that is already there.
  const struct {
    bool add;
    const char* primary;
    const char* address;
    std::optional<int> failure;
  } refused[] = {
      {true, "S", "new@x", 5},     // not a primary account
      {true, "P", "alias@x", 4},   // already there
      {false, "P", "other@x", 5},  // no such alias
      {false, "nobody", "alias@x", 5},
  };
  for (const auto& c : refused) {
    Outcome outcome;
    if (c.add) {
      manager->addEmailAlias(c.primary, c.address, outcome.on_success(), outcome.on_failure());
    } else {
      manager->removeEmailAlias(c.primary, c.address, outcome.on_success(), outcome.on_failure());
    }
    EXPECT_EQ(outcome.failure, c.failure) << c.primary << " " << c.address;
  }
  Outcome empty;
  manager->addEmailAlias("P", "", empty.on_success(), empty.on_failure());
  // Adding an empty address counts as done: success at once, with no request and no record.
  EXPECT_EQ(empty.success, "P");
  EXPECT_TRUE(requests->calls().empty());

  Outcome added, removed;
  // The addition and the removal wait together. The two replies below answer them in this order,
  // and until then the aliases stay as they are.
  manager->addEmailAlias("P", "new@x", added.on_success(), added.on_failure());
  manager->removeEmailAlias("P", "alias@x", removed.on_success(), removed.on_failure());
  EXPECT_EQ(requests->calls(),
            (std::vector<Call>{{"addAliasToEmailAccount", Json::array{"P", "new@x"}},
                               {"removeAliasFromEmailAccount", Json::array{"P", "alias@x"}}}));
  requests->reply();
  requests->reply();
  EXPECT_EQ(added.success, "P");
  EXPECT_EQ(removed.success, "P");
  auto aliases = manager->allSecondaryEmailAccountsForPrimaryAccountID("P");
  ASSERT_EQ(aliases->size(), 1u);
  EXPECT_EQ((*aliases)[0]->emailAddress, "new@x");
  EXPECT_FALSE(manager->hasEmailAddress("alias@x"));
  // The removal names no account: the primary stays.
  EXPECT_EQ(notifications(), (std::vector<Notification>{{"com.kestrun.account.added.locally", "P"},
                                                        {"com.kestrun.account.removed.locally", nullptr}}));
}

// The reply handler has to look at the aliases again when it runs. The check made at the call is
// out of date by then, because the notice has already stored new@x.
TEST_F(AccountRequestsTest, AnAliasMadeByAnAuthNoticeBeforeTheReplyIsNotMadeTwice) {
  start_with(Json::array{stored_account("P", "me@x")});
  Outcome added;
  manager->addEmailAlias("P", "new@x", added.on_success(), added.on_failure());
  json_t* aliases = json_pack("[{s:s}]", "address", "new@x");
  manager->handleAccountAuthorized("P", "", "", aliases);
  json_decref(aliases);
  requests->reply();
  // The caller is still told of success, since the alias exists as asked.
  EXPECT_EQ(added.success, "P");
  EXPECT_EQ(manager->allSecondaryEmailAccountsForPrimaryAccountID("P")->size(), 1u);
}

TEST_F(AccountRequestsTest, AnAuthNotificationUpdatesOnlyAKnownAccount) {
  start_with(Json::array{stored_account("P", "me@x"), stored_account("S", "old@x", false, "P")});
  notifications();
  const Json before = stored();
  // The same list serves for both calls and is released only after the second.
  json_t* aliases = json_pack("[{s:s}, {s:s}]", "address", "keep@x", "address", "new@x");
  // A notice for an unknown account creates nothing, unlike a state document, which does add the
  // account it names.
  manager->handleAccountAuthorized("nobody", "Name", "Label", aliases);
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(manager->emailAccountWithID("nobody"), nullptr);
  EXPECT_TRUE(notifications().empty());

  // The list replaces the aliases: old@x is not in it and goes, while keep@x and new@x are made.
  manager->handleAccountAuthorized("P", "", "Label", aliases);
  json_decref(aliases);
  auto record = manager->emailAccountWithID("P");
  EXPECT_TRUE(record->authenticated);
  EXPECT_EQ(record->emailName, "");  // an empty name is not taken
  EXPECT_EQ(record->emailDescription, "Label");
  std::set<std::string> addresses;
  // The variable keeps the list alive for the loop over its records.
  const libkestrun::EmailAccountList aliases_of_p =
      manager->allSecondaryEmailAccountsForPrimaryAccountID("P");
  for (const auto& alias : *aliases_of_p) {
    addresses.insert(alias->emailAddress);
  }
  EXPECT_EQ(addresses, (std::set<std::string>{"keep@x", "new@x"}));
  EXPECT_FALSE(manager->hasEmailAddress("old@x"));
  // One notification for the two new aliases and one for the removed one, with the additions
  // first. Neither names the account.
  EXPECT_EQ(notifications(), (std::vector<Notification>{{"com.kestrun.account.added.locally", nullptr},
                                                        {"com.kestrun.account.removed.locally", nullptr}}));

  // Null aliases leave the aliases alone.
  manager->handleAccountAuthorized("P", "Me", "", nullptr);
  EXPECT_EQ(manager->getNumberOfSecondaryAccountsForPrimaryAccount("P"), 2u);
  EXPECT_EQ(manager->emailAccountWithID("P")->emailDescription, "Label");
  EXPECT_EQ(stored_record("P")["emailName"], Json("Me"));
}

TEST_F(AccountRequestsTest, InvalidationPostsTheAddress) {
  // Written out by hand, because the test needs an account that is authenticated from the start.
  start_with(
      Json::array{Json::object{{"accountID", "P"}, {"emailAddress", "me@x"}, {"authenticated", true}}});
  notifications();
  // The unknown and the empty id are passed over without a notification, so the one expected below
  // comes from P.
  manager->invalidateAccount("nobody");
  manager->invalidateAccount("");
  manager->invalidateAccount("P");
  EXPECT_FALSE(manager->isAccountAuthenticated("P"));
  EXPECT_EQ(stored_record("P")["authenticated"], Json(false));
  // The payload is the address and not the id, unlike in the notifications for added and removed
  // accounts.
  EXPECT_EQ(notifications(), (std::vector<Notification>{{"com.kestrun.account.invalidated", "me@x"}}));
}

// The server's next word that the account is authorised undoes an invalidation: the record and
// the set of authenticated accounts both hold it again.
TEST_F(AccountRequestsTest, AnAuthNoticeAuthenticatesAnInvalidatedAccountAgain) {
  start_with(
      Json::array{Json::object{{"accountID", "P"}, {"emailAddress", "me@x"}, {"authenticated", true}}});
  manager->invalidateAccount("P");
  ASSERT_FALSE(manager->isAccountAuthenticated("P"));
  // Checks the second place that holds the state. If the notice restored only the record, this
  // query would go on returning an empty id.
  ASSERT_EQ(manager->firstAuthenticatedAccountID(), "");

  manager->handleAccountAuthorized("P", "", "", nullptr);
  EXPECT_TRUE(manager->isAccountAuthenticated("P"));
  EXPECT_EQ(manager->firstAuthenticatedAccountID(), "P");
  EXPECT_TRUE(manager->emailAccountWithID("P")->authenticated);
  EXPECT_EQ(stored_record("P")["authenticated"], Json(true));
}

TEST_F(AccountRequestsTest, RemovingAPrimaryAccountLocallyTakesItsAliasesAndChoosesANewDefault) {
  start_with(Json::array{stored_account("P", "me@x"), stored_account("S", "alias@x", false, "P"),
                         stored_account("Q", "q@x")});
  // Makes sure that the account to be removed is the default, so that the removal must choose
  // another one.
  manager->setDefaultAccount("P");
  notifications();
  // Takes S along and passes the default to Q, in the store too. Q is the only record left.
  manager->removeAccountLocally("P");
  EXPECT_EQ(*manager->allAccountIDs(), (std::vector<std::string>{"Q"}));
  EXPECT_EQ(manager->getDefaultAccount()->accountID, "Q");
  EXPECT_EQ(stored_record("Q")["isDefault"], Json(true));
  EXPECT_EQ(stored().array_items().size(), 1u);
  // The notification is posted even for an unknown id, so a listener must expect ids it does not
  // know.
  manager->removeAccountLocally("nobody");
  EXPECT_EQ(notifications(), (std::vector<Notification>{{"com.kestrun.account.removed.locally", "P"},
                                                        {"com.kestrun.account.removed.locally", "nobody"}}));
}

// Decision: every user state document carries the accounts again; what only this device knows of
// an account stays.
TEST_F(AccountRequestsTest, AStateDocumentKeepsTheLocalFieldsOfAnAccount) {
  start_with(Json::array{stored_account("P", "me@x"), stored_account("Q", "q@x")});
  // Sets the three values that the document below lacks: the default flag, the signature and the
  // spam flag. Building a fresh record from the document alone would lose them.
  manager->setDefaultAccount("P");
  manager->setEmailSignature("P", "-- me");
  manager->setHasSpam("P", false);
  notifications();
  json_t* document =
      json_pack("{s:s, s:s, s:s, s:i}", "account_id", "P", "data", "me@x", "name", "Me", "type", 1);
  EXPECT_EQ(manager->updateFromStateDoc(document), "P");
  json_decref(document);
  auto record = manager->emailAccountWithID("P");
  EXPECT_EQ(record->emailSignature, "-- me");
  EXPECT_FALSE(record->hasSpam);
  EXPECT_TRUE(record->isDefault);
  // The name does come from the document, which shows that the record was updated and not simply
  // left as it was.
  EXPECT_EQ(record->emailName, "Me");
  EXPECT_EQ(manager->getDefaultAccount()->accountID, "P");
  EXPECT_EQ(stored_record("P")["isDefault"], Json(true));
  EXPECT_TRUE(manager->hasEmailAddress("me@x"));
  // The notification for an added account is also posted when the document only updates a known
  // one.
  EXPECT_EQ(notifications(), (std::vector<Notification>{{"com.kestrun.account.added.locally", "P"}}));

  // The kept values must be in the store as well and not just in memory.
  reopen();
  EXPECT_EQ(manager->getDefaultAccount()->accountID, "P");
  EXPECT_EQ(manager->emailAccountWithID("P")->emailSignature, "-- me");
}

// Decision: a user state document lists the user's accounts whenever the user's settings or
// accounts change; it says nothing of the mailbox's credentials. Only an AUTH notice or a create,
// associate or update reply confirms them, so an invalidation this device learned stays through a
// state document, also across a restart, and a new account from one starts authenticated.
TEST_F(AccountRequestsTest, AStateDocumentLeavesAnInvalidatedAccountInvalidated) {
  start_with(
      Json::array{Json::object{{"accountID", "P"}, {"emailAddress", "me@x"}, {"authenticated", true}}});
  // P is invalidated before the documents arrive, so a document that set the flag again would be
  // noticed.
  manager->invalidateAccount("P");
  notifications();
  // The same kind of document for a known account and for a new one: P stays invalidated, and Q
  // starts out authenticated.
  for (const auto& [id, address] : {std::pair{"P", "me@x"}, std::pair{"Q", "q@x"}}) {
    json_t* document = json_pack("{s:s, s:s, s:s}", "account_id", id, "data", address, "name", "Named");
    EXPECT_EQ(manager->updateFromStateDoc(document), id);
    json_decref(document);
  }
  auto record = manager->emailAccountWithID("P");
  // Proves that the document was applied, so the flag checked next was kept on purpose and not
  // because the document was ignored.
  EXPECT_EQ(record->emailName, "Named");
  EXPECT_FALSE(record->authenticated);
  EXPECT_FALSE(manager->isAccountAuthenticated("P"));
  EXPECT_EQ(stored_record("P")["authenticated"], Json(false));
  EXPECT_TRUE(manager->isAccountAuthenticated("Q"));
  EXPECT_EQ(stored_record("Q")["authenticated"], Json(true));
  // The flag is read from the store again, which is what carries the invalidation across a
  // restart.
  reopen();
  EXPECT_FALSE(manager->isAccountAuthenticated("P"));
  EXPECT_FALSE(manager->emailAccountWithID("P")->authenticated);

  Outcome associated;
  // Associating an account that is already here is not refused. Its reply has the same id and
  // address as the document but does confirm the credentials, so the flag returns.
  manager->associateEmailAccount("P", associated.on_success(), associated.on_failure());
  requests->reply(Json::object{{"account_id", "P"}, {"data", "me@x"}});
  EXPECT_EQ(associated.success, "P");
  EXPECT_TRUE(manager->isAccountAuthenticated("P"));
  EXPECT_EQ(stored_record("P")["authenticated"], Json(true));
}

TEST_F(AccountRequestsTest, WithoutAnAccountRequestClientTheRequestFails) {
  // The add passes its own checks and fails only when it looks for the client. The caller gets
  // error 3, the same as for a rejected request, and gets it exactly once.
  libkestrun::internal::account_server_client_set_instance(nullptr);
  Outcome outcome = add("me@x", EmailAccountType::Gmail);
  EXPECT_EQ(outcome.failure, 3);
  EXPECT_EQ(outcome.calls, 1);
}

}  // namespace
}  // namespace kestrun_test
