// The loading state: once per process the core is built and connected, the loggers and the event
// logger set up and the process-wide listeners registered; then, every time, the next state by
// who is signed in.
#include <cctype>
#include <memory>

#include "app/analytics/client_event_schema_logger.h"
#include "app/analytics/event_logger.h"
#include "app/analytics/event_sink.h"
#include "app/bridge/lib_kestrun.h"
#include "app/shell/harnvik/ks_user.h"
#include "app/shell/ks_app_state.h"
#include "app/shell/shell_environment.h"
#include "app/shell/shell_log_sink.h"
#include "app/shell/shell_text.h"
#include "app/shell/welcome_window_controller.h"
#include "ui/kit/alert.h"
#include "ui/kit/bundle.h"
#include "ui/kit/defaults.h"

namespace kestrun {
namespace {

constexpr char kPrevResetVersionKey[] = "KTPrevResetVersion";

// Shared by every loading state of the process. It turns true after the last one-time step, so a
// failed core setup leaves it false and a later loading state tries again from the start.
bool loaded = false;

}  // namespace

bool KSAppStateLoading::coreLoaded() { return loaded; }

void KSAppStateLoading::reset() { loaded = false; }

std::shared_ptr<KSAppState> KSAppStateLoading::setupState() {
  if (!loaded) {
    const std::shared_ptr<KSAppStateDelegate> owner = delegate();
    // The environment belongs to the delegate; without one nothing is done and `loaded` stays
    // false.
    if (!owner) return shared_from_this();
    const ShellEnvironment& environment = owner->environment();
    environment.updater->resetUpdateCycle();
    resetAccountsIfNeeded();
    if (std::optional<kui::Error> error = LibKestrun::setup(environment.core)) {
      // Nothing can run without the core: say why, then quit.
      std::shared_ptr<kui::Alert> alert = kui::Alert::create();
      alert->setMessageText(kui::localized(text::kCoreFailedTitle));
      alert->setInformativeText(error->description());
      alert->setAlertStyle(kui::AlertStyle::kCritical);
      alert->runModal([delegate = delegate_](int64_t) {
        if (std::shared_ptr<KSAppStateDelegate> owner = delegate.lock()) owner->terminate();
      });
      // Waits here for the quit and skips nextState, which would ask the core about its user.
      return shared_from_this();
    }
    Api::connect();
    setupLogger();
    setupEventLogger();
    connectBridge();
    PVEventLogger::didBecomeActiveWithLocale(Api::harnvikLocale());
    environment.crashReporter->startWithAPIKey(environment.crashReportingKey);
    registerForGlobalKestrunNotifications();
    loaded = true;
  }
  return nextState();
}

std::shared_ptr<KSAppState> KSAppStateLoading::nextState() const {
  const std::shared_ptr<KSUser> user = KSUser::currentUser();
  // The null test comes first because the id comparison dereferences the user. With the core
  // linked to "u1" and "u1" signed in, the sign-in state follows and chains on to the link state;
  // with "u2" or nobody signed in, the device is unlinked. A core that is not linked goes to
  // sign-in whoever the user is.
  if (Api::userIsHarnvikLinked() && (!user || Api::userID() != user->userId())) {
    return setUp<KSAppStateDeviceUnlink>();
  }
  return setUp<KSAppStateHarnvikAuth>();
}

int KSAppStateLoading::compareBundleVersion(const std::string& a, const std::string& b) {
  // The two positions move separately, since equal values can have runs of different length:
  // "2.01" and "2.1" give 0.
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digitA = std::isdigit(static_cast<unsigned char>(a[i]));
    const bool digitB = std::isdigit(static_cast<unsigned char>(b[j]));
    if (digitA && digitB) {
      // The runs are compared as text, not converted, so a long run cannot overflow. For "1.010"
      // against "1.9" the runs are "010" and "9"; dropping the zero leaves "10", and two digits
      // against one give 1. Stopping before the last digit keeps a run of zeros as "0".
      size_t endA = i, endB = j;
      while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA]))) ++endA;
      while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB]))) ++endB;
      // By value: leading zeros dropped, then the longer run is the larger, then digit by digit.
      while (i < endA - 1 && a[i] == '0') ++i;
      while (j < endB - 1 && b[j] == '0') ++j;
      if (endA - i != endB - j) return endA - i < endB - j ? -1 : 1;
      if (const int order = a.compare(i, endA - i, b, j, endB - j); order != 0) return order < 0 ? -1 : 1;
      i = endA;
      j = endB;
    } else {
      // Also reached when just one side is a digit. The unsigned cast orders bytes above 127 after
      // ASCII, whatever the sign of char.
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
      ++i;
      ++j;
    }
  }
  // Everything compared so far was equal, so the string with something left is the later one:
  // "2.1" against "2.1.0" gives -1.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

