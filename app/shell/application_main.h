// The application as a library: its entry takes the environment it runs in, so that the program
// (app/main.cpp, the production servers) and the run program (tools/kestrun_run, the local sync
// server) start the same application. The caller installs a UI backend first and hands over the
// backend's event loop.
//
// Application sets the environment's main bundle and makes the application delegate, whose
// terminate hook is the application's own: terminate() lets the delegate close and shut the core
// down, then stops the event loop. A user's SIGINT or SIGTERM quits the same way, and so does an
// Application that goes without having quit (an error unwinding), so the core always stops
// cleanly. A stop signal the process inherited as ignored (a background job, nohup) stays ignored.
//
// Links and reopen requests that another run of the program hands this one through the desktop
// services (kui::AppServices) reach the delegate while the Application lives and has not begun to
// quit: each mailto link (isMailtoLink; anything else is logged and dropped) as a link sent to the
// running instance, a reopen request as a dock click would, bringing the window the user works in
// forward. Any other local program can hand links the same way, so they are checked here.
//
// Application also makes the main menu with its dispatcher (kt_main_menu.h), installs it as the
// UI layer's main menu, names it to the delegate and hands the main window controller the items
// whose key equivalents it manages.
//
// Ownership: the Application owns the delegate and the main menu; one Application per process. Threads: main thread
// only (the signal handlers only set a flag that a main-loop timer reads).
#pragma once

#include <signal.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/app_delegate.h"
#include "app/shell/kt_main_menu.h"
#include "app/shell/shell_environment.h"
#include "ui/kit/bundle.h"
#include "ui/kit/timer.h"

namespace kestrun {

// The backend's main loop: run() turns it until quit().
struct EventLoop {
  std::function<void()> run;
  std::function<void()> quit;
};

struct ApplicationEnvironment {
  kui::BundleInfo bundle;
  // Its terminate hook is replaced by the application's.
  ShellEnvironment shell;
};

// The application's identity and versions, with its resources in `resourceDirectory`.
kui::BundleInfo kestrunBundleInfo(std::string resourceDirectory);

class Application {
 public:
  Application(ApplicationEnvironment environment, EventLoop loop);
  // Quits first when terminate() has not; restores the stop signals' earlier handling.
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The launch as the platform runs it: will finish, did finish, becoming active; then every
  // mailto link of the arguments goes to the delegate as a link sent to the running instance.
  void launch(const std::vector<std::string>& arguments);
  // Turns the event loop until terminate().
  void run();
  // The delegate closes and shuts the core down, then the loop stops; later calls do nothing. When
  // the delegate answers that it will finish later, the loop goes on, and the delegate's terminate
  // hook asks again once it is done.
  void terminate();
  // With `quit`, closing the last visible window that can become main (a titled one, not a sheet)
  // quits the application (a desktop without a dock has no other way back to it); borderless
  // windows left showing do not keep it. Off until set.
  void setTerminatesAfterLastWindowClosed(bool quit);

  const std::shared_ptr<AppDelegate>& delegate() const { return delegate_; }
  const MainMenu& mainMenu() const { return mainMenu_; }
  bool terminated() const { return terminated_; }

 private:
  void lastWindowMayHaveClosed();
  // A link another run handed over.
  void linkHandedOver(const std::string& url);
  // Another run asked this one to come forward.
  void reopen();

  EventLoop loop_;
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  std::shared_ptr<AppDelegate> delegate_;
  MainMenu mainMenu_;
  kui::Timer signalWatch_;
  struct sigaction savedInt_ {};
  struct sigaction savedTerm_ {};
  bool terminatesAfterLastWindowClosed_ = false;
  bool terminated_ = false;
  // Set once a quit begins (before the delegate shuts the core down): links and reopen requests
  // from another run are dropped from then on.
  bool quitting_ = false;
};

// The longest link taken from another run or the arguments: far more than any address, subject and
// short body a link carries.
inline constexpr size_t kMaxMailtoLink = 64 * 1024;
// Whether `text` is a link the program opens: the "mailto:" scheme (in any case), valid UTF-8, at
// most kMaxMailtoLink bytes.
bool isMailtoLink(std::string_view text);
// The arguments that are mailto links (isMailtoLink), in order; each other one is logged.
std::vector<std::string> mailtoLinks(const std::vector<std::string>& arguments);

// The size from which the program's memory blocks are the system's own, returned when freed.
inline constexpr size_t kLargeBlockBytes = 1024 * 1024;

// The whole program: the application made, launched with `arguments` (the process's, without the
// program's name), run until it quits. Large blocks first become the system's (kLargeBlockBytes).
// The exit status: 0, or 1 after an error that ended the program (printed to the standard error),
// the core shut down first.
int applicationMain(ApplicationEnvironment environment, const std::vector<std::string>& arguments,
                    EventLoop loop);

}  // namespace kestrun
