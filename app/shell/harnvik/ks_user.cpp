#include "app/shell/harnvik/ks_user.h"

#include <utility>

#include "app/bridge/event_sink.h"
#include "app/shell/harnvik/harnvik_credential_store.h"
#include "app/shell/harnvik/hv_environment.h"
#include "app/shell/harnvik/hv_log.h"
#include "ui/kit/notification_center.h"

namespace kestrun {

namespace {

struct ClassState {
  std::shared_ptr<KSUser> currentUser;
  std::weak_ptr<KSUserDelegate> delegate;
};

ClassState& state() {
  static auto* classState = new ClassState;
  return *classState;
}

// The owner of the class's observer on the notification centre.
const void* observerOwner() { return &state(); }

}  // namespace

void KSUser::initialize() {
  const std::shared_ptr<const harnvik::HVEnvironment> environment = harnvik::HVEnvironment::current();
  auto session = std::make_shared<harnvik::HVSession>(environment->appKey, environment->appSecret,
                                                      harnvik::kHVRootHarnvik);
  harnvik::HVSession::setSharedSession(session);
  state().currentUser = nullptr;

  const std::optional<HarnvikCredentials> saved = HarnvikCredentialStore::loadCredentials();
  if (saved && !saved->userId.empty() && !saved->token.empty() && !saved->tokenSecret.empty())
    session->setAccessToken(saved->token, saved->tokenSecret, saved->userId);
  if (session->isLinked()) {
    state().currentUser = std::make_shared<KSUser>(*session);
    // The name saved with the token, so that saving the restored user again keeps it.
    if (saved && saved->userId == state().currentUser->userId())
      state().currentUser->setUserName(saved->userName);
  }

  kui::NotificationCenter& center = kui::NotificationCenter::defaultCenter();
  center.removeObserver(observerOwner());
  center.addObserver(observerOwner(), harnvik::HVAuthHelperOSXStateChangedNotification, nullptr,
                     [](const kui::Notification&) { authHelperStateChangedNotification(); });
}

void KSUser::setDelegate(std::weak_ptr<KSUserDelegate> delegate) { state().delegate = std::move(delegate); }

std::shared_ptr<KSUser> KSUser::currentUser() { return state().currentUser; }

void KSUser::userLinked() { authHelperStateChangedNotification(); }

void KSUser::userUnlinked() {
  if (const std::shared_ptr<BridgeEventSink> events = BridgeEventSink::shared())
    events->unlinkedHarnvikWithReason("local");
  authHelperStateChangedNotification();
}

void KSUser::authHelperStateChangedNotification() {
  const std::shared_ptr<harnvik::HVSession> session = harnvik::HVSession::sharedSession();
  std::vector<std::string> ids = session ? session->userIds() : std::vector<std::string>{};
  const std::string* first = ids.empty() ? nullptr : &ids.front();
  ClassState& classState = state();

  std::shared_ptr<KSUserDelegate> delegate = classState.delegate.lock();
  if (classState.currentUser && (!first || classState.currentUser->userId() != *first) && delegate) {
    std::shared_ptr<KSUser> former = std::exchange(classState.currentUser, nullptr);
    delegate->userDidUnlink(former);
  }
  if (first && !classState.currentUser) {
    classState.currentUser = std::make_shared<KSUser>(*session);
    if ((delegate = classState.delegate.lock())) delegate->userDidLink(classState.currentUser);
  }
}

KSUser::KSUser(const harnvik::HVSession& session) {
  const std::vector<std::string> ids = session.userIds();
  if (ids.empty()) harnvik::HVAssertFailed("Models/KSUser", 109, "userId", "No users in HVSession!");
  userId_ = ids.front();
  credentials_ = session.credentialStoreForUserId(userId_);
}

std::string KSUser::token() const { return credentials_->accessToken().value_or(""); }

std::string KSUser::tokenSecret() const { return credentials_->accessTokenSecret().value_or(""); }

void KSUser::unlink() {
  if (const std::shared_ptr<harnvik::HVSession> session = harnvik::HVSession::sharedSession())
    session->unlinkAll();
  HarnvikCredentialStore::clearCredentials();
  userUnlinked();
}

}  // namespace kestrun
