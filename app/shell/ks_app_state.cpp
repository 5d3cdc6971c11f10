// The states that only chain or wait for the servers; the loading and inbox states have files of
// their own.
#include "app/shell/ks_app_state.h"

#include <typeinfo>

#include "app/analytics/event_logger.h"
#include "app/bridge/lib_kestrun.h"
#include "app/shell/harnvik/ks_user.h"
#include "app/shell/main_window_controller.h"
#include "app/shell/shell_environment.h"
#include "app/shell/shell_text.h"
#include "app/shell/welcome_window_controller.h"
#include "ui/kit/alert.h"
#include "ui/kit/app_services.h"
#include "ui/kit/bundle.h"
#include "ui/kit/log.h"
#include "ui/kit/main_queue.h"

namespace kestrun {

bool KSAppState::isEqual(const KSAppState& other) const {
  return this == &other || typeid(*this) == typeid(other);
}

bool KSAppState::isInstalled() const {
  const std::shared_ptr<KSAppStateDelegate> owner = delegate_.lock();
  return owner && owner->appState().get() == this;
}

void KSAppState::changeTo(const std::shared_ptr<KSAppState>& state) const {
  if (std::shared_ptr<KSAppStateDelegate> delegate = delegate_.lock()) delegate->appStateChanged(state);
}

std::shared_ptr<KSAppState> KSAppStateInitial::setupState() { return setUp<KSAppStateLoading>(); }

// --- Sign-in and link. ---

namespace {

// Another state was installed while the servers answered: the answer is theirs to forget.
void droppedAnswer() { kui::Log::info("Link answer dropped: the link state was replaced"); }

}  // namespace

std::shared_ptr<KSAppState> KSAppStateHarnvikAuth::setupState() {
  if (!KSUser::currentUser()) return shared_from_this();
  return setUp<KSAppStateHarnvikLink>();
}

std::shared_ptr<KSAppState> KSAppStateHarnvikAuth::userDidAuth(const std::shared_ptr<KSUser>&) const {
  return setUp<KSAppStateHarnvikLink>();
}

std::shared_ptr<KSAppState> KSAppStateHarnvikLink::setupState() {
  // A link already under way stays the one: a second request for the same user could leave a
  // second device record at the server, and the install would drop this state's answer anyway.
  if (std::shared_ptr<KSAppStateDelegate> owner = delegate_.lock()) {
    std::shared_ptr<KSAppState> installed = owner->appState();
    if (installed && isEqual(*installed)) return installed;
  }
  const std::shared_ptr<KSUser> user = KSUser::currentUser();
  // Only the sign-in state chains here, and only with a user; without one it waits for sign-in.
  if (!user) return setUp<KSAppStateHarnvikAuth>();
  if (Api::userIsHarnvikLinked()) {
    LibKestrun::useUser(*user);
    return nextState();
  }
  kui::Log::info("Linking");
  // Weak: an answer acts only while its state is installed, and the state must not be released on
  // the core thread.
  std::weak_ptr<KSAppStateHarnvikLink> weak =
      std::static_pointer_cast<KSAppStateHarnvikLink>(shared_from_this());
  auto succeeded = [weak](const std::string&) {
    kui::MainQueue::post([weak] {
      std::shared_ptr<KSAppStateHarnvikLink> self = weak.lock();
      if (!self || !self->isInstalled()) return droppedAnswer();
      kui::Log::info("Link succeeded");
      PVEventLogger::linkedHarnvik();
      self->changeTo(self->nextState());
    });
  };
  auto failed = [weak](KSUserActionErrorType code) {
    kui::MainQueue::post([weak, code] {
      std::shared_ptr<KSAppStateHarnvikLink> self = weak.lock();
      if (!self || !self->isInstalled()) return droppedAnswer();
      self->linkFailed(static_cast<int>(code));
    });
  };
  if (Api::deviceIsRegistered()) {
    LibKestrun::linkHarnvikWithUser(*user, succeeded, failed);
  } else {
    LibKestrun::registerDeviceWithUser(*user, succeeded, failed);
  }
  return shared_from_this();
}

std::shared_ptr<KSAppState> KSAppStateHarnvikLink::nextState() const {
  if (Api::hasAccounts()) return setUp<KSAppStateInbox>();
  return setUp<KSAppStateNoAccounts>();
}

void KSAppStateHarnvikLink::linkFailed(int code) const {
  kui::Log::error("Harnvik link failed! " + std::to_string(code));
  if (std::shared_ptr<KSUser> user = KSUser::currentUser()) user->unlink();
}

// --- Unregistering this device. ---

std::shared_ptr<KSAppState> KSAppStateDeviceUnlink::setupState() {
  // Weak for the same reasons as the link's answers.
  std::weak_ptr<KSAppStateDeviceUnlink> weak =
      std::static_pointer_cast<KSAppStateDeviceUnlink>(shared_from_this());
  Api::unregisterDeviceWithReason(
      static_cast<int>(libkestrun::UserUnlinkReason::UserInitiated),
      [weak](const std::string&) {
        kui::MainQueue::postToOwner(weak, [](const auto& self) {
          if (self->isInstalled()) self->successfullyUnlinked();
        });
      },
      [weak](KSUserActionErrorType code) {
        kui::MainQueue::postToOwner(weak, [code](const auto& self) {
          if (self->isInstalled()) self->unlinkFailed(static_cast<int>(code));
        });
      });
  return shared_from_this();
}

void KSAppStateDeviceUnlink::successfullyUnlinked() const {
  MainWindowController::mainWindowController()->tearDown();
  changeTo(setUp<KSAppStateHarnvikAuth>());
}

void KSAppStateDeviceUnlink::unlinkFailed(int code) {
  kui::Log::error("Unregistering the device failed! " + std::to_string(code));
  std::shared_ptr<kui::Alert> alert = kui::Alert::create();
  alert->setMessageText(kui::localized(text::kUnlinkFailedTitle));
  alert->setInformativeText(kui::localized(text::kUnlinkFailedMessage));
  alert->addButtonWithTitle(kui::localized("Try Again"));
  alert->addButtonWithTitle(kui::localized("Quit"));
  auto self = std::static_pointer_cast<KSAppStateDeviceUnlink>(shared_from_this());
  alert->runModal([self](int64_t response) {
    if (response == kui::kAlertFirstButtonReturn) {
      self->setupState();
    } else if (std::shared_ptr<KSAppStateDelegate> delegate = self->delegate()) {
      delegate->terminate();
    }
  });
}

// --- The first mail account. ---

std::shared_ptr<KSAppState> KSAppStateNoAccounts::setupState() {
  if (Api::hasAccounts()) return nextState();
  return shared_from_this();
}

std::shared_ptr<KSAppState> KSAppStateNoAccounts::nextState() const { return setUp<KSAppStateInbox>(); }

void KSAppStateNoAccounts::userDidSuccessfullyAddEmailAccount(const std::string&) const {
  changeTo(nextState());
}

// --- Re-authorising a mail account. ---

std::shared_ptr<KSAppState> KSAppStateReauth::setupStateWithEmailAddress(const std::string& address,
                                                                        int32_t type) {
  std::shared_ptr<WelcomeWindowController> welcome = WelcomeWindowController::sharedWelcomeWindowController();
  welcome->launch();
  welcome->addAccountForEmailType(type);
  std::weak_ptr<KSAppStateDelegate> delegate = delegate_;
  std::weak_ptr<KSAppState> self = weak_from_this();
  welcome->setReauthEmailAddress(address, [delegate, self](bool reauthorized) {
    if (reauthorized) {
      if (std::shared_ptr<KSAppStateDelegate> installer = delegate.lock())
        installer->appStateChanged(setUpState<KSAppStateInbox>(delegate));
      return;
    }
    // Given up (the window closed, the step cancelled or impossible): back to the inbox, whose
    // alert offers the re-authorisation again. Later, and only while this state is still the
    // installed one: the block can hear false while the state is set up or left for another.
    kui::MainQueue::post([delegate, self] {
      std::shared_ptr<KSAppStateDelegate> installer = delegate.lock();
      std::shared_ptr<KSAppState> state = self.lock();
      if (installer && state && installer->appState() == state)
        installer->appStateChanged(setUpState<KSAppStateInbox>(delegate));
    });
  });
  return shared_from_this();
}

void KSAppStateReauth::willLeaveStateTo(const std::shared_ptr<KSAppState>&) {
  if (auto welcome = WelcomeWindowController::createdWelcomeWindowController()) welcome->tearDown();
}

// --- A version the servers refuse. ---

std::shared_ptr<KSAppState> KSAppStateNeedToUpgrade::setupState() {
  MainWindowController::mainWindowController()->tearDown();
  LibKestrun::reset();
  std::shared_ptr<kui::Alert> alert = kui::Alert::create();
  alert->addButtonWithTitle(kui::localized("OK"));
  alert->setMessageText(kui::localized("Kestrun Out of Date"));
  const std::shared_ptr<const kui::Bundle> bundle = kui::Bundle::main();
  alert->setInformativeText(text::format(
      kui::localized("Your version (%@) of Kestrun is no longer supported. Press OK to download the latest build."),
      bundle ? bundle->version() : std::string()));
  alert->setAlertStyle(kui::AlertStyle::kWarning);
  std::weak_ptr<KSAppStateDelegate> delegate = delegate_;
  alert->runModal([delegate](int64_t) {
    std::shared_ptr<KSAppStateDelegate> owner = delegate.lock();
    if (!owner) return;
    if (std::shared_ptr<kui::AppServices> services = kui::AppServices::shared()) {
      services->openURL(owner->environment().urlForLatestBuild, true);
    }
    kui::MainQueue::performAfter(kui::Duration::zero(), [delegate] {
      if (std::shared_ptr<KSAppStateDelegate> owner = delegate.lock()) owner->terminate();
    });
  });
  return shared_from_this();
}

}  // namespace kestrun
