// The application's entry: the launch as the platform runs it with the command line's mailto
// links, and every way to quit (the delegate's hook, a stop signal, the last window closed) going
// once through the delegate's quit path before the event loop stops.
#include "app/shell/application_main.h"

#include <signal.h>

#include <csignal>
#include <stdexcept>

#include "shell_fixture.h"
#include "ui/kit/app_services.h"
#include "ui/kit/application.h"
#include "ui/kit/window.h"

namespace shell_test {
namespace {

class ApplicationMainTest : public ShellTest {
 protected:
  std::unique_ptr<kestrun::Application> makeApplication() {
    kestrun::ApplicationEnvironment environment;
    environment.bundle = kui::BundleInfo{kIdentifier, "2.10", kVersion, KESTRUN_BUNDLE_RESOURCES};
    environment.shell = shellEnvironment();
    return std::make_unique<kestrun::Application>(
        std::move(environment), kestrun::EventLoop{[this] { ++runs_; }, [this] { ++quits_; }});
  }

  int runs_ = 0;
  int quits_ = 0;
};

TEST_F(ApplicationMainTest, LaunchKeepsTheLastMailtoArgumentAndQuitShutsTheCoreDownOnce) {
  auto application = makeApplication();
  application->launch(
      {"--verbose", "mailto:ola@example.com", "https://example.com", "mailto:maya@example.com"});
  EXPECT_EQ(application->delegate()->appState()->className(), std::string("KSAppStateHarnvikAuth"));
  EXPECT_TRUE(application->delegate()->launchFinished());
  // Signed out there is no main window yet: the last link waits for it.
  EXPECT_EQ(kestrun::KSStartupOptions::consumeMailtoURL(),
            std::optional<std::string>("mailto:maya@example.com"));

  application->run();
  EXPECT_EQ(runs_, 1);
  application->terminate();
  application->terminate();
  EXPECT_EQ(quits_, 1);
  EXPECT_TRUE(application->terminated());
  // The delegate's quit path shut the core down.
  EXPECT_FALSE(kestrun_test::BridgeProbe::isInstalled());
  // A loop asked to run after the quit does not start.
  application->run();
  EXPECT_EQ(runs_, 1);
}

TEST_F(ApplicationMainTest, TheDelegatesQuitRunsOnTheNextTurnWhileTheApplicationLasts) {
  auto application = makeApplication();
  application->delegate()->terminate();
  EXPECT_EQ(quits_, 0);
  loop_->drain();
  EXPECT_EQ(quits_, 1);

  // An application that goes quits as it goes; the quit it was asked for earlier finds it gone.
  auto gone = makeApplication();
  gone->delegate()->terminate();
  gone.reset();
  EXPECT_EQ(quits_, 2);
  loop_->drain();
  EXPECT_EQ(quits_, 2);
}

TEST_F(ApplicationMainTest, AnApplicationThatGoesWithoutQuittingShutsTheCoreDown) {
  auto application = makeApplication();
  application->launch({});
  ASSERT_TRUE(kestrun_test::BridgeProbe::isInstalled());
  application.reset();
  EXPECT_EQ(quits_, 1);
  EXPECT_FALSE(kestrun_test::BridgeProbe::isInstalled());
}

TEST_F(ApplicationMainTest, AnErrorEndsTheProgramWithStatusOneAfterTheCoreShutDown) {
  kestrun::ApplicationEnvironment environment;
  environment.bundle = kui::BundleInfo{kIdentifier, "2.10", kVersion, KESTRUN_BUNDLE_RESOURCES};
  environment.shell = shellEnvironment();
  bool installedWhileRunning = false;
  const int status = kestrun::applicationMain(
      std::move(environment), {},
      kestrun::EventLoop{[&] {
                           installedWhileRunning = kestrun_test::BridgeProbe::isInstalled();
                           throw std::runtime_error("the loop failed");
                         },
                         [this] { ++quits_; }});
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(installedWhileRunning);
  EXPECT_EQ(quits_, 1);
  EXPECT_FALSE(kestrun_test::BridgeProbe::isInstalled());
}

TEST_F(ApplicationMainTest, AStopSignalQuitsThroughTheNormalPath) {
  for (int signal : {SIGINT, SIGTERM}) {
    quits_ = 0;
    auto application = makeApplication();
    std::raise(signal);
    EXPECT_EQ(quits_, 0);
    loop_->advance(std::chrono::milliseconds(200));
    EXPECT_EQ(quits_, 1) << signal;
    EXPECT_TRUE(application->terminated());
  }
}

extern "C" void customStop(int) {}

// An ignored stop signal (a background job, nohup) stays ignored and quits nothing; a handler set
// before the application is back once it has gone.
TEST_F(ApplicationMainTest, TheStopSignalsHandlingBeforeIsKeptAndRestored) {
  struct sigaction ignore {
  }, custom{}, before{};
  ignore.sa_handler = SIG_IGN;
  custom.sa_handler = customStop;
  sigaction(SIGINT, &ignore, &before);
  sigaction(SIGTERM, &custom, nullptr);
  {
    auto application = makeApplication();
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_NE(now.sa_handler, customStop);
    std::raise(SIGINT);
    loop_->advance(std::chrono::milliseconds(200));
    EXPECT_EQ(quits_, 0);
    EXPECT_FALSE(application->terminated());
  }
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, customStop);
  sigaction(SIGINT, &before, nullptr);
  signal(SIGTERM, SIG_DFL);
}

TEST_F(ApplicationMainTest, ClosingTheLastWindowQuitsOnlyWhenAsked) {
  for (bool asked : {false, true}) {
    quits_ = 0;
    auto application = makeApplication();
    application->setTerminatesAfterLastWindowClosed(asked);
    auto first = std::make_shared<kui::Window>(kui::Size{200, 100});
    auto second = std::make_shared<kui::Window>(kui::Size{200, 100});
    first->orderFront();
    second->orderFront();
    first->close();
    loop_->drain();
    EXPECT_EQ(quits_, 0);
    second->close();
    loop_->drain();
    EXPECT_EQ(quits_, asked ? 1 : 0) << asked;
  }
}

// A borderless window (a popover's bubble, a notification's card) has no close control: left
// showing after the last titled window closes, it must not keep the program.
TEST_F(ApplicationMainTest, ABorderlessWindowLeftShowingDoesNotKeepTheApplication) {
  auto application = makeApplication();
  application->setTerminatesAfterLastWindowClosed(true);
  auto titled = std::make_shared<kui::Window>(kui::Rect(0, 0, 200, 100), kui::kWindowStyleTitled);
  auto card = std::make_shared<kui::Window>(kui::Rect(0, 0, 200, 100), kui::kWindowStyleBorderless);
  titled->orderFront();
  card->orderFront();
  titled->close();
  loop_->drain();
  EXPECT_EQ(quits_, 1);
  card->close();
}

// The main menu lives as long as the application: installed in the UI layer, named to the
// delegate, its Command-I and search items handed to the main window controller.
TEST_F(ApplicationMainTest, TheApplicationInstallsItsMainMenuForItsLife) {
  auto application = makeApplication();
  const kestrun::MainMenu& menu = application->mainMenu();
  ASSERT_TRUE(menu.menu);
  EXPECT_EQ(kui::Application::shared().mainMenu(), menu.menu.get());
  EXPECT_EQ(application->delegate()->mainMenu(), menu.menu);
  auto controller = kestrun::MainWindowController::createdMainWindowController();
  ASSERT_TRUE(controller);
  EXPECT_EQ(controller->menuItemItalic(), menu.italic);
  EXPECT_EQ(controller->menuItemMoveToInbox(), menu.moveToInbox);
  EXPECT_EQ(controller->menuItemSearch(), menu.search);
  EXPECT_EQ(controller->menuItemFindAndReplace(), menu.findAndReplace);
  EXPECT_EQ(menu.moveToInbox->action(), "activateCurrentItem");
  EXPECT_EQ(menu.search->action(), "focusSearch");

  application.reset();
  EXPECT_EQ(kui::Application::shared().mainMenu(), nullptr);
}

// Another run of the program asks this one to come forward: a hidden main window shows, as a dock
// click would show it.
TEST_F(ApplicationMainTest, AnotherRunsReopenRequestShowsTheHiddenMainWindow) {
  previousRun("1001", true, "1001");
  auto application = makeApplication();
  application->launch({});
  ASSERT_EQ(application->delegate()->appState()->className(), std::string("KSAppStateInbox"));
  const std::shared_ptr<kui::AppServices> services = kui::AppServices::shared();
  const auto window = kestrun::MainWindowController::createdMainWindowController()->mainWindow();
  window->orderOut();
  services->reopenRequested();
  EXPECT_TRUE(window->isVisible() && window->isKeyWindow());
}

// Another run hands a link over: it goes to the delegate as one sent to the running instance (signed
// out, it waits for the main window); once the application is gone, nothing reaches it.
TEST_F(ApplicationMainTest,
       AnotherRunsLinkWaitsForTheMainWindowWhileSignedOutAndGoesNowhereAfterTheApplication) {
  auto application = makeApplication();
  application->launch({});
  const std::shared_ptr<kui::AppServices> services = kui::AppServices::shared();
  services->urlReceived("mailto:ola@example.com?subject=Hello");
  EXPECT_EQ(kestrun::KSStartupOptions::consumeMailtoURL(),
            std::optional<std::string>("mailto:ola@example.com?subject=Hello"));
  application.reset();
  services->urlReceived("mailto:maya@example.com");
  services->reopenRequested();
  EXPECT_EQ(kestrun::KSStartupOptions::consumeMailtoURL(), std::nullopt);
}

// What another local program may hand over, or a desktop pass as arguments, that is no mailto link
// the program opens: it is dropped, never stored for the main window to open later.
TEST_F(ApplicationMainTest, ALinkThatIsNoMailtoLinkIsDropped) {
  auto application = makeApplication();
  application->launch({});
  const std::shared_ptr<kui::AppServices> services = kui::AppServices::shared();
  const std::string tooLong = "mailto:ola@example.com?body=" + std::string(kestrun::kMaxMailtoLink, 'a');
  for (const std::string& link : {std::string("https://example.com/"), std::string("file:///etc/passwd"),
                                  std::string(""), std::string("mailto"), std::string("mailto:ola@example.com?subject=\xff"),
                                  tooLong}) {
    SCOPED_TRACE(link.substr(0, 40));
    EXPECT_FALSE(kestrun::isMailtoLink(link));
    EXPECT_TRUE(kestrun::mailtoLinks({link}).empty());
    services->urlReceived(link);
    EXPECT_EQ(kestrun::KSStartupOptions::consumeMailtoURL(), std::nullopt);
  }
  EXPECT_TRUE(kestrun::isMailtoLink("MailTo:ola@example.com?subject=H%C3%A9 \xc3\xa9"));
}

}  // namespace
}  // namespace shell_test
