// The inbox state: the main window shows; mail accounts that lose their authorisation or go away
// may move the application on.
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/shell/ks_app_state.h"
#include "app/shell/shell_text.h"
#include "ui/kit/alert.h"
#include "ui/kit/bundle.h"
#include "ui/kit/main_queue.h"

namespace kestrun {
namespace {

// The core's answer for an account that is no longer on this device: nothing left to remove.
constexpr int kAccountNotOnThisDevice = 5;

}  // namespace

std::shared_ptr<KSAppState> KSAppStateInbox::setupState() {
  // The core's blocks hold the state weakly: a strong hold would keep it alive through its own
  // listeners, and the destructor that stops them would not run.
  std::weak_ptr<KSAppStateInbox> weak = std::static_pointer_cast<KSAppStateInbox>(shared_from_this());
  Api::listenToAccountWasInvalidatedNotificationWithNotificationBlock(
      [weak](const std::string&, const std::string& address) {
        if (std::shared_ptr<KSAppStateInbox> self = weak.lock()) self->emailAccountWasInvalidated(address);
      },
      this);
  Api::listenToAccountWasRemovedNotificationWithNotificationBlock(
      [weak](const std::string&, const std::string& address) {
        if (std::shared_ptr<KSAppStateInbox> self = weak.lock()) self->emailAccountWasRemoved(address);
      },
      this);
  // The alerts have to wait: this state is not installed until the caller hands the returned
  // pointer to appStateChanged, and a click on "Reauthorize" is ignored while isInstalled is
  // false. The addresses are therefore collected now and handled from the main queue.
  std::vector<std::string> revoked;
  for (const EmailAccount& account : Api::allPrimaryEmailAccounts()) {
    if (!account.authenticated()) revoked.push_back(account.emailAddress());
  }
  if (!revoked.empty()) {
    kui::MainQueue::postToOwner(weak, [revoked](const auto& self) {
      // False when another inbox state was already in place and this one was not stored, or when
      // the application has moved on since.
      if (!self->isInstalled()) return;
      for (const std::string& address : revoked) self->emailAccountWasInvalidated(address);
    });
  }
  return shared_from_this();
}

KSAppStateInbox::~KSAppStateInbox() { Api::stopListeningForIdentifier(this); }

void KSAppStateInbox::willLeaveStateTo(const std::shared_ptr<KSAppState>&) { Api::stopListeningForIdentifier(this); }

void KSAppStateInbox::emailAccountWasInvalidated(const std::string& address) {
  // The address is recorded before the alert opens, so a notice heard while it is still showing is
  // dropped too. The listener and the start-up check both come through here, and an account
  // reported by both gets one alert.
  if (!alertedAddresses_.insert(address).second) return;
  const std::string accountID = Api::accountIDForEmailAddress(address);
  const std::optional<EmailAccount> account = Api::emailAccountWithID(accountID);
  const int32_t type = account ? account->emailType() : 0;
  std::shared_ptr<kui::Alert> alert = kui::Alert::create();
  alert->setInformativeText(
      text::format(kui::localized("Access for %@ has been revoked. Please reauthorize."), address));
  alert->setMessageText(kui::localized("Authorization Revoked"));
  alert->addButtonWithTitle(kui::localized("Reauthorize"));
  alert->addButtonWithTitle(kui::localized("Delete Account"));
  auto self = std::static_pointer_cast<KSAppStateInbox>(shared_from_this());
  // Holds the state strongly, so the answer still counts if the state was replaced while the alert
  // was open: a deletion then goes ahead, but a re-authorisation does not, as it would displace
  // the newer state.
  alert->runModal([self, accountID, address, type](int64_t response) {
    if (response == kui::kAlertSecondButtonReturn) {
      // An empty id becomes none, which deleteAccount ignores.
      self->deleteAccount(accountID.empty() ? std::nullopt : std::optional<std::string>(accountID));
    } else if (response == kui::kAlertFirstButtonReturn && self->isInstalled()) {
      self->changeTo(std::make_shared<KSAppStateReauth>(self->delegate_)->setupStateWithEmailAddress(address, type));
    }
  });
}

void KSAppStateInbox::deleteAccount(const std::optional<std::string>& accountID) {
  if (accountID) attemptDelete(*accountID, 0);
}

// Success needs no work here; the move to another state comes from the account-removed listener.
// `failures` travels through the blocks, so each chain of retries keeps its own count, and a chain
// ends once the state is released.
void KSAppStateInbox::attemptDelete(const std::string& accountID, size_t failures) {
  std::weak_ptr<KSAppStateInbox> weak = std::static_pointer_cast<KSAppStateInbox>(shared_from_this());
  Api::removeEmailAccount(
      accountID, false, [](const std::string&) {},
      [weak, accountID, failures](KSAccountActionErrorType error) {
        kui::MainQueue::postToOwner(weak, [accountID, failures, error](const auto& self) {
          self->accountRemovalFailed(accountID, failures, static_cast<int>(error));
        });
      });
}

void KSAppStateInbox::accountRemovalFailed(const std::string& accountID, size_t failures, int error) {
  if (error == kAccountNotOnThisDevice) return;
  // `failures` doubles as the index into the delays: 0 waits 1 second, 1 waits 2, 2 waits 4. The
  // fourth failed attempt arrives with 3, equal to the array's size, and falls through to the
  // alert.
  if (failures < std::size(kDeleteRetryDelaysSeconds)) {
    std::weak_ptr<KSAppStateInbox> weak = std::static_pointer_cast<KSAppStateInbox>(shared_from_this());
    kui::MainQueue::performAfter(std::chrono::seconds(kDeleteRetryDelaysSeconds[failures]),
                                 [weak, accountID, failures] {
                                   if (std::shared_ptr<KSAppStateInbox> self = weak.lock())
                                     self->attemptDelete(accountID, failures + 1);
                                 });
    return;
  }
  const auto type = static_cast<KSAccountActionErrorType>(error);
  std::shared_ptr<kui::Alert> alert = kui::Alert::create();
  alert->setMessageText(Api::getAlertTitleForAccountDeleteError(type));
  alert->setInformativeText(Api::getAlertMessageForAccountDeleteError(type));
  alert->runModal([](int64_t) {});
}

void KSAppStateInbox::emailAccountWasRemoved(const std::string&) const {
  if (!Api::hasAccounts()) lastEmailRemoved();
}

void KSAppStateInbox::lastEmailRemoved() const {
  if (Api::userIsHarnvikLinked()) {
    changeTo(setUp<KSAppStateNoAccounts>());
  } else {
    // With a user still signed in this does not stop at sign-in: the auth state's setupState goes
    // straight on to the link state.
    changeTo(setUp<KSAppStateHarnvikAuth>());
  }
}

void KSAppStateInbox::harnvikLink() const {
  if (Api::userIsHarnvikLinked()) throw std::logic_error("Can't harnvik link if you're already linked!");
  changeTo(setUp<KSAppStateHarnvikAuth>());
}

}  // namespace kestrun
