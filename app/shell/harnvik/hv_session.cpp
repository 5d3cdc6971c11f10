#include "app/shell/harnvik/hv_session.h"

#include <algorithm>

#include "ui/kit/process_slot.h"

namespace harnvik {

namespace {

kui::ProcessSlot<HVSession>& shared() {
  static auto* session = new kui::ProcessSlot<HVSession>;
  return *session;
}

}  // namespace

std::shared_ptr<HVSession> HVSession::sharedSession() { return shared().get(); }
void HVSession::setSharedSession(std::shared_ptr<HVSession> session) { shared().set(std::move(session)); }

std::vector<std::string> HVSession::userIds() const {
  std::vector<std::string> ids;
  for (const auto& user : users_) ids.push_back(user.first);
  return ids;
}

std::shared_ptr<HVCredentialStore> HVSession::credentialStoreForUserId(const std::string& userId) const {
  for (const auto& [id, store] : users_) {
    if (id == userId) return store;
  }
  return nullptr;
}

std::shared_ptr<HVCredentialStore> HVSession::newConsumerStore() const {
  return std::make_shared<HVCredentialStore>(appKey_, appSecret_);
}

void HVSession::setAccessToken(const std::string& token, const std::string& secret,
                               const std::string& userId) {
  std::shared_ptr<HVCredentialStore> store = credentialStoreForUserId(userId);
  if (!store) {
    store = newConsumerStore();
    users_.emplace_back(userId, store);
  }
  store->setAccessToken(token);
  store->setAccessTokenSecret(secret);
}

void HVSession::unlinkUserId(const std::string& userId) {
  std::erase_if(users_, [&](const auto& user) { return user.first == userId; });
}

void HVSession::unlinkAll() { users_.clear(); }

}  // namespace harnvik
