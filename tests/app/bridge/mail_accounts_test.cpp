// The user's mail accounts through the bridge: the device's limits and the checks made before any
// request, the lists in their order, the alert texts, and the changes against the local sync
// server with the sample account added through the bridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "sample_account_fixture.h"
#include "seeded_accounts_fixture.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::Api;
using kestrun::EmailAccount;
using kestrun::KSAccountActionErrorType;
using kestrun::LibKestrun;

// What an account operation's blocks reported: the id, or "failed <code>".
using AccountOutcome = Handoff<std::string>;

// The block keeps a reference to the caller's outcome, so the outcome must live until the block
// has run. The tests ensure this by calling wait() before it goes out of scope.
kestrun::AccountSuccessBlock succeeded(AccountOutcome& outcome) {
  return [&outcome](const std::string& id) { outcome.set(id); };
}
// The prefix keeps an error apart from an id in the same string: error 8 is recorded as "failed
// 8". One outcome can therefore serve both blocks, and a test compares a single value.
kestrun::AccountFailureBlock failed(AccountOutcome& outcome) {
  return [&outcome](KSAccountActionErrorType error) { outcome.set("failed " + std::to_string(int(error))); };
}

// Keeps the order of the accounts, since several tests compare the order as well as the content.
std::vector<std::string> idsOf(const std::vector<EmailAccount>& accounts) {
  std::vector<std::string> ids;
  for (const EmailAccount& account : accounts) ids.push_back(account.accountID());
  return ids;
}

// Ten primary accounts, the last one the default, and three aliases; one alias has the address of
// another primary account.
class TenAccountsTest : public SeededAccountsTest {
 protected:
  // Three accounts are written out and seven are added by the loop, so account P9 sits at index 9,
  // before the aliases. An account added to or removed from the primaries would shift that index
  // and break the limit the tests rely on.
  TenAccountsTest() {
    Json::array accounts = {accountRecord("P0", "zed@p0.example", 1, "Work"),
                            accountRecord("P1", "amy@p1.example", 2),
                            accountRecord("P2", "bob@p2.example", 6, "Home")};
    for (int i = 3; i < 10; ++i) {
      accounts.push_back(
          accountRecord("P" + std::to_string(i), "user" + std::to_string(i) + "@p.example", 1));
    }
    accounts.push_back(accountRecord("P0a", "zed@alias.example", 1, "", "P0"));
    accounts.push_back(accountRecord("P0b", "zed@other.example", 1, "", "P0"));
    // This alias has the address of P2, which gives the list of unique accounts a duplicate to
    // leave out.
    accounts.push_back(accountRecord("P1a", "bob@p2.example", 2, "", "P1"));
    // The record is changed by copying its fields, setting the flag in the copy and putting a new
    // value back in its place.
    Json::object last = accounts[9].object_items();
    last["isDefault"] = true;
    accounts[9] = Json(last);
    installCoreWithAccounts(accounts);
  }
};

// The connection is down here, so a request would fail with 1: the codes show that the add was
// refused before any request.
TEST_F(TenAccountsTest, NoFurtherAccountMayBeAddedAndAPresentAddressIsRefused) {
  EXPECT_FALSE(Api::canAddANewAccount());
  const std::thread::id core = coreThread();
  // The last row shows the order of the checks: the device is full for it too, yet it answers 4
  // for the present address and not 8 for the limit.
  const struct {
    const char* address;
    int type;
    const char* outcome;
  } cases[] = {
      {"new@fresh.example", 1, "failed 8"},
      {"new@fresh.example", 2, "failed 8"},
      {"bob@p2.example", 6, "failed 4"},
  };
  for (const auto& c : cases) {
    // A new outcome for each case, so that a result left by the previous one cannot satisfy the
    // wait.
    AccountOutcome outcome;
    Api::addEmailAccountForEmail(c.address, "token", c.type, succeeded(outcome), failed(outcome));
    EXPECT_EQ(outcome.wait(), std::optional<std::string>(c.outcome)) << c.address << " " << c.type;
    // Refusals too are reported on the core thread, not on the thread that made the call.
    EXPECT_EQ(outcome.thread(), core) << c.address;
  }
  // None of the refused adds left an account behind.
  EXPECT_EQ(Api::allPrimaryAccountIDs().size(), 10u);
}