void KSAppStateLoading::resetAccountsIfNeeded() const {
  const std::shared_ptr<KSAppStateDelegate> owner = delegate();
  const std::optional<std::string>& current = owner->environment().resetVersionsBefore;
  const std::shared_ptr<kui::Defaults> defaults = kui::Defaults::standard();
  const std::optional<std::string> previous = defaults->stringForKey(kPrevResetVersionKey);
  // A first installation (nothing stored) has nothing to reset.
  if (current && previous && !previous->empty() && compareBundleVersion(*current, *previous) > 0) {
    // The alert only informs: the reset cannot wait for it, the core is built next.
    std::shared_ptr<kui::Alert> alert = kui::Alert::create();
    alert->addButtonWithTitle(kui::localized("OK"));
    alert->setMessageText(
        kui::localized("This build introduces incompatible changes. Please re-authenticate to continue testing."));
    alert->setAlertStyle(kui::AlertStyle::kWarning);
    alert->runModal([](int64_t) {});
    LibKestrun::reset();
  }
  // Stored whether or not a reset took place. With "2.9" stored and "2.10" current the accounts
  // are reset and "2.10" is written, so the next start compares equal and leaves them alone.
  // Without a current version the key goes, and the next start that has one counts as a first
  // installation.
  if (current) {
    defaults->setString(kPrevResetVersionKey, *current);
  } else {
    defaults->remove(kPrevResetVersionKey);
  }
}

void KSAppStateLoading::setupLogger() const {
  kui::Log::setSink(std::make_shared<ShellLogSink>(delegate()->environment().additionalLogSink));
  kui::Log::error("Logger instance installed");
  kui::Log::warning("Logger instance installed");
  kui::Log::info("Logger instance installed");
}

void KSAppStateLoading::setupEventLogger() const {
  const ShellEnvironment& environment = delegate()->environment();
  if (environment.eventLog) PVClientEventSchemaLogger::configure(*environment.eventLog);
  const std::shared_ptr<const kui::Bundle> bundle = kui::Bundle::main();
  PVClientEventSchemaLogger::setGlobalExtraData(jsonette::Json::object{
      {"internal_beta", "0"}, {"bundle_id", bundle ? bundle->identifier() : std::string()}});
}

void KSAppStateLoading::connectBridge() const {
  BridgeEventSink::setShared(std::make_shared<EventLoggerSink>());
  // Takes the same steps on the welcome window as KSAppStateReauth but installs no state: the
  // outcome goes to the caller's `done`.
  LibKestrun::setReauthorizationHandler(
      [](const std::string& address, int32_t emailType, LibKestrun::ReauthBlock done) {
        std::shared_ptr<WelcomeWindowController> welcome = WelcomeWindowController::sharedWelcomeWindowController();
        welcome->launch();
        welcome->addAccountForEmailType(emailType);
        welcome->setReauthEmailAddress(address, std::move(done));
      });
}

void KSAppStateLoading::registerForGlobalKestrunNotifications() const {
  // Under the delegate, which lives as long as the application: these outlast every state.
  const std::shared_ptr<KSAppStateDelegate> owner = delegate();
  const void* identifier = owner.get();
  const std::weak_ptr<KSAppStateDelegate> weak = delegate_;
  Api::listenToGenericAccountStatusNotificationWithNotificationBlock(
      [](const std::string&, const std::string& payload) {
        std::string error;
        const jsonette::Json status = jsonette::Json::parse(payload, error);
        // A payload that does not parse is dropped.
        if (error.empty()) LibKestrun::handleGenericAccountStatusNotification(status);
      },
      identifier);
  Api::listenToNukeNotificationWithNotificationBlock(
      [weak](const std::string&, const std::string&) {
        if (std::shared_ptr<KSAppStateDelegate> owner = weak.lock()) {
          // Setting the state up already tears down the main window and runs the alert, before
          // appStateChanged sees the state.
          owner->appStateChanged(setUpState<KSAppStateNeedToUpgrade>(weak));
        }
      },
      identifier);
  Api::listenToDeviceRemoteUnregisteredNotificationWithNotificationBlock(
      [weak](const std::string&, const std::string&) {
        PVEventLogger::unlinkedHarnvikWithReason("credentials");
        if (std::shared_ptr<KSAppStateDelegate> owner = weak.lock()) {
          // Starts the chain again from the beginning. `loaded` is true by now, so the loading
          // state skips its one-time work and decides by the user.
          owner->appStateChanged(setUpState<KSAppStateInitial>(weak));
        }
      },
      identifier);
  Api::listenToUserRemoteUnlinkNotificationWithNotificationBlock(
      [](const std::string&, const std::string&) {
        PVEventLogger::unlinkedHarnvikWithReason("remote");
        // No state is installed here: signing the user out leads to the device unlink through the
        // user's delegate. With nobody signed in, just the event is logged.
        if (std::shared_ptr<KSUser> user = KSUser::currentUser()) user->unlink();
      },
      identifier);
  Api::listenToUserRemoteRoleChangeNotificationWithNotificationBlock(
      [](const std::string&, const std::string&) {
        PVEventLogger::unlinkedHarnvikWithReason("role");
        if (std::shared_ptr<KSUser> user = KSUser::currentUser()) user->unlink();
      },
      identifier);
}

}  // namespace kestrun
