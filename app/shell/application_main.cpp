#include "app/shell/application_main.h"

#include <chrono>
#include <csignal>
#include <utility>

#include "ui/kit/application.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/window.h"

namespace kestrun {

namespace {

constexpr char kMailtoScheme[] = "mailto:";
// How often the main loop looks for a stop signal.
constexpr std::chrono::milliseconds kSignalPoll(200);

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int) { stopRequested = 1; }

}  // namespace

kui::BundleInfo kestrunBundleInfo(std::string resourceDirectory) {
  return kui::BundleInfo{"com.kestrun.desktop", "1.0", "1", std::move(resourceDirectory)};
}

Application::Application(ApplicationEnvironment environment, EventLoop loop) : loop_(std::move(loop)) {
  kui::Bundle::setMain(std::make_shared<kui::Bundle>(std::move(environment.bundle)));
  // Asked from inside a state's work: the quit runs on the next turn, once that work is done, and
  // not at all when the application has gone by then.
  environment.shell.terminate = [this, alive = std::weak_ptr<const bool>(alive_)] {
    kui::MainQueue::post([this, alive] {
      if (alive.lock()) terminate();
    });
  };
  delegate_ = AppDelegate::create(std::move(environment.shell));

  stopRequested = 0;
  std::signal(SIGINT, requestStop);
  std::signal(SIGTERM, requestStop);
  signalWatch_ = kui::Timer::scheduled(kSignalPoll, true, [this] {
    if (stopRequested != 0) terminate();
  });
  kui::NotificationCenter::defaultCenter().addObserver(
      this, kui::kWindowWillCloseNotification, nullptr,
      [this, alive = std::weak_ptr<const bool>(alive_)](const kui::Notification&) {
        // The window leaves the order after the notification; look once it has.
        kui::MainQueue::post([this, alive] {
          if (alive.lock()) lastWindowMayHaveClosed();
        });
      });
}

Application::~Application() {
  kui::NotificationCenter::defaultCenter().removeObserver(this);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

void Application::launch(const std::vector<std::string>& arguments) {
  delegate_->applicationWillFinishLaunching();
  delegate_->applicationDidFinishLaunching();
  delegate_->applicationDidBecomeActive();
  for (const std::string& argument : arguments) {
    if (argument.rfind(kMailtoScheme, 0) == 0) delegate_->handleGetURLEvent(argument);
  }
}

void Application::run() {
  if (!terminated_) loop_.run();
}

void Application::terminate() {
  if (terminated_) return;
  terminated_ = true;
  signalWatch_.invalidate();
  delegate_->applicationShouldTerminate();
  loop_.quit();
}

void Application::setTerminatesAfterLastWindowClosed(bool quit) { terminatesAfterLastWindowClosed_ = quit; }

void Application::lastWindowMayHaveClosed() {
  if (terminatesAfterLastWindowClosed_ && kui::Application::shared().orderedWindows().empty())
    terminate();
}

int applicationMain(ApplicationEnvironment environment, const std::vector<std::string>& arguments,
                    EventLoop loop) {
  Application application(std::move(environment), std::move(loop));
  application.setTerminatesAfterLastWindowClosed(true);
  application.launch(arguments);
  application.run();
  return 0;
}

}  // namespace kestrun
