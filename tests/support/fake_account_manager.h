// A recording stand-in for the account manager, with one settable answer per query. Requests are
// recorded and never answered. Tests that need a working manager derive from it and override what
// they use.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/model/account_manager.h"
#include "support/call_log.h"

namespace kestrun_test {

// Each override makes one entry in the inherited CallLog and calls no other override, so a single
// call never shows up as two. The log is locked but the answer fields are not, so they must not be
// changed while another thread may be calling. Requests and setters leave the answers as they are:
// a test that expects a changed state must set the field itself or override the method. An
// override in a derived class has to call record itself if the call should still be logged.
class FakeAccountManager : public libkestrun::AccountManager, public CallLog {
 public:
  using Error = libkestrun::AccountActionErrorType;
  using Success = libkestrun::AccountSuccess;
  using Failure = libkestrun::AccountFailure;

  // Returns an empty set whatever account_ids holds.
  std::unordered_set<std::string> load() override {
    record("load");
    return {};
  }
  std::string getDeviceId() override {
    record("getDeviceId");
    return device_id;
  }
  std::map<std::string, std::string> getAccountSessionIds() override {
    record("getAccountSessionIds");
    return session_ids;
  }
  jsonette::Json getKeychainVault() override {
    record("getKeychainVault");
    return keychain_vault;
  }
  // Only recorded: getKeychainVault keeps answering the same vault afterwards, just as the
  // accounts survive resetAll.
  void clearKeychainVault() override { record("clearKeychainVault"); }
  void resetAll() override { record("resetAll"); }

  // This and the other list queries answer from the same accounts field without filtering, so
  // primary, unique and secondary lists are equal and only the recorded name and argument tell
  // them apart.
  libkestrun::EmailAccountList allEmailAccounts() override {
    record("allEmailAccounts");
    return list(accounts);
  }
  libkestrun::EmailAccountList allPrimaryEmailAccounts() override {
    record("allPrimaryEmailAccounts");
    return list(accounts);
  }
  libkestrun::EmailAccountList allUniqueEmailAccounts() override {
    record("allUniqueEmailAccounts");
    return list(accounts);
  }
  libkestrun::EmailAccountList allEmailAccountsForPrimaryAccountID(const std::string& primaryID) override {
    record("allEmailAccountsForPrimaryAccountID", {primaryID});
    return list(accounts);
  }
  libkestrun::EmailAccountList allSecondaryEmailAccountsForPrimaryAccountID(
      const std::string& primaryID) override {
    record("allSecondaryEmailAccountsForPrimaryAccountID", {primaryID});
    return list(accounts);
  }
  // The vector is a new copy on each call, so a caller that edits it does not change account_ids.
  std::shared_ptr<std::vector<std::string>> allAccountIDs() override {
    record("allAccountIDs");
    return std::make_shared<std::vector<std::string>>(account_ids);
  }
  std::shared_ptr<std::vector<std::string>> allPrimaryAccountIDs() override {
    record("allPrimaryAccountIDs");
    return std::make_shared<std::vector<std::string>>(primary_account_ids);
  }

