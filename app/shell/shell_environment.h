// What the application is started with: the servers the core talks to, the values the bundle's
// information file would hold on a desktop platform, the two outside services the shell drives
// (software updates, crash reporting) and the way to ask the running application to quit. The
// program's entry builds the production environment; tests and the run program build one over the
// local sync server.
//
// The update framework and the crash reporter are interfaces: no updater ships with this program,
// so the environment holds the null ones unless an entry hands in its own.
//
// Threads: built before launch and read on the main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/analytics/client_event_schema_logger.h"
#include "app/bridge/server_env.h"
#include "app/shell/harnvik/hv_environment.h"
#include "app/shell/welcome/oauth_settings.h"
#include "ui/kit/log.h"

namespace kestrun {

// The software-update framework as the shell uses it: a background check at launch, the interval
// the framework checks at, a reset of its cycle (the shell's own timer), and a check the user asks
// for from the menu.
class KSUpdater {
 public:
  virtual ~KSUpdater() = default;
  virtual void checkForUpdatesInBackground() = 0;
  // Seconds between the framework's own checks.
  virtual double updateCheckInterval() const = 0;
  virtual void resetUpdateCycle() = 0;
  virtual void checkForUpdates() = 0;
};

// No updater: nothing is checked; the interval is a day.
class NullUpdater : public KSUpdater {
 public:
  void checkForUpdatesInBackground() override {}
  double updateCheckInterval() const override { return 86400; }
  void resetUpdateCycle() override {}
  void checkForUpdates() override {}
};

// The crash and usage reporting package: started once, with the product's key.
class KSCrashReporter {
 public:
  virtual ~KSCrashReporter() = default;
  virtual void startWithAPIKey(const std::string& key) = 0;
};

class NullCrashReporter : public KSCrashReporter {
 public:
  void startWithAPIKey(const std::string&) override {}
};

struct ShellEnvironment {
  CoreEnvironment core = CoreEnvironment::desktopProduction();
  // The maker account's service, made current at launch; none: the current one as it stands.
  std::shared_ptr<const harnvik::HVEnvironment> harnvik;
  // The mail provider the OAuth step signs in with, made current at launch; none: the current one
  // as it stands.
  std::shared_ptr<const OAuthSettings> oauth;
  // The event logger's settings, applied by the first loading pass before any event; none: the
  // logger as already configured (a test's ledger folder).
  std::optional<EventLogConfiguration> eventLog;
  // Accounts made by builds before this version are reset at launch ("KTResetVersionsBefore");
  // none: never.
  std::optional<std::string> resetVersionsBefore;
  // Opened when the servers refuse this version ("KTURLForLatestBuild").
  std::string urlForLatestBuild = "https://www.kestrun.net/download";
  // Named in the damaged-bundle alert; its help pages open from the Help menu.
  std::string webSite = "https://www.kestrun.net";
  // The help page under webSite (the Help menu, a banner of another user's rule); empty without a
  // web site.
  std::string helpAddress() const { return webSite.empty() ? std::string() : webSite + "/help/"; }
  // The maker's site, whose forum opens from the Help menu.
  std::string makerWebSite = "https://www.harnvik.com";
  // 40 lower-case hexadecimal digits.
  std::string crashReportingKey = "0000000000000000000000000000000000000000";
  std::shared_ptr<KSUpdater> updater = std::make_shared<NullUpdater>();
  std::shared_ptr<KSCrashReporter> crashReporter = std::make_shared<NullCrashReporter>();
  // Asks the application to quit; the owner of the run loop then calls
  // AppDelegate::applicationShouldTerminate and stops the loop. Empty: nothing happens.
  std::function<void()> terminate;
  // Where the log goes besides the system log and the terminal once the loggers are installed
  // (a test's recorder); none: nowhere else.
  std::shared_ptr<kui::LogSink> additionalLogSink;
};

}  // namespace kestrun
