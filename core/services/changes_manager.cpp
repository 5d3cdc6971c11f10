/*
 * Remembers three change tokens for each account, for items, e-mails and lists, in stored maps
 * keyed by account id. A single mutex covers all three maps, so callers on different threads see
 * an account's tokens change together. The free functions at the end pass calls to the
 * process-wide instance, which has to be set first.
 */
#include "core/services/changes_manager.h"

#include "core/foundation/process_instance.h"

namespace libkestrun {

namespace {

// Part of the stored keys, as in kestrun.changes.manager.items.tokens. Under a changed prefix the
// tokens already stored would no longer be found.
const std::string kKeyPrefix = "kestrun.changes.manager.";

// An account without a token reads as 0, so callers cannot tell it from one whose stored token is
// 0.
uint64_t tokenOf(const std::map<std::string, uint64_t>& tokens, const std::string& accountID) {
  auto token = tokens.find(accountID);
  return token == tokens.end() ? 0 : token->second;
}

}  // namespace

ChangesManager::ChangesManager(std::shared_ptr<KvStore> store)
    : itemTokens_(kKeyPrefix + "items.tokens", store, {}),
      emailTokens_(kKeyPrefix + "emails.tokens", store, {}),
      listTokens_(kKeyPrefix + "lists.tokens", store, {}) {}

void ChangesManager::setTokens(const std::string& accountID, std::optional<uint64_t> itemToken,
                               std::optional<uint64_t> emailToken, std::optional<uint64_t> listToken) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty optional leaves the stored token as it was, while a present 0 is written. Setting
  // only emailToken to 7 therefore keeps the item and list tokens.
  if (itemToken) itemTokens_.set(accountID, *itemToken);
  if (emailToken) emailTokens_.set(accountID, *emailToken);
  if (listToken) listTokens_.set(accountID, *listToken);
}

Tokens ChangesManager::getTokens(const std::string& accountID) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The values are filled in by position, so their order must stay in step with the fields of
  // Tokens: items, e-mails, lists.
  return {tokenOf(itemTokens_.get(), accountID), tokenOf(emailTokens_.get(), accountID),
          tokenOf(listTokens_.get(), accountID)};
}

// Afterwards getTokens answers 0 for all three of this account's tokens; other accounts keep
// theirs.
void ChangesManager::removeTokensForAccount(const std::string& accountID) {
  std::lock_guard<std::mutex> lock(mutex_);
  itemTokens_.erase(accountID);
  emailTokens_.erase(accountID);
  listTokens_.erase(accountID);
}

void ChangesManager::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  itemTokens_.clear();
  emailTokens_.clear();
  listTokens_.clear();
}

namespace {
ProcessInstance<ChangesManager> changesManagerInstance;
}  // namespace

void changes_manager_set_instance(std::shared_ptr<ChangesManager> manager, const void* setter) {
  changesManagerInstance.set(std::move(manager), setter);
}

void changes_manager_clear() { changesManagerInstance.call(&ChangesManager::clear); }

void changes_manager_set_tokens(const std::string& accountID, std::optional<uint64_t> itemToken,
                                std::optional<uint64_t> emailToken, std::optional<uint64_t> listToken) {
  changesManagerInstance.call(&ChangesManager::setTokens, accountID, itemToken, emailToken, listToken);
}

Tokens changes_manager_get_tokens(const std::string& accountID) {
  return changesManagerInstance.call(&ChangesManager::getTokens, accountID);
}

}  // namespace libkestrun