  // Looks at account_ids, not at accounts. The two fields are independent: with one entry in
  // accounts and none in account_ids, the list queries return an account while this says false.
  bool hasAccounts() override {
    record("hasAccounts");
    return !account_ids.empty();
  }
  // The flag answers for whatever address is asked; the address matters only in the record. The
  // other yes-or-no queries that take arguments work the same way.
  bool hasEmailAddress(const std::string& address) override {
    record("hasEmailAddress", {address});
    return has_email_address;
  }
  bool isAddressOfPrimaryAccount(const std::string& address, const std::string& primaryID) override {
    record("isAddressOfPrimaryAccount", {address, primaryID});
    return address_of_primary_account;
  }
  std::string emailAddressForAccountID(const std::string& accountID) override {
    record("emailAddressForAccountID", {accountID});
    return email_address;
  }
  std::string accountIDForEmailAddress(const std::string& address) override {
    record("accountIDForEmailAddress", {address});
    return account_id_for_address;
  }
  // Shares account_id_for_address with accountIDForEmailAddress, so a test cannot give the two
  // lookups different answers without overriding one.
  std::string accountIDForEmailAddressInPrimaryAccount(const std::string& address,
                                                       const std::string& primaryID) override {
    record("accountIDForEmailAddressInPrimaryAccount", {address, primaryID});
    return account_id_for_address;
  }
  // Empty until a test sets the field, which means no primary account was found; the neighbouring
  // lookups return an empty string for that case.
  std::optional<std::string> getPrimaryAccountIDForEmailAddress(const std::string& address) override {
    record("getPrimaryAccountIDForEmailAddress", {address});
    return primary_account_id_for_address;
  }
  std::string primaryAccountIDForAccountID(const std::string& accountID) override {
    record("primaryAccountIDForAccountID", {accountID});
    return primary_account_id;
  }
  // Converts aliases_json afresh for each call. The fake keeps no pointer to the result, so
  // releasing it is left to the caller.
  json_t* aliasesJsonForAccount(const std::string& primaryID) override {
    record("aliasesJsonForAccount", {primaryID});
    return patch::jansson_from_json(aliases_json);
  }
  // Echoes its argument instead of reading a field: asking for "a@b" gives a document whose
  // "address" is "a@b".
  json_t* aliasJson(const std::string& address) override {
    record("aliasJson", {address});
    return patch::jansson_from_json(jsonette::Json::object{{"address", address}});
  }
  std::shared_ptr<std::unordered_set<std::string>> addressesForPrimaryAccount(
      const std::string& primaryID) override {
    record("addressesForPrimaryAccount", {primaryID});
    return std::make_shared<std::unordered_set<std::string>>(addresses);
  }
  json_t* accountJson(const std::string& accountID) override {
    record("accountJson", {accountID});
    return account_json.is_null() ? nullptr : patch::jansson_from_json(account_json);
  }
  bool isAccountAuthenticated(const std::string& accountID) override {
    record("isAccountAuthenticated", {accountID});
    return account_authenticated;
  }
  std::string firstAccountID() override {
    record("firstAccountID");
    return account_ids.empty() ? "" : account_ids.front();
  }
  // One flag stands for the whole list. With account_ids {"x", "y"} the answer is "x" when
  // account_authenticated is set and an empty string otherwise; it cannot express that only the
  // second account is authenticated.
  std::string firstAuthenticatedAccountID() override {
    record("firstAuthenticatedAccountID");
    return account_authenticated && !account_ids.empty() ? account_ids.front() : "";
  }
  // Hands out the test's own object, not a copy, so changes made through the pointer are seen by
  // the test and by later callers. It is null until set and is not looked up in accounts by the
  // ID. The default and secondary account queries behave alike.
  std::shared_ptr<KSEmailAccount> emailAccountWithID(const std::string& accountID) override {
    record("emailAccountWithID", {accountID});
    return email_account;
  }
  std::shared_ptr<KSEmailAccount> secondaryAccountWithAddress(const std::string& address,
                                                              const std::string& primaryID) override {
    record("secondaryAccountWithAddress", {address, primaryID});
    return secondary_account;
  }
  bool canAddANewAccount() override {
    record("canAddANewAccount");
    return can_add;
  }
  uint32_t getNumberOfSecondaryAccountsForPrimaryAccount(const std::string& primaryID) override {
    record("getNumberOfSecondaryAccountsForPrimaryAccount", {primaryID});
    return secondary_account_count;
  }
  // Answers from can_add, as canAddANewAccount does; secondary_account_count is not consulted, so
  // a limit has to be expressed by setting both fields.
  bool canAddSecondaryToPrimaryAccount(const std::string& primaryID) override {
    record("canAddSecondaryToPrimaryAccount", {primaryID});
    return can_add;
  }
  std::shared_ptr<KSEmailAccount> getDefaultAccount() override {
    record("getDefaultAccount");
    return default_account;
  }
  std::map<std::string, std::string> allEmailSignatures() override {
    record("allEmailSignatures");
    return signatures;
  }
  bool isValidDescription(const std::string& description, const std::string& accountID) override {
    record("isValidDescription", {description, accountID});
    return valid_description;
  }

  // Does not move default_account, so getDefaultAccount still returns what the test put there.
  void setDefaultAccount(const std::string& accountID) override { record("setDefaultAccount", {accountID}); }
  void setHasSpam(const std::string& accountID, bool hasSpam) override {
    record("setHasSpam", {accountID, hasSpam});
  }
  void setEmailSignature(const std::string& accountID, const std::string& signature) override {
    record("setEmailSignature", {accountID, signature});
  }
  void setEmailSignatures(const std::map<std::string, std::string>& given) override {
    // The whole map becomes one argument, a JSON object from account ID to signature, so the
    // recorded array has a single element. The signatures field is left alone.
    record("setEmailSignatures", {jsonette::Json(given)});
  }

  // The two callbacks are neither kept nor called nor recorded, here and in the requests below, so
  // code that waits for an outcome goes on waiting. A test that needs one overrides the method and
  // calls the callback itself. The type is recorded as its number, between the token and the
  // locale.
  void addEmailAccount(const std::string& address, const std::string& passToken,
                       libkestrun::EmailAccountType type, const std::string& locale, Success,
                       Failure) override {
    record("addEmailAccount", {address, passToken, number(type), locale});
  }
  void associateEmailAccount(const std::string& accountID, Success, Failure) override {
    record("associateEmailAccount", {accountID});
  }
  void reauthorizeEmailAccount(const std::string& address, const std::string& passToken,
                               libkestrun::EmailAccountType type, Success, Failure) override {
    record("reauthorizeEmailAccount", {address, passToken, number(type)});
  }
  void updateEmailAccount(const std::string& accountID, const std::string& name,
                          const std::string& description, Success, Failure) override {
    record("updateEmailAccount", {accountID, name, description});
  }
  void updateEmailAccountName(const std::string& accountID, const std::string& name, Success,
                              Failure) override {
    record("updateEmailAccountName", {accountID, name});
  }
  void updateEmailAccountDescription(const std::string& accountID, const std::string& description, Success,
                                     Failure) override {
    record("updateEmailAccountDescription", {accountID, description});
  }
  void addEmailAlias(const std::string& primaryID, const std::string& address, Success, Failure) override {
    record("addEmailAlias", {primaryID, address});
  }
  void removeEmailAlias(const std::string& primaryID, const std::string& address, Success, Failure) override {
    record("removeEmailAlias", {primaryID, address});
  }