TEST_F(TenAccountsTest, AliasCountsAndDescriptionsAreCheckedAgainstTheOtherAccounts) {
  // A primary account without aliases has 0, while -1 means that the id is no primary account at
  // all, either because it is an alias or because it is unknown. An alias cannot be given aliases.
  const struct {
    const char* id;
    int64_t aliases;
    bool canAddAlias;
  } counts[] = {{"P0", 2, true}, {"P1", 1, true}, {"P5", 0, true}, {"P0a", -1, false}, {"nobody", -1, false}};
  for (const auto& c : counts) {
    EXPECT_EQ(Api::getNumberOfSecondaryAccountsForPrimaryAccount(c.id), c.aliases) << c.id;
    EXPECT_EQ(Api::canAddSecondaryToPrimaryAccount(c.id), c.canAddAlias) << c.id;
  }

  // A description must differ from those of the other accounts, whatever the case of its letters:
  // "wORK" is refused for P1 because P0 has "Work". An account may keep its own, so P0 passes with
  // "work", and an empty one is valid for both accounts tried.
  const struct {
    const char* description;
    const char* account;
    bool valid;
  } descriptions[] = {
      {"", "P1", true},      {"", "P0", true},     {"Work", "P1", false}, {"wORK", "P1", false},
      {"HOME", "P0", false}, {"Work", "P0", true}, {"work", "P0", true},  {"Garden", "P1", true},
  };
  for (const auto& d : descriptions) {
    EXPECT_EQ(Api::isValidDescription(d.description, d.account), d.valid)
        << d.description << " " << d.account;
  }
}

TEST_F(TenAccountsTest, ListsComeInNaturalOrderAndUnknownIdsGiveNothing) {
  // The default first, then by description or address, bytewise (capitals first).
  const std::vector<std::string> natural = {"P9", "P2", "P0", "P1", "P3", "P4", "P5", "P6", "P7", "P8"};
  // P9 leads only as the default. "Home" (P2) and "Work" (P0) come next, as capitals sort before
  // small letters; then the accounts without a description go by address, "amy@" before "user3@"
  // to "user8@".
  EXPECT_EQ(idsOf(Api::allPrimaryEmailAccounts()), natural);
  // The family of an account includes the primary itself, in first place; the secondary list
  // checked next leaves it out.
  EXPECT_EQ(idsOf(Api::allEmailAccountsForPrimaryAccountID("P0")),
            (std::vector<std::string>{"P0", "P0a", "P0b"}));
  EXPECT_EQ(idsOf(Api::allSecondaryEmailAccountsForPrimaryAccountID("P0")),
            (std::vector<std::string>{"P0a", "P0b"}));
  EXPECT_TRUE(Api::allSecondaryEmailAccountsForPrimaryAccountID("nobody").empty());
  // P1a has P2's address.
  std::vector<std::string> unique = idsOf(Api::allUniqueEmailAccounts());
  // Of 13 records one shares an address, which leaves 12. The next line shows that the alias P1a
  // is the one dropped, so the primary account P2 is kept.
  EXPECT_EQ(unique.size(), 12u);
  EXPECT_EQ(std::count(unique.begin(), unique.end(), "P1a"), 0);
  EXPECT_EQ(Api::allAccountIDs().size(), 13u);
  EXPECT_EQ(Api::allPrimaryAccountIDs().size(), 10u);
  EXPECT_TRUE(Api::hasAccounts());

  const std::optional<EmailAccount> alias = Api::emailAccountWithID("P0a");
  ASSERT_TRUE(alias);
  EXPECT_EQ(alias->parentAccountID(), "P0");
  EXPECT_EQ(Api::emailAccountWithID("nobody"), std::nullopt);
  EXPECT_EQ(Api::accountIDForEmailAddress("zed@alias.example"), "P0a");
  EXPECT_EQ(Api::accountIDForEmailAddress("nobody@nowhere.example"), "");
  EXPECT_EQ(Api::getPrimaryAccountIDForEmailAddress("amy@p1.example"), std::optional<std::string>("P1"));
  // An alias's address is found by the general lookup above but not by this one, which looks at
  // primary accounts and gives no value instead of an empty string.
  EXPECT_EQ(Api::getPrimaryAccountIDForEmailAddress("zed@alias.example"), std::nullopt);
  EXPECT_EQ(Api::getEmailCountForAccount("P0"), 0);
  EXPECT_EQ(Api::getNumberOfDeferredEmails(), 0);
  EXPECT_FALSE(Api::hasAssociatedAccounts());
  // Accounts put straight into the core have no association with a user; the tests with the sample
  // account cover that side.
  EXPECT_EQ(Api::associatedEmailAccountForAccountID("P0"), std::nullopt);

  ASSERT_TRUE(Api::getDefaultEmailAccount());
  EXPECT_EQ(Api::getDefaultEmailAccount()->accountID(), "P9");
  // The change shows at once, with no waiting, and it also moves P1 to the front of the ordered
  // list.
  Api::setDefaultEmailAccount("P1");
  EXPECT_EQ(Api::getDefaultEmailAccount()->accountID(), "P1");
  EXPECT_EQ(idsOf(Api::allPrimaryEmailAccounts()).front(), "P1");
}

