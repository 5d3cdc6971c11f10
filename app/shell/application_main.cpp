#include "app/shell/application_main.h"

#include <malloc.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <utility>

#include "app/controls/utf8_healing.h"
#include "app/conversation/email_web_code_manager.h"
#include "ui/kit/app_services.h"
#include "ui/kit/application.h"
#include "ui/kit/log.h"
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

// Notes `signal` for the main loop, unless the process inherited it as ignored; `saved` keeps the
// earlier handling.
void watchStopSignal(int signal, struct sigaction* saved) {
  sigaction(signal, nullptr, saved);
  if (saved->sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = requestStop;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

}  // namespace

kui::BundleInfo kestrunBundleInfo(std::string resourceDirectory) {
  return kui::BundleInfo{"com.kestrun.desktop", "1.0", "1", std::move(resourceDirectory)};
}

Application::Application(ApplicationEnvironment environment, EventLoop loop) : loop_(std::move(loop)) {
  kui::Bundle::setMain(std::make_shared<kui::Bundle>(std::move(environment.bundle)));
  AttachmentIconProvider::setShared(EmailWebCodeManager::iconProvider());
  // Asked from inside a state's work: the quit runs on the next turn, once that work is done, and
  // not at all when the application has gone by then.
  environment.shell.terminate = [this, alive = std::weak_ptr<const bool>(alive_)] {
    kui::MainQueue::post([this, alive] {
      if (alive.lock()) terminate();
    });
  };
  delegate_ = AppDelegate::create(std::move(environment.shell));
  mainMenu_ = installMainMenu(delegate_);

  stopRequested = 0;
  watchStopSignal(SIGINT, &savedInt_);
  watchStopSignal(SIGTERM, &savedTerm_);
  signalWatch_ = kui::Timer::scheduled(kSignalPoll, true, [this] {
    if (stopRequested != 0) terminate();
  });
  const std::shared_ptr<kui::AppServices> services = kui::AppServices::shared();
  services->setURLHandler([this](const std::string& url) { linkHandedOver(url); });
  services->setReopenHandler([this] { reopen(); });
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
  try {
    terminate();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrun: quitting failed: %s\n", e.what());
  }
  kui::NotificationCenter::defaultCenter().removeObserver(this);
  const std::shared_ptr<kui::AppServices> services = kui::AppServices::shared();
  services->setURLHandler(nullptr);
  services->setReopenHandler(nullptr);
  uninstallMainMenu(mainMenu_);
  sigaction(SIGINT, &savedInt_, nullptr);
  sigaction(SIGTERM, &savedTerm_, nullptr);
}

void Application::launch(const std::vector<std::string>& arguments) {
  delegate_->applicationWillFinishLaunching();
  delegate_->applicationDidFinishLaunching();
  delegate_->applicationDidBecomeActive();
  for (const std::string& link : mailtoLinks(arguments)) delegate_->handleGetURLEvent(link);
}

void Application::run() {
  if (!terminated_) loop_.run();
}

void Application::terminate() {
  if (terminated_) return;
  stopRequested = 0;
  quitting_ = true;
  if (!delegate_->applicationShouldTerminate()) {
    quitting_ = false;
    return;
  }
  terminated_ = true;
  signalWatch_.invalidate();
  loop_.quit();
}

void Application::setTerminatesAfterLastWindowClosed(bool quit) { terminatesAfterLastWindowClosed_ = quit; }

void Application::lastWindowMayHaveClosed() {
  if (!terminatesAfterLastWindowClosed_) return;
  // Only a window the user can come back to keeps the application: a borderless one (a bubble, a
  // notification's card) has no close control, so it would keep the program with no way to quit.
  for (const std::shared_ptr<kui::Window>& window : kui::Application::shared().orderedWindows())
    if (window->canBecomeMainWindow()) return;
  terminate();
}

void Application::linkHandedOver(const std::string& url) {
  if (quitting_) {
    kui::Log::info("a link handed over while quitting was dropped");
    return;
  }
  if (!isMailtoLink(url)) {
    kui::Log::warning("a link handed over was ignored: not a mailto link in UTF-8 of at most " +
                      std::to_string(kMaxMailtoLink) + " bytes");
    return;
  }
  delegate_->handleGetURLEvent(url);
}

void Application::reopen() {
  if (quitting_) {
    kui::Log::info("a request to come forward while quitting was dropped");
    return;
  }
  // The front-most window the user can come back to (a bubble or a card does not count).
  std::shared_ptr<kui::Window> front;
  for (const std::shared_ptr<kui::Window>& window : kui::Application::shared().orderedWindows()) {
    if (window->canBecomeMainWindow()) {
      front = window;
      break;
    }
  }
  delegate_->applicationShouldHandleReopen(front != nullptr);
  // The delegate shows a window only when none shows: the one in front comes forward here.
  if (front) front->makeKeyAndOrderFront();
}

bool isMailtoLink(std::string_view text) {
  constexpr std::string_view kScheme = kMailtoScheme;
  if (text.size() < kScheme.size() || text.size() > kMaxMailtoLink || !isValidUtf8(text)) return false;
  for (size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != kScheme[i]) return false;
  return true;
}

std::vector<std::string> mailtoLinks(const std::vector<std::string>& arguments) {
  std::vector<std::string> links;
  for (const std::string& argument : arguments) {
    if (isMailtoLink(argument)) {
      links.push_back(argument);
    } else {
      kui::Log::warning("an argument was ignored: not a mailto link in UTF-8 of at most " +
                        std::to_string(kMaxMailtoLink) + " bytes");
    }
  }
  return links;
}

int applicationMain(ApplicationEnvironment environment, const std::vector<std::string>& arguments,
                    EventLoop loop) {
  // Blocks of a megabyte or more (an e-mail's body and its copies on the way to the page) come
  // from the system and go back to it when freed. By default the C library raises that bound to
  // the largest block freed so far, up to 32 MB: after one huge body every copy of the next stayed
  // in the heap, and the program kept hundreds of MB after the e-mail was left. AddressSanitizer's
  // allocator stands in for the C library's and refuses every setting: nothing to set there.
#if !defined(__SANITIZE_ADDRESS__)
  if (mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes) != 1) std::fprintf(stderr, "kestrun: mallopt failed\n");
#endif
  try {
    // Going out of scope quits, also when an error ends the program.
    Application application(std::move(environment), std::move(loop));
    application.setTerminatesAfterLastWindowClosed(true);
    application.launch(arguments);
    application.run();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrun: %s\n", e.what());
    return 1;
  }
}

}  // namespace kestrun