  // The aliases are converted at the time of the call, so the record stays as it was even if the
  // caller later changes or releases the document; a null pointer is recorded as null. No
  // reference to the document is taken or released.
  void handleAccountAuthorized(const std::string& accountID, const std::string& name,
                               const std::string& description, json_t* aliases) override {
    record("handleAccountAuthorized", {accountID, name, description, document(aliases)});
  }
  void invalidateAccount(const std::string& accountID) override { record("invalidateAccount", {accountID}); }
  void removeAccountLocally(const std::string& accountID) override {
    record("removeAccountLocally", {accountID});
  }
  std::string updateFromStateDoc(json_t* doc) override {
    record("updateFromStateDoc", {document(doc)});
    // The ID comes from the document itself, so a doc with "account_id" set to "x" returns "x".
    // Nothing is stored: account_ids and the other answers do not learn of the account.
    return document(doc)["account_id"].string_value();
  }

  // These getters pass a short operation name to alert, which forms both the record and the text
  // from it, so a test can tell title from message and add from delete or edit.
  std::string getAlertTitleForAccountAddError(Error error) override { return alert("AddTitle", error); }
  std::string getAlertMessageForAccountAddError(Error error) override { return alert("AddMessage", error); }
  std::string getAlertTitleForAccountDeleteError(Error error) override { return alert("DeleteTitle", error); }
  std::string getAlertMessageForAccountDeleteError(Error error) override {
    return alert("DeleteMessage", error);
  }
  std::string getAlertTitleForAccountEditError(Error error) override { return alert("EditTitle", error); }
  std::string getAlertMessageForAccountEditError(Error error) override { return alert("EditMessage", error); }

  // Answers; set before installing.
  std::string device_id;
  std::map<std::string, std::string> session_ids;
  jsonette::Json keychain_vault;
  // Held by value, so a test may go on editing its entries between calls; lists already handed out
  // keep their old copies.
  std::vector<KSEmailAccount> accounts;  // every list answers copies of these
  std::vector<std::string> account_ids;
  // Separate from accounts: filling that vector does not make this account available, nor the
  // reverse.
  std::shared_ptr<KSEmailAccount> email_account;
  std::shared_ptr<KSEmailAccount> default_account;
  std::map<std::string, std::string> signatures;
  std::vector<std::string> primary_account_ids;
  std::optional<std::string> primary_account_id_for_address;
  std::string email_address;
  std::string account_id_for_address;
  // Starts as an empty array, so an account without aliases gives an empty list and not a null
  // document.
  jsonette::Json aliases_json = jsonette::Json::array{};
  jsonette::Json account_json;  // null answers a null pointer; otherwise a new jansson copy
  std::unordered_set<std::string> addresses;
  uint32_t secondary_account_count = 0;
  bool has_email_address = false;
  bool account_authenticated = false;
  bool address_of_primary_account = false;
  // This and valid_description start as true while the other flags start as false, so by default
  // adding is allowed but no account counts as authenticated.
  bool can_add = true;
  bool valid_description = true;
  std::string primary_account_id;
  std::shared_ptr<KSEmailAccount> secondary_account;

 private:
  // Makes a new object for each record, in the order of the vector. The result is never null: an
  // empty vector gives an empty list. Callers may change the accounts they receive without
  // affecting the next answer.
  static libkestrun::EmailAccountList list(const std::vector<KSEmailAccount>& records) {
    auto copies = std::make_shared<std::vector<std::shared_ptr<KSEmailAccount>>>();
    for (const KSEmailAccount& record : records) copies->push_back(std::make_shared<KSEmailAccount>(record));
    return copies;
  }
  // "<operation> <value>": which getter was asked for which value.
  std::string alert(const std::string& operation, Error error) {
    // The entry's name is built from the operation, not from the method:
    // getAlertTitleForAccountAddError is logged as "getAlertAddTitle", and for an error numbered 3
    // the text is "AddTitle 3". Expected call sequences must use the short form.
    record("getAlert" + operation, {number(error)});
    return operation + " " + std::to_string(number(error));
  }
};

}  // namespace kestrun_test
