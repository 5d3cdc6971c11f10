// The application's delegate: launches in a fixed order, owns the installed start-up state
// (ks_app_state.h), takes mailto links, drives the update checks, tells the core when the
// application becomes active, resigns and quits, answers the reopen request and offers sign-in to
// the maker account before a few actions.
//
// Launch (applicationDidFinishLaunching): the bundle's web resources are checked (a damaged bundle
// shows "Kestrun is Corrupted" and quits after "OK"); the saved user is restored (KSUser); the
// state chain runs from a new initial state
// and its end is installed; the delegate becomes the signed-in user's delegate; the core connects
// and learns the time zone; the update checks start; the notification that launched the
// application is handed on; then launchFinished. Activation and deactivation do nothing before.
//
// Ownership: the program's entry owns the delegate (shared: states and the signed-in user hold it
// weakly); the delegate owns the installed state and the update timer. Threads: main thread only;
// alerts answer through continuations, so no call here blocks on the user.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/harnvik/ks_user.h"
#include "app/shell/ks_app_state.h"
#include "app/shell/shell_environment.h"
#include "ui/kit/menu.h"
#include "ui/kit/timer.h"

namespace kestrun {

class AppDelegate : public KSAppStateDelegate,
                    public KSUserDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
 public:
  // Sign-in offers of hvAuthGateForAction.
  enum AuthGateAction : int {
    kAuthGateInitial = 0,
    kAuthGateSettings = 1,
    kAuthGateSettingChange = 2,
    kAuthGateAutoSwipe = 3,
    kAuthGateHarnvikAttachment = 4,
  };
  static constexpr double kMinimumUpdateInterval = 3600;

  static std::shared_ptr<AppDelegate> create(ShellEnvironment environment);
  ~AppDelegate() override;

  // --- The application's life. ---

  // Makes the environment's maker-account service current. Mailto links need no registration:
  // the entry hands them to handleGetURLEvent.
  void applicationWillFinishLaunching();
  // `launchNotificationItemID`: the item of the user notification whose click launched the
  // application, if one did.
  void applicationDidFinishLaunching(const std::optional<std::string>& launchNotificationItemID = {});
  void applicationDidBecomeActive();
  void applicationDidResignActive();
  // Keeps every open draft (keepOpenDrafts), closes and shuts the core down and writes the event
  // logger's queue (when the core was set up); the application may then end at once. True:
  // terminate now.
  bool applicationShouldTerminate();
  // A dock click: with no visible window, the main window in the inbox state, otherwise the chain
  // runs again from the start. Always true.
  bool applicationShouldHandleReopen(bool hasVisibleWindows);
  bool launchFinished() const { return launchFinished_; }

  // --- Start-up states. ---

  void appStateChanged(const std::shared_ptr<KSAppState>& state) override;
  const std::shared_ptr<KSAppState>& appState() const override { return appState_; }
  const ShellEnvironment& environment() const override { return environment_; }
  void terminate() override;

  // --- The main menu (kt_main_menu.h), held weakly: the program owns it. ---

  std::shared_ptr<kui::Menu> mainMenu() const { return mainMenu_.lock(); }
  void setMainMenu(std::weak_ptr<kui::Menu> menu) { mainMenu_ = std::move(menu); }

  // --- Mailto links. ---

  // A mailto URL sent to the running instance (or given on the command line): a compose window in
  // the inbox state, else kept for the main window's launch.
  void handleGetURLEvent(const std::string& url);

  // --- Core and analytics. ---

  // False while the inbox shows search results: the core may not purge what they show.
  bool canPurgeData() const;

  // --- Updates. ---

  // Resets the update framework's cycle; the repeating timer calls it.
  void checkForUpdates();
  // The timer's interval, or none before the checks were set up.
  std::optional<double> updateTimerInterval() const { return updateTimerInterval_; }

  // --- Maker-account sign-in. ---

  // May the action of `type` go on? Signed in: yes. Otherwise types 0 and 2 go on and offer sign-in
  // until declined once; the others are refused and offer sign-in. The answer never waits for the
  // offer's alert.
  bool hvAuthGateForAction(int type);
  // Sign-in from the inbox state; in another state a programming error (std::logic_error).
  void harnvikLink();
  void userDidLink(const std::shared_ptr<KSUser>& user) override;
  void userDidUnlink(const std::shared_ptr<KSUser>& user) override;
  // The preferences removed the last mail account.
  void lastEmailRemoved();

 private:
  explicit AppDelegate(ShellEnvironment environment) : environment_(std::move(environment)) {}
  void setupUpdateChecks();
  // Before the core shuts down: the compose windows keep or delete their drafts as closing them
  // does (a close waiting for its page finished now), and the conversation's changed inline
  // replies are saved.
  void keepOpenDrafts();

  ShellEnvironment environment_;
  std::shared_ptr<KSAppState> appState_;
  kui::Timer autoUpdateTimer_;
  std::optional<double> updateTimerInterval_;
  bool launchFinished_ = false;
  std::weak_ptr<kui::Menu> mainMenu_;
};

}  // namespace kestrun