TEST_F(SeededAccountsTest, AlertTextsFollowTheCodeAndTheOperation) {
  installCoreWithAccounts({});
  // One code may need a different title for each operation: 5 is an authorization failure when
  // adding but an account error when removing or editing. Codes 1, 10 and 11 read the same
  // everywhere. Code 0 stands for none of the special cases and gets the general titles, the same
  // three as code 3.
  const struct {
    int code;
    const char* add;
    const char* remove;
    const char* edit;
  } titles[] = {
      {1, "Connection Error", "Connection Error", "Connection Error"},
      {2, "Failed to Authorize", "Authorization Error", "Connection Error"},
      {3, "Failed to Authorize", "Connection Error", "Connection Error"},
      {5, "Failed to Authorize", "Account Error", "Account Error"},
      {6, "IMAP Folders Disabled", "Connection Error", "Connection Error"},
      {8, "Maximum Accounts Reached", "Connection Error", "Connection Error"},
      {10, "Provider Temporarily Disabled", "Provider Temporarily Disabled", "Provider Temporarily Disabled"},
      {11, "Provider Temporarily Unavailable", "Provider Temporarily Unavailable",
       "Provider Temporarily Unavailable"},
      {0, "Failed to Authorize", "Connection Error", "Connection Error"},
  };
  for (const auto& t : titles) {
    const auto code = static_cast<KSAccountActionErrorType>(t.code);
    EXPECT_EQ(Api::getAlertTitleForAccountAddError(code), t.add) << t.code;
    EXPECT_EQ(Api::getAlertTitleForAccountDeleteError(code), t.remove) << t.code;
    EXPECT_EQ(Api::getAlertTitleForAccountEditError(code), t.edit) << t.code;
  }

  // Turns a plain number into the error type, so that the messages can be asked for by the codes
  // of the table above.
  const auto code = [](int value) { return static_cast<KSAccountActionErrorType>(value); };
  EXPECT_EQ(Api::getAlertMessageForAccountAddError(code(4)),
            "You already added that email address to Kestrun.");
  // Code 7 has no text of its own when adding: it shares the one for a connection error.
  EXPECT_EQ(Api::getAlertMessageForAccountAddError(code(7)), Api::getAlertMessageForAccountAddError(code(1)));
  // rfind with position 0 can match at the very start only, so this checks how the message begins
  // and leaves the rest of its wording free.
  EXPECT_EQ(
      Api::getAlertMessageForAccountAddError(code(10)).rfind("This provider is temporarily disabled.", 0),
      0u);
  EXPECT_EQ(Api::getAlertMessageForAccountDeleteError(code(5)),
            "That account does not exist on this device.");
  EXPECT_EQ(
      Api::getAlertMessageForAccountEditError(code(11)).rfind("This provider is temporarily unavailable.", 0),
      0u);
  EXPECT_EQ(Api::getAlertTitleForMissingSpam(), "Spam Unable to Sync");
  EXPECT_NE(Api::getAlertMessageForMissingSpam().find("\"show in IMAP\""), std::string::npos);

  // The index is the account type. 0 and 7 lie just outside the named types and give an empty
  // title.
  const char* const names[] = {"", "Gmail", "iCloud", "Office365", "Outlook", "Exchange", "Yahoo!", ""};
  for (int type = 0; type < 8; ++type) EXPECT_EQ(Api::getTitleForAccountType(type), names[type]) << type;
}

TEST_F(SampleAccountTest, AnAddedAccountIsAssociatedAndRefusedAddsAnswerOnTheCoreThread) {
  const std::string id = add_sample_account();
  // Later steps use this id, so a failed add has to stop the test here.
  ASSERT_EQ(id, sample().account_id);
  EXPECT_TRUE(Api::hasAccounts());
  // One account is below the limit, so the refusals further down come from the type or the address
  // and not from a full device.
  EXPECT_TRUE(Api::canAddANewAccount());
  const std::optional<kestrun::UserEmailAccountAssoc> association =
      Api::associatedEmailAccountForAccountID(id);
  ASSERT_TRUE(association);
  EXPECT_TRUE(association->associated());
  EXPECT_EQ(Api::allEmailAccountAssociations().size(), 1u);
  ASSERT_TRUE(Api::emailAccountWithID(id));
  EXPECT_EQ(Api::emailAccountWithID(id)->emailType(), 1);

  // The first three rows use an address that is not present, so the type alone decides: 5, 0 and 7
  // are all refused with 9. The last row has an accepted type and fails on its address.
  const struct {
    const char* address;
    int type;
    const char* outcome;
  } refused[] = {
      {"someone@exchange.example", 5, "failed 9"},
      {"someone@exchange.example", 0, "failed 9"},
      {"someone@exchange.example", 7, "failed 9"},
      {sample().address.c_str(), 1, "failed 4"},
  };
  for (const auto& r : refused) {
    AccountOutcome outcome;
    Api::addEmailAccountForEmail(r.address, "token", r.type, succeeded(outcome), failed(outcome));
    EXPECT_EQ(outcome.wait(), std::optional<std::string>(r.outcome)) << r.address << " " << r.type;
    EXPECT_EQ(outcome.thread(), coreThread());
  }
  // The account added at the start is still the only primary one after the four refusals.
  EXPECT_EQ(Api::allPrimaryAccountIDs(), std::vector<std::string>{id});
}

