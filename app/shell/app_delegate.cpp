#include "app/shell/app_delegate.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "app/analytics/client_event_schema_logger.h"
#include "app/analytics/event_logger.h"
#include "app/analytics/event_vocabulary.h"
#include "app/analytics/view_stack.h"
#include "app/bridge/lib_kestrun.h"
#include "app/bridge/triage_values.h"
#include "app/compose/compose_windows_controller.h"
#include "app/controls/integrity_checker.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/conversation/thread_banner_view.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/shell/accounts_pane_shell_link.h"
#include "app/shell/ks_startup_options.h"
#include "app/shell/main_window_controller.h"
#include "app/shell/system_time_zone.h"
#include "app/shell/user_notification_manager.h"
#include "app/shell/welcome_window_controller.h"
#include "ui/kit/alert.h"
#include "ui/kit/app_services.h"
#include "ui/kit/bundle.h"
#include "ui/kit/defaults.h"
#include "ui/kit/log.h"
#include "ui/kit/notification_center.h"

namespace kestrun {
namespace {

// The badge type that clears the badge when the application is opened.
constexpr int32_t kBadgeClearedOnOpen = 2;
constexpr auto kQuitPause = std::chrono::milliseconds(300);

constexpr char kDeclinedInitialKey[] = "appdelegate.hvauth.popup.initial";
constexpr char kDeclinedSettingChangeKey[] = "appdelegate.hvauth.popup.setting.change";

// The key that remembers the user declined the offer, for the offers that never block their action.
const char* declinedKeyForAction(int type) {
  switch (type) {
    case AppDelegate::kAuthGateInitial:
      return kDeclinedInitialKey;
    case AppDelegate::kAuthGateSettingChange:
      return kDeclinedSettingChangeKey;
    default:
      return nullptr;
  }
}

std::string informativeTextForAction(int type) {
  switch (type) {
    case AppDelegate::kAuthGateInitial:
      return "Sign in with your Harnvik account to keep Kestrun in sync across all your devices. If you want to "
             "do this later, you can sign in from settings.";
    case AppDelegate::kAuthGateSettings:
    case AppDelegate::kAuthGateSettingChange:
      return "Kestrun uses your Harnvik account to keep your settings in sync.";
    case AppDelegate::kAuthGateAutoSwipe:
      return "Kestrun uses your Harnvik account to sync your Auto-swipe preferences.";
    case AppDelegate::kAuthGateHarnvikAttachment:
      return "Sign in with your Harnvik account to attach files from Harnvik.";
    default:
      return "";
  }
}

void clearBadge() {
  if (std::shared_ptr<kui::AppServices> services = kui::AppServices::shared()) services->setBadgeLabel(std::nullopt);
}

}  // namespace

std::shared_ptr<AppDelegate> AppDelegate::create(ShellEnvironment environment) {
  std::shared_ptr<AppDelegate> delegate(new AppDelegate(std::move(environment)));
  // The welcome window reports added accounts and a cancelled provider choice to the state.
  WelcomeWindowController::setAppStateDelegate(delegate);
  // The preferences' accounts pane reaches the gate, the signed-in user and the windows through it.
  AccountsPaneShell::setShared(std::make_shared<AccountsPaneShellLink>(delegate));
  return delegate;
}

AppDelegate::~AppDelegate() {
  autoUpdateTimer_.invalidate();
  Api::stopListeningForIdentifier(static_cast<const KSAppStateDelegate*>(this));
}

// --- The application's life. ---

void AppDelegate::applicationWillFinishLaunching() {
  // Links reach handleGetURLEvent from the entry (the command line and URLs sent to the running
  // instance); what is registered here is the maker-account service the first state reads, and
  // the help page a conversation's banner opens.
  if (environment_.harnvik) harnvik::HVEnvironment::setCurrent(environment_.harnvik);
  if (environment_.oauth) OAuthSettings::setCurrent(environment_.oauth);
  ThreadBannerView::setHelpAddress(environment_.helpAddress());
}

void AppDelegate::applicationDidFinishLaunching(const std::optional<std::string>& launchNotificationItemID) {
  if (!KTIntegrityChecker::checkIntegrity()) {
    std::shared_ptr<kui::Alert> alert = kui::Alert::create();
    alert->setAlertStyle(kui::AlertStyle::kCritical);
    alert->setMessageText(kui::localized("Kestrun is Corrupted"));
    alert->setInformativeText(kui::localized("Please download the app again from ") + environment_.webSite);
    alert->addButtonWithTitle(kui::localized("OK"));
    alert->runModal([weak = weak_from_this()](int64_t) {
      if (std::shared_ptr<AppDelegate> self = weak.lock()) self->terminate();
    });
    return;
  }
  KSUser::initialize();
  appState_ = nullptr;
  appStateChanged(std::make_shared<KSAppStateInitial>(weak_from_this())->setupState());
  // A core that could not be built has put up its alert; the quit follows it.
  if (!KSAppStateLoading::coreLoaded()) return;
  KSUser::setDelegate(weak_from_this());
  Api::connect();
  Api::appOpenedWithTimeZone(systemTimeZoneName());
  setupUpdateChecks();
  UserNotificationManager::instance()->registerLaunchNotification(launchNotificationItemID);
  launchFinished_ = true;
}

void AppDelegate::applicationDidBecomeActive() {
  if (!launchFinished_) return;
  Api::appOpenedWithTimeZone(systemTimeZoneName());
  PVEventLogger::didBecomeActiveWithLocale(Api::harnvikLocale());
  if (Api::getBadgeType() == kBadgeClearedOnOpen) clearBadge();
}

void AppDelegate::applicationDidResignActive() {
  kui::NotificationCenter::defaultCenter().post(InboxViewController::kApplicationDidResignActiveNotification);
  if (!launchFinished_) return;
  Api::appClosed(canPurgeData());
  PVEventLogger::willBeSuspended();
}

bool AppDelegate::applicationShouldTerminate() {
  if (KSAppStateLoading::coreLoaded() && Api::isSetup()) {
    keepOpenDrafts();
    Api::appClosed(canPurgeData());
    Api::shutDown();
    PVClientEventSchemaLogger::shutDown();
    std::this_thread::sleep_for(kQuitPause);
  }
  return true;
}

void AppDelegate::keepOpenDrafts() {
  if (auto compose = ComposeWindowsController::createdComposeWindowsController()) compose->settleForQuit();
  if (auto main = MainWindowController::createdMainWindowController()) {
    if (const std::shared_ptr<EmailThreadViewController>& conversation = main->emailThreadViewController())
      conversation->keepReplies();
  }
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
  if (hasVisibleWindows) return true;
  if (std::dynamic_pointer_cast<KSAppStateInbox>(appState_)) {
    MainWindowController::mainWindowController()->show();
    return true;
  }
  // A bare initial state first, so that the chain's end counts as new even when a state of its
  // class was installed: its window shows again.
  appStateChanged(std::make_shared<KSAppStateInitial>(weak_from_this()));
  appStateChanged(std::make_shared<KSAppStateInitial>(weak_from_this())->setupState());
  return true;
}

// --- Start-up states. ---

void AppDelegate::appStateChanged(const std::shared_ptr<KSAppState>& state) {
  if (!state || (appState_ && appState_->isEqual(*state))) return;
  const std::shared_ptr<KSAppState> old = appState_;
  if (old) old->willLeaveStateTo(state);
  appState_ = state;

  if (std::dynamic_pointer_cast<KSAppStateNeedToUpgrade>(state)) {
    PVEventLogger::stateChanged(vocabulary::kStateNeedToUpgrade);
  } else if (std::dynamic_pointer_cast<KSAppStateHarnvikAuth>(state)) {
    PVEventLogger::stateChanged(vocabulary::kStateHarnvikAuth);
    WelcomeWindowController::sharedWelcomeWindowController()->showWelcomeView();
  } else if (std::dynamic_pointer_cast<KSAppStateNoAccounts>(state)) {
    PVEventLogger::stateChanged(vocabulary::kStateWelcome);
    WelcomeWindowController::sharedWelcomeWindowController()->showPickProviderView();
  } else if (std::dynamic_pointer_cast<KSAppStateInbox>(state)) {
    PVEventLogger::stateChanged(vocabulary::kStateInbox);
    PVViewStack::resetRoot(vocabulary::kViewInbox);
    if (auto noAccounts = std::dynamic_pointer_cast<KSAppStateNoAccounts>(old)) {
      // The welcome window shows the new account's details first and opens the main window after.
      PVEventLogger::stateChanged(vocabulary::kStateWelcome);
      WelcomeWindowController::sharedWelcomeWindowController()->showEditAccountDetailsView(
          noAccounts->registeredAccountID().value_or(""));
    } else {
      if (auto welcome = WelcomeWindowController::createdWelcomeWindowController()) welcome->tearDown();
      MainWindowController::mainWindowController()->launch();
    }
  }
}

void AppDelegate::terminate() {
  if (environment_.terminate) environment_.terminate();
}

// --- Mailto links. ---

void AppDelegate::handleGetURLEvent(const std::string& url) {
  kui::Log::info("Caught URL " + url + " in state: " + (appState_ ? appState_->className() : "(null)"));
  if (std::dynamic_pointer_cast<KSAppStateInbox>(appState_)) {
    MainWindowController::mainWindowController()->createNewComposeWindowFromURL(url);
  } else {
    KSStartupOptions::setMailtoURL(url);
  }
}

// --- Core and analytics. ---

bool AppDelegate::canPurgeData() const {
  if (!std::dynamic_pointer_cast<KSAppStateInbox>(appState_)) return true;
  return InboxViewController::inboxViewController()->itemContextType() != ItemContext::Search;
}

// --- Updates. ---

void AppDelegate::setupUpdateChecks() {
  environment_.updater->checkForUpdatesInBackground();
  if (autoUpdateTimer_.isValid()) return;
  const double interval = std::max(environment_.updater->updateCheckInterval(), kMinimumUpdateInterval);
  autoUpdateTimer_ = kui::Timer::scheduled(kui::seconds(interval), true, [weak = weak_from_this()] {
    if (std::shared_ptr<AppDelegate> self = weak.lock()) self->checkForUpdates();
  });
  updateTimerInterval_ = interval;
}

void AppDelegate::checkForUpdates() { environment_.updater->resetUpdateCycle(); }

// --- Maker-account sign-in. ---

bool AppDelegate::hvAuthGateForAction(int type) {
  if (Api::userIsHarnvikLinked()) return true;
  const char* declinedKey = declinedKeyForAction(type);
  const std::shared_ptr<kui::Defaults> defaults = kui::Defaults::standard();
  if (declinedKey && defaults->boolForKey(declinedKey)) return true;
  std::shared_ptr<kui::Alert> alert = kui::Alert::alertWithMessageText(
      kui::localized("Please Sign In"), kui::localized("Not Now"), kui::localized("Sign In"), std::nullopt,
      kui::localized(informativeTextForAction(type)));
  alert->runModal([weak = weak_from_this(), declinedKey](int64_t response) {
    if (response == kui::kAlertDefaultReturn) {
      if (declinedKey) kui::Defaults::standard()->setBool(declinedKey, true);
      return;
    }
    std::shared_ptr<AppDelegate> self = weak.lock();
    if (!self) return;
    try {
      self->harnvikLink();
    } catch (const std::logic_error& error) {
      // The offer outlived the inbox state; nothing to sign in from.
      kui::Log::error(error.what());
    }
  });
  return declinedKey != nullptr;
}

void AppDelegate::harnvikLink() {
  auto inbox = std::dynamic_pointer_cast<KSAppStateInbox>(appState_);
  if (!inbox) throw std::logic_error("Must be in the inbox state to harnvik link!");
  inbox->harnvikLink();
}

void AppDelegate::userDidLink(const std::shared_ptr<KSUser>& user) {
  auto auth = std::dynamic_pointer_cast<KSAppStateHarnvikAuth>(appState_);
  if (!auth) throw std::logic_error("User linked from non-auth state!");
  // Stored directly: the link state reports its outcome through appStateChanged itself.
  appState_ = auth->userDidAuth(user);
}

void AppDelegate::userDidUnlink(const std::shared_ptr<KSUser>&) {
  std::shared_ptr<KSAppState> next = std::make_shared<KSAppStateDeviceUnlink>(weak_from_this())->setupState();
  // Stored without an event or a window change, but the replaced state's listeners go: an old inbox
  // state must not move the application on after a sign-out.
  if (appState_) appState_->willLeaveStateTo(next);
  appState_ = std::move(next);
  clearBadge();
}

void AppDelegate::lastEmailRemoved() {
  if (auto inbox = std::dynamic_pointer_cast<KSAppStateInbox>(appState_)) inbox->lastEmailRemoved();
}

}  // namespace kestrun