TEST_F(SampleAccountTest, EditsAliasesAndAutoAuthorisationReachTheServer) {
  const std::string id = add_sample_account();
  ASSERT_EQ(id, sample().account_id);

  AccountOutcome updated;
  Api::updateEmailAccountForAccount(id, "Maya L.", "Day job", succeeded(updated), failed(updated));
  EXPECT_EQ(updated.wait(), std::optional<std::string>(id));
  // The new description is waited for, since the lists may catch up after the block has run. The
  // name was changed by the same call and is then read without a further wait.
  EXPECT_TRUE(wait_until([&] { return Api::emailAccountWithID(id)->emailDescription() == "Day job"; }));
  EXPECT_EQ(Api::emailAccountWithID(id)->emailName(), "Maya L.");
  // The account's own description, in other letters, is no clash with itself.
  EXPECT_TRUE(Api::isValidDescription("DAY JOB", id));

  // This call reports another error type, so succeeded() and failed() do not fit and the blocks
  // are written out. The "ok" prefix marks success whatever text follows it.
  Handoff<std::string> autoAuth;
  Api::setAutoAuthEnabled(
      true, id, [&](const std::string& result) { autoAuth.set("ok " + result); },
      [&](kestrun::KSUserActionErrorType error) { autoAuth.set("failed " + std::to_string(int(error))); });
  ASSERT_TRUE(autoAuth.wait());
  EXPECT_EQ(autoAuth.get()->rfind("ok", 0), 0u) << *autoAuth.get();
  EXPECT_EQ(autoAuth.thread(), coreThread());
  EXPECT_TRUE(wait_until([&] {
    const std::optional<kestrun::UserEmailAccountAssoc> association =
        Api::associatedEmailAccountForAccountID(id);
    // The association is looked up anew on each try and tested before it is read, because it may
    // be absent.
    return association && association->autoAuthorize();
  }));

  const std::string alias = "maya.alias@example.com";
  AccountOutcome aliased;
  Api::addAliasForAccount(id, alias, succeeded(aliased), failed(aliased));
  // Success reports the id of the primary account, not one for the alias.
  EXPECT_EQ(aliased.wait(), std::optional<std::string>(id));
  EXPECT_EQ(aliased.thread(), coreThread());
  EXPECT_EQ(Api::getNumberOfSecondaryAccountsForPrimaryAccount(id), 1);
  EXPECT_TRUE(Api::hasEmailAddress(alias));
  AccountOutcome again;
  Api::addAliasForAccount(id, alias, succeeded(again), failed(again));
  // A second add of the same alias fails with 4, the code for an address that is already present.
  EXPECT_EQ(again.wait(), std::optional<std::string>("failed 4"));
  AccountOutcome unaliased;
  Api::removeAliasForAccount(id, alias, succeeded(unaliased), failed(unaliased));
  EXPECT_EQ(unaliased.wait(), std::optional<std::string>(id));
  // The count is back to 0 and not -1: the account is still a primary one.
  EXPECT_EQ(Api::getNumberOfSecondaryAccountsForPrimaryAccount(id), 0);
  // The primary account stays with the user: still associated, its automatic authorisation usable.
  ASSERT_TRUE(Api::associatedEmailAccountForAccountID(id));
  EXPECT_TRUE(Api::associatedEmailAccountForAccountID(id)->associated());
  Handoff<std::string> autoAuthOff;
  Api::setAutoAuthEnabled(
      false, id, [&](const std::string& result) { autoAuthOff.set("ok " + result); },
      [&](kestrun::KSUserActionErrorType error) { autoAuthOff.set("failed " + std::to_string(int(error))); });
  // wait() is asserted first because get() is dereferenced next.
  ASSERT_TRUE(autoAuthOff.wait());
  EXPECT_EQ(autoAuthOff.get()->rfind("ok", 0), 0u) << *autoAuthOff.get();

  AccountOutcome reauthorized;
  // The address is already present, which made a new add fail with 4. Authorizing it again is
  // allowed and reports the same id, so no second account comes of it.
  Api::reauthorizeEmailAccountForEmail(sample().address, sample().access_code, 1, succeeded(reauthorized),
                                       failed(reauthorized));
  EXPECT_EQ(reauthorized.wait(), std::optional<std::string>(id));
}

}  // namespace
}  // namespace kestrun_test
