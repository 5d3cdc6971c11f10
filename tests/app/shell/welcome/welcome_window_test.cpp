// The welcome window and how its steps follow each other, over the real core and the local sync
// server, with the start-up states that decide what the picker's Cancel and a new account do.
#include <memory>
#include <string>
#include <vector>

#include "app/controls/palette.h"
#include "app/shell/welcome/add_account_view_controller.h"
#include "app/shell/welcome/add_account_with_password_view.h"
#include "app/shell/welcome/add_account_with_password_view_controller.h"
#include "app/shell/welcome/edit_account_details_view.h"
#include "app/shell/welcome/harnvik_login_view.h"
#include "app/shell/welcome/harnvik_two_factor_auth_view.h"
#include "app/shell/welcome/kt_welcome_form_controls.h"
#include "app/shell/welcome/kt_welcome_step_view.h"
#include "tests/app/shell/shell_fixture.h"
#include "tools/sync_server/maker_accounts.h"
#include "ui/kit/button.h"

namespace shell_test {
namespace {

using kestrun::WelcomeWindow;
using kestrun::WelcomeWindowController;

// Starts the app in one of several states and then drives the welcome window through its
// controller. The static helpers ask for the controller anew on each use, because it is replaced
// once a test or a step has torn it down.
class WelcomeWindowTest : public ShellTest {
 protected:
  static constexpr kui::Rect kScreen{0, 0, 1440, 900};
  // Begins 25 below the top of the screen, so its middle is 25 + 875 / 2 = 462.5 and not the
  // screen's 450. A window centred on the whole screen would therefore fail centred().
  static constexpr kui::Rect kVisible{0, 25, 1440, 875};

  // Set before any launch, so the window is placed by these measures from the start.
  WelcomeWindowTest() { services_->setScreens({kui::Screen{kScreen, kVisible}}); }

  static std::shared_ptr<WelcomeWindowController> welcome() {
    // Null while there is no controller, and it does not make one. sharedWelcomeWindowController()
    // is the call that does.
    return WelcomeWindowController::createdWelcomeWindowController();
  }
  // Needs an existing controller. After a teardown, tests go through a pointer they kept or check
  // welcome() for null.
  static WelcomeWindow& window() { return *welcome()->welcomeWindow(); }
  static size_t depth() { return welcome()->viewStack().stack().size(); }
  static bool centred(const kui::Window& shown) {
    return shown.frame().midX() == kVisible.midX() && shown.frame().midY() == kVisible.midY();
  }
  size_t logged(const std::string& state) {
    // Counts over the whole run so far, repeats included, so the expected numbers in a test add up
    // from the launch onwards.
    const std::vector<std::string> changes = stateChanges();
    return static_cast<size_t>(std::count(changes.begin(), changes.end(), state));
  }
  // The first responder after each Tab pressed, starting from `first`.
  static std::vector<kui::Responder*> tabsFrom(kui::View* first, size_t presses) {
    std::vector<kui::Responder*> reached;
    // The keyboard is put into the starting field directly, so the list holds only what the Tabs
    // reached.
    EXPECT_TRUE(window().makeFirstResponder(first));
    for (size_t i = 0; i < presses; ++i) {
      window().sendEvent(kui::Event::key(kui::EventType::kKeyDown, 48, "\t"));
      reached.push_back(window().firstResponder());
    }
    return reached;
  }
  // Signed out: the welcome step shows.
  void launchSignedOut() {
    // The assertions in this helper leave only the helper itself. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so that the test stops too.
    launch();
    ASSERT_EQ(stateName(), "KSAppStateHarnvikAuth");
    ASSERT_EQ(welcomeStep(), "welcome");
  }
  // Signed out, with the server's account service to sign in with.
  void launchSignedOutWithAccountService() {
    // Done by hand instead of through launch(), because the account service has to be in the
    // environment before the app delegate is created from it.
    kestrun::ShellEnvironment environment = shellEnvironment();
    // Taken from the running server, so the sign-in goes to the local service with the keys that
    // service expects.
    const sync_server::ClientSettings settings = server_->web().client_settings();
    environment.harnvik = std::make_shared<const harnvik::HVEnvironment>(
        harnvik::HVEnvironment{settings.api_host, settings.web_host, settings.api_version,
                               settings.consumer_key, settings.consumer_secret, "Kestrun Mail"});
    delegate_ = kestrun::AppDelegate::create(std::move(environment));
    // The two calls come in the order in which macOS makes them at start-up.
    delegate_->applicationWillFinishLaunching();
    delegate_->applicationDidFinishLaunching();
    ASSERT_EQ(stateName(), "KSAppStateHarnvikAuth");
    ASSERT_EQ(welcomeStep(), "welcome");
  }
  // Presses "Sign in with Harnvik", types the sample account's address and password into the
  // sign-in step and signs in; true once the service has answered.
  bool signInAs(const std::string& email) {
    welcome()->welcomeView()->signinButton()->performClick();
    const auto signIn = welcome()->harnvikAuthViewController();
    // Reports false instead of asserting, since gtest's fatal assertions cannot be used in a
    // function that returns a value.
    if (!signIn || welcomeStep() != "sign in") return false;
    std::string password;
    for (const sync_server::SampleMakerAccount& maker : sync_server::sample_maker_accounts()) {
      // An address that is not among the sample accounts leaves the password empty, so the service
      // is then asked with an empty one.
      if (maker.account.email == email) password = maker.password;
    }
    signIn->harnvikLoginView()->emailField()->setStringValue(email);
    signIn->harnvikLoginView()->passwordField()->setStringValue(password);
    signIn->harnvikLoginView()->signinButton()->performClick();
    // An empty request list means that the answer is in. It does not say that the sign-in
    // succeeded; the caller checks what followed. `signIn` keeps the controller alive even if its
    // step has left the window by then.
    return drain_until([&] { return signIn->restClient()->requests().empty(); });
  }
  // Signed in without a mail account: the picker shows.
  void launchWithoutAccounts() {
    previousRun("1001", false, "1001");
    // Counted before the launch, so the wait below looks for an authentication that this launch
    // made and not for an older one.
    const size_t authentications = server_->received("USER_AUTH_DEVICE").size();
    launch();
    ASSERT_EQ(stateName(), "KSAppStateNoAccounts");
    // Authenticated, so that an account can be added.
    ASSERT_TRUE(kestrun_test::wait_until(
        [&] { return server_->received("USER_AUTH_DEVICE").size() > authentications; }));
    ASSERT_EQ(welcomeStep(), "pick provider");
  }
  // The account added, as the add-account step reports it once the core has it.
  std::string addSampleAccount() {
    auto added = std::make_shared<kestrun_test::Handoff<std::string>>();
    // Goes straight to the core and not through the step on screen. A test has to report the
    // account to the controller itself afterwards.
    kestrun::Api::addEmailAccountForEmail(
        sample().address, sample().access_code, 1, [added](const std::string& id) { added->set(id); },
        [added](kestrun::KSAccountActionErrorType) { added->set("failed"); });
    const std::optional<std::string> id = added->wait();
    // No answer at all and a refusal both come out as "failed", so callers have one value to check
    // for.
    return id.value_or("failed");
  }
};

// The accounts pane of the preferences, as it waits for the account it asked for.
class RecordingDelegate : public kestrun::WelcomeWindowControllerDelegate {
 public:
  void userDidSuccessfullyAddEmailAccount(const std::string& accountID) override {
    // Both kinds of news go into one list, which lets a test check that the account was told
    // before the close.
    heard.push_back("added " + accountID);
  }
  void welcomeWindowDidClose(const kui::Notification&) override { heard.push_back("closed"); }
  std::vector<std::string> heard;
};

TEST_F(WelcomeWindowTest, TheWindowIsSmallFixedAndKeptWhenClosed) {
  ASSERT_NO_FATAL_FAILURE(launchSignedOut());
  WelcomeWindow& shown = window();
  // The title bar is the window's own, above the step's 320 by 460 points.
  EXPECT_EQ(shown.frame().size, (kui::Size{320, 460 + kestrun::KTWindow::kTitleBarHeight}));
  shown.layoutIfNeeded();
  EXPECT_EQ(shown.contentView()->frame().size, (kui::Size{320, 460}));
  // 7 is 1 + 2 + 4, one bit for each of the three styles named in the message.
  EXPECT_EQ(shown.styleMask(), 7u) << "titled, closable, miniaturisable; not resizable";
  // A window released on closing could not come back, as it has to further down.
  EXPECT_FALSE(shown.isReleasedWhenClosed());
  EXPECT_TRUE(shown.canBecomeKeyWindow());
  EXPECT_EQ(shown.trafficLightSeparation(), 5);
  EXPECT_EQ(shown.fullScreenButtonHorizontalMargin(), 65);
  EXPECT_EQ(shown.zoomButton(), nullptr);
  EXPECT_TRUE(shown.isVisible() && shown.isKeyWindow());
  EXPECT_TRUE(centred(shown));

  // Closed by its button while the picker shows, moved away before: the same window comes back
  // centred with the same steps, and whoever opened the picker hears of the close.
  auto listener = std::make_shared<RecordingDelegate>();
  welcome()->showPickProviderView();
  welcome()->setDelegate(listener);
  const auto picker = welcome()->pickProviderView();
  // Moved off centre on purpose; otherwise the check after reopening would pass without anyone
  // having centred the window.
  shown.setFrameOrigin({10, 40});
  shown.performClose();
  EXPECT_FALSE(shown.isVisible());
  EXPECT_EQ(listener->heard, std::vector<std::string>{"closed"});
  // The close button only hid the window. The controller is still there, so window and picker have
  // to be the ones from before.
  welcome()->showPickProviderView();
  EXPECT_EQ(&window(), &shown);
  EXPECT_EQ(welcome()->pickProviderView(), picker);
  EXPECT_EQ(welcomeStep(), "pick provider");
  EXPECT_TRUE(shown.isVisible());
  EXPECT_TRUE(centred(shown));

  // Torn down: the next controller makes a window and steps of its own.
  const auto before = welcome();
  // `before` keeps the old controller, and through it the window that `shown` refers to, alive
  // after the teardown.
  before->tearDown();
  EXPECT_EQ(welcome(), nullptr);
  EXPECT_FALSE(shown.isVisible());
  auto next = WelcomeWindowController::sharedWelcomeWindowController();
  // The old objects are still alive, so none of the new ones can have taken over an old address,
  // and differing pointers do mean new objects.
  EXPECT_NE(next, before);
  EXPECT_NE(next->welcomeWindow().get(), &shown);
  EXPECT_NE(next->pickProviderView(), picker);
  // The old controller still answers, but shows nothing.
  before->showWelcomeView();
  EXPECT_FALSE(shown.isVisible());
  // Neither showing a step nor launching may bring the old window back once its controller has
  // been torn down.
  before->launch();
  EXPECT_FALSE(shown.isVisible());
}

TEST_F(WelcomeWindowTest, CancelGoesBackOneStepAtATime) {
  ASSERT_NO_FATAL_FAILURE(launchSignedOut());
  welcome()->welcomeView()->signinButton()->performClick();
  EXPECT_EQ(welcomeStep(), "sign in");
  const auto signIn = welcome()->harnvikAuthViewController();
  ASSERT_TRUE(signIn);
  EXPECT_EQ(depth(), 2u);
  // Called directly, without signing in, because only the order of the steps matters here.
  welcome()->continueWithTwoFactorAuth();
  EXPECT_EQ(depth(), 3u);
  // The third entry is the view that the same sign-in controller now gives; no second controller
  // is involved.
  EXPECT_EQ(welcome()->viewStack().topView(), signIn->view());

  // Takes off exactly one entry, from 3 to 2, and the window's content follows the new top of the
  // stack.
  welcome()->onCancel();
  EXPECT_EQ(depth(), 2u);
  EXPECT_EQ(window().contentView(), welcome()->viewStack().topView());
  EXPECT_EQ(welcomeStep(), "sign in");
  welcome()->onCancel();
  EXPECT_EQ(depth(), 1u);
  EXPECT_EQ(welcomeStep(), "welcome");
  // A new sign-in starts with a new controller.
  welcome()->signInWithHarnvik();
  // `signIn` still holds the old controller, so a new one cannot share its address and the
  // comparison is reliable.
  EXPECT_NE(welcome()->harnvikAuthViewController(), signIn);
}

TEST_F(WelcomeWindowTest, TheTwoFactorStepGoesBackToSignInThenToTheWelcomeStep) {
  ASSERT_NO_FATAL_FAILURE(launchSignedOutWithAccountService());
  // This sample account is not signed in by its password alone: the service's answer leads to the
  // two-factor step.
  ASSERT_TRUE(signInAs("aiko.tan@example.org"));
  const auto signIn = welcome()->harnvikAuthViewController();
  ASSERT_TRUE(signIn->harnvikTwoFactorAuthView());
  EXPECT_EQ(window().contentView(), signIn->harnvikTwoFactorAuthView());
  // Welcome, sign-in and two-factor.
  EXPECT_EQ(depth(), 3u);
  EXPECT_EQ(window().title(), "Sign in with Harnvik");

  // Pressed in the view itself, so the path from the step's button through its controller to the
  // window is covered as well.
  signIn->harnvikTwoFactorAuthView()->cancelButton()->performClick();
  EXPECT_EQ(window().contentView(), signIn->harnvikLoginView());
  EXPECT_EQ(depth(), 2u);
  signIn->harnvikLoginView()->cancelButton()->performClick();
  EXPECT_EQ(welcomeStep(), "welcome");
  EXPECT_EQ(depth(), 1u);
  // Going forward and back through the steps has not moved the app's state.
  EXPECT_EQ(stateName(), "KSAppStateHarnvikAuth");
}

TEST_F(WelcomeWindowTest, SigningInThroughTheWindowEndsOnThePicker) {
  ASSERT_NO_FATAL_FAILURE(launchSignedOutWithAccountService());
  ASSERT_TRUE(signInAs("maya.lind@example.com"));
  // signInAs() returns once the service has answered. The change of state follows later, so it is
  // waited for separately.
  ASSERT_TRUE(drain_until([&] { return stateName() == "KSAppStateNoAccounts"; })) << stateName();
  EXPECT_EQ(welcomeStep(), "pick provider");
  EXPECT_EQ(depth(), 1u) << "the sign-in steps are gone";
  EXPECT_EQ(kestrun::KSUser::currentUser()->userId(), "1001");
}

TEST_F(WelcomeWindowTest, AStepsTitleShowsWithItsSeparator) {
  ASSERT_NO_FATAL_FAILURE(launchSignedOut());
  struct Shown {
    std::string step;
    bool showsTitle;
    std::string title;
  };
  std::vector<Shown> seen;
  // Step, title and separator are read at the same moment, so each entry describes one step as it
  // was shown.
  auto record = [&] {
    seen.push_back({welcomeStep(), window().showsTitle(), window().title()});
    EXPECT_EQ(window().hasSeparator(), window().showsTitle()) << seen.back().step;
  };
  record();
  welcome()->showPickProviderView();
  record();
  // Back to a step without a title. This shows that the title is taken away again and not only
  // set.
  welcome()->showWelcomeView();
  record();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(seen[0].showsTitle);
  EXPECT_EQ(seen[0].title, "");
  EXPECT_TRUE(seen[1].showsTitle);
  EXPECT_EQ(seen[1].title, "Add Account");
  EXPECT_FALSE(seen[2].showsTitle);
  EXPECT_EQ(seen[2].title, "");
}

TEST_F(WelcomeWindowTest, AStepsBackgroundAndTitleBarButtonComeAndGoWithIt) {
  ASSERT_NO_FATAL_FAILURE(launchSignedOut());
  // A plain step made by hand, so that title, background and bar button can all be set, whatever
  // the app's own steps use.
  auto step = std::make_shared<kestrun::KTWelcomeStepView>(kui::Rect{0, 0, 320, 460});
  auto button = std::make_shared<kui::Button>(kui::Rect{0, 0, 60, 20});
  step->setWindowTitle("Gmail");
  step->setWindowBackgroundColor(kui::Color::white());
  step->setWindowLeftBarButton(button);
  // Goes onto the stack above the welcome step, which is why a single onCancel() further down
  // leads back there.
  welcome()->displayView(step);
  EXPECT_EQ(window().backgroundColor(), kui::Color::white());
  // Fatal on a mismatch, because the frames checked below make sense only inside the title bar.
  ASSERT_EQ(button->superview(), window().titleBarView().get());
  EXPECT_EQ(welcome()->windowLeftBarButton(), button);
  // The button's place is worked out by the layout; before it, the frame could still be the one
  // the button was made with.
  window().layoutIfNeeded();
  const kui::Rect bar = window().titleBarView()->bounds();
  // 16 from the top and the right, 20 from the bottom of the 64-point bar; the left edge free.
  EXPECT_EQ(button->frame().maxX(), bar.maxX() - 16);
  EXPECT_EQ(button->frame().minY(), bar.minY() + 16);
  // 64 - 16 - 20 = 28, in place of the 20 the button was made with.
  EXPECT_EQ(button->frame().size.height, 64 - 16 - 20);
  // The width comes from the button's content, not from the 60 it was given.
  EXPECT_EQ(button->frame().size.width, button->intrinsicContentSize().width);

  welcome()->onCancel();
  EXPECT_EQ(welcomeStep(), "welcome");
  // The button has to leave the title bar together with its step, or it would stay there above the
  // welcome screen.
  EXPECT_EQ(button->superview(), nullptr);
  EXPECT_EQ(welcome()->windowLeftBarButton(), nullptr);
  EXPECT_EQ(window().backgroundColor(), kestrun::PellavineColor::welcomeViewBackgroundColor());
}

TEST_F(WelcomeWindowTest, ThePickersCancelDependsOnTheState) {
  {
    SCOPED_TRACE("without mail accounts: signed out");
    ASSERT_NO_FATAL_FAILURE(launchWithoutAccounts());
    welcome()->pickProviderView()->cancelButton()->performClick();
    // The user is gone directly after the press, while the state moves on later and has to be
    // waited for.
    EXPECT_EQ(kestrun::KSUser::currentUser(), nullptr);
    EXPECT_EQ(eventValues("user_unlinked_harnvik", "reason"), std::vector<std::string>{"local"});
    ASSERT_TRUE(drain_until([&] { return stateName() == "KSAppStateHarnvikAuth"; })) << stateName();
    EXPECT_EQ(welcomeStep(), "welcome");
  }
  {
    SCOPED_TRACE("elsewhere: nothing");
    const auto state = delegate_->appState();
    // Continues from the signed-out state the first part ended in. The picker is put up by hand,
    // as this state shows the welcome step.
    welcome()->showPickProviderView();
    welcome()->pickProviderView()->cancelButton()->performClick();
    EXPECT_EQ(delegate_->appState(), state);
    EXPECT_EQ(welcomeStep(), "pick provider");
  }
}

TEST_F(WelcomeWindowTest, ThePickersCancelInTheInboxShowsOrLaunchesTheMainWindow) {
  ASSERT_NO_FATAL_FAILURE(launchIntoInbox());
  // One launch so far, from starting into the inbox. The cases below look only at what is added
  // after that.
  ASSERT_EQ(mainWindowEvents(), std::vector<std::string>{"launch"});
  struct Case {
    const char* name;
    bool launchedBefore;
    const char* mainWindow;
  };
  for (const Case& c :
       {Case{"launched before: shown", true, "show"}, Case{"never launched: launched", false, "launch"}}) {
    SCOPED_TRACE(c.name);
    if (c.launchedBefore) {
      // Out of sight, so that only the Cancel can bring it back: a visible main window would
      // become key again by itself once the welcome window closed.
      kestrun::MainWindowController::createdMainWindowController()->mainWindow()->orderOut();
    } else {
      // The controller is torn down and then dropped, so Cancel finds no main window and has to
      // launch one. It comes second because it takes away what the first case needs.
      kestrun::MainWindowController::createdMainWindowController()->tearDown();
      kestrun::MainWindowController::reset();
    }
    // Counted after the preparation, so only events caused by the Cancel are looked at.
    const size_t events = mainWindowEvents().size();
    // The accounts pane's way in.
    WelcomeWindowController::sharedWelcomeWindowController()->showPickProviderView();
    ASSERT_EQ(welcomeStep(), "pick provider");
    // Kept because welcome() is null once Cancel has closed the window, and the closed window is
    // still to be checked.
    const auto closed = welcome();
    closed->pickProviderView()->cancelButton()->performClick();
    EXPECT_EQ(welcome(), nullptr);
    EXPECT_FALSE(closed->welcomeWindow()->isVisible());
    // Makes sure there is a new event before the last one is read; an old "launch" in the list
    // could otherwise pass for it.
    ASSERT_GT(mainWindowEvents().size(), events);
    EXPECT_EQ(mainWindowEvents().back(), c.mainWindow);
    // Asked for anew, since in the second case the press has made another controller and window.
    const auto main = kestrun::MainWindowController::createdMainWindowController()->mainWindow();
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(main->isKeyWindow());
  }
}

TEST_F(WelcomeWindowTest, StepsLogTheirStatesAlsoWhenTheConnectionStopsThem) {
  ASSERT_NO_FATAL_FAILURE(launchWithoutAccounts());
  EXPECT_EQ(logged("app_state_pick_provider"), 1u);
  welcome()->pickProviderView()->icloudButton()->performClick();
  EXPECT_EQ(welcomeStep(), "add account");
  EXPECT_EQ(welcome()->addAccountViewController()->emailType(), 2);
  // Empty for an account the user adds on their own. Only a re-authorisation fills it in.
  EXPECT_EQ(welcome()->addAccountViewController()->reauthEmailAddress(), std::nullopt);
  EXPECT_EQ(depth(), 2u);
  welcome()->onCancel();
  welcome()->pickProviderView()->gmailButton()->performClick();
  EXPECT_EQ(welcome()->addAccountViewController()->emailType(), 1);
  welcome()->onCancel();
  EXPECT_EQ(welcomeStep(), "pick provider");
  // Once for each of the two provider buttons pressed. Going back to the picker adds no entry.
  EXPECT_EQ(logged("app_state_add_email"), 2u);

  // No connection: logged, the alert, and the picker stays; so for a type this window lacks.
  services_->setNetworkReachable(false);
  // The core learns of the change a little later, and a press before that would still find a
  // connection.
  ASSERT_TRUE(drain_until([] { return kestrun::Api::getCurrentConnectionType() == 0; }));
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
  welcome()->pickProviderView()->gmailButton()->performClick();
  // Goes from 2 to 3 although the step never appears: the state is logged before the connection is
  // looked at.
  EXPECT_EQ(logged("app_state_add_email"), 3u);
  ASSERT_EQ(answers_.presentations().size(), 1u);
  const kui::Presentation& alert = answers_.presentations()[0];
  EXPECT_EQ(alert.messageText, "Connection Error");
  EXPECT_EQ(alert.informativeText, "Make sure you have a network connection and try again.");
  EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(welcomeStep(), "pick provider");
  EXPECT_EQ(depth(), 1u);
  services_->setNetworkReachable(true);
  ASSERT_TRUE(drain_until([] { return kestrun::Api::getCurrentConnectionType() != 0; }));
  // Logged like the others, but there is no step for type 3: the picker stays, and no second alert
  // is shown.
  welcome()->addAccountForEmailType(3);
  EXPECT_EQ(logged("app_state_add_email"), 4u);
  EXPECT_EQ(welcomeStep(), "pick provider");
  EXPECT_EQ(answers_.presentations().size(), 1u);

  // "Add another account" starts the picker afresh, logged each time.
  welcome()->pickProviderView()->icloudButton()->performClick();
  // Told to the controller directly, in place of the details step's button. The step on top at
  // this moment is the one for adding an account.
  welcome()->editDidFinishWithAddAnotherAccountOption(true);
  EXPECT_EQ(welcomeStep(), "pick provider");
  EXPECT_EQ(depth(), 1u);
  // One from the launch and one from "Add another account". The two Cancels that led back to the
  // picker have not added any.
  EXPECT_EQ(logged("app_state_pick_provider"), 2u);
}

TEST_F(WelcomeWindowTest, TheFirstAccountMovesTheStateOnToItsDetails) {
  ASSERT_NO_FATAL_FAILURE(launchWithoutAccounts());
  welcome()->pickProviderView()->gmailButton()->performClick();
  const std::string id = addSampleAccount();
  ASSERT_NE(id, "failed");
  // Reported by hand, since the account was added past the step that would otherwise do it.
  welcome()->userDidSuccessfullyAddEmailAccount(id);
  // The state moves to the inbox at once, while the window stays on the details and, as checked
  // below, the main window waits for "Done".
  EXPECT_EQ(stateName(), "KSAppStateInbox");
  EXPECT_EQ(welcomeStep(), "account details");
  ASSERT_TRUE(welcome()->editAccountDetailsView()->emailAccount());
  EXPECT_EQ(welcome()->editAccountDetailsView()->emailAccount()->accountID(), id);
  EXPECT_EQ(eventData("user_created_account").size(), 1u);
  EXPECT_TRUE(mainWindowEvents().empty());

  // "Done": the window closes and the main window launches.
  const auto closed = welcome();
  closed->editDidFinishWithAddAnotherAccountOption(false);
  EXPECT_EQ(welcome(), nullptr);
  EXPECT_FALSE(closed->welcomeWindow()->isVisible());
  EXPECT_EQ(mainWindowEvents(), std::vector<std::string>{"launch"});
}

TEST_F(WelcomeWindowTest, AnotherAccountGoesToTheDelegateOrShowsItsDetails) {
  ASSERT_NO_FATAL_FAILURE(launchIntoInbox());
  {
    SCOPED_TRACE("no delegate: the details");
    // In the inbox there is no welcome window yet, so the shared call makes the controller that
    // welcome() finds afterwards.
    WelcomeWindowController::sharedWelcomeWindowController()->showPickProviderView();
    welcome()->pickProviderView()->icloudButton()->performClick();
    welcome()->userDidSuccessfullyAddEmailAccount(sample().account_id);
    EXPECT_EQ(welcomeStep(), "account details");
    ASSERT_TRUE(welcome()->editAccountDetailsView()->emailAccount());
    EXPECT_EQ(welcome()->editAccountDetailsView()->emailAccount()->accountID(), sample().account_id);
    // Picker, add-account step and details.
    EXPECT_EQ(depth(), 3u) << "pushed over the step that added it";
    EXPECT_EQ(stateName(), "KSAppStateInbox");
  }
  {
    SCOPED_TRACE("the accounts pane: told, and the window closes");
    auto pane = std::make_shared<RecordingDelegate>();
    welcome()->showPickProviderView();
    welcome()->setDelegate(pane);
    welcome()->pickProviderView()->icloudButton()->performClick();
    // Kept because the window closes during the next call and welcome() is null after it.
    const auto closed = welcome();
    closed->userDidSuccessfullyAddEmailAccount(sample().account_id);
    // The order matters to the pane: it hears which account was added before it hears that the
    // window has closed.
    EXPECT_EQ(pane->heard, (std::vector<std::string>{"added " + sample().account_id, "closed"}));
    EXPECT_EQ(welcome(), nullptr);
    EXPECT_FALSE(closed->welcomeWindow()->isVisible());
  }
  // The event belongs to the first account only; neither part of this test may have logged it.
  EXPECT_TRUE(eventData("user_created_account").empty());
}

// A re-authorisation promises its caller one answer, also when no step can take it.
TEST_F(WelcomeWindowTest, AReauthorizationWithoutAStepEndsUnauthorized) {
  ASSERT_NO_FATAL_FAILURE(launchIntoInbox());
  struct Case {
    const char* name;
    int32_t type;
    bool cancel;  // the step shown, then its Cancel
  };
  for (const Case& c : {Case{"Cancel with nothing below", 2, true}, Case{"Cancel of the OAuth step", 1, true},
                        Case{"a type this window lacks", 7, false}}) {
    SCOPED_TRACE(c.name);
    // A list and not a single flag, so a missing answer and a second one both show. It is declared
    // before the controller because the block refers to it and locals go in reverse order.
    std::vector<bool> heard;
    auto fresh = WelcomeWindowController::sharedWelcomeWindowController();
    fresh->launch();
    fresh->addAccountForEmailType(c.type);
    // Comes after the step was asked for, so the controller either hands the address to the step
    // now showing or, without one, answers right here.
    fresh->setReauthEmailAddress(sample().address, [&](bool done) { heard.push_back(done); });
    if (c.cancel) {
      ASSERT_EQ(welcomeStep(), "add account");
      EXPECT_EQ(fresh->addAccountViewController()->reauthEmailAddress(), sample().address);
      // While the step is showing the outcome is open, so nothing may have been answered yet.
      EXPECT_TRUE(heard.empty());
      fresh->onCancel();
    }
    // For type 7 this false came from setReauthEmailAddress() itself; in the other cases it came
    // from the Cancel.
    EXPECT_EQ(heard, std::vector<bool>{false});
    // No step was below the one for the re-authorisation, so the window and its controller go as
    // well.
    EXPECT_EQ(welcome(), nullptr);
    EXPECT_FALSE(fresh->welcomeWindow()->isVisible());
  }
}

TEST_F(WelcomeWindowTest, ClosingTheWindowEndsAReauthorizationOnce) {
  ASSERT_NO_FATAL_FAILURE(launchIntoInbox());
  std::vector<bool> heard;
  auto welcomeWindow = WelcomeWindowController::sharedWelcomeWindowController();
  welcomeWindow->launch();
  welcomeWindow->addAccountForEmailType(2);
  welcomeWindow->setReauthEmailAddress(sample().address, [&](bool done) { heard.push_back(done); });
  ASSERT_TRUE(heard.empty());
  // The window's own close button takes another way out than the step's Cancel, and it has to give
  // the caller its answer too.
  window().performClose();
  EXPECT_FALSE(window().isVisible());
  EXPECT_EQ(heard, std::vector<bool>{false});
  // Nothing more when the step or the window goes later.
  welcomeWindow->onCancel();
  welcomeWindow->tearDown();
  // Both later calls could answer again. The list still has one entry, so the block was used up by
  // the close.
  EXPECT_EQ(heard, std::vector<bool>{false});
}

// A re-authorisation arriving while the user adds an account of their own, whose step for the
// account's type does not show: the user's step stays theirs.
TEST_F(WelcomeWindowTest, AReauthorizationNeverTakesOverTheUsersOwnStep) {
  ASSERT_NO_FATAL_FAILURE(launchIntoInbox());
  struct Case {
    const char* name;
    int32_t type;
    bool connected;
  };
  for (const Case& c : {Case{"a type this window lacks", 7, true}, Case{"no connection", 2, false},
                        Case{"no connection, OAuth", 1, false}}) {
    SCOPED_TRACE(c.name);
    WelcomeWindowController::sharedWelcomeWindowController()->showPickProviderView();
    welcome()->pickProviderView()->icloudButton()->performClick();
    // Kept so that the checks below can tell the user's own step from a new one of the same kind.
    const auto own = welcome()->addAccountViewController();
    ASSERT_TRUE(own);
    ASSERT_EQ(welcomeStep(), "add account");
    if (!c.connected) {
      services_->setNetworkReachable(false);
      ASSERT_TRUE(drain_until([] { return kestrun::Api::getCurrentConnectionType() == 0; }));
      // Without a connection the controller shows its alert, and this answers it.
      answers_.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
    }

    std::vector<bool> heard;
    welcome()->launch();
    welcome()->addAccountForEmailType(c.type);
    welcome()->setReauthEmailAddress(sample().address, [&](bool done) { heard.push_back(done); });
    // Answered at once and with false: the step on screen is not the one the re-authorisation
    // asked for.
    EXPECT_EQ(heard, std::vector<bool>{false});
    // Unlike with an empty window, the controller has to stay, because the user is still working
    // in it.
    ASSERT_NE(welcome(), nullptr);
    EXPECT_EQ(welcome()->addAccountViewController(), own);
    EXPECT_EQ(window().contentView(), own->view());
    // Had the address reached this step, the user's own account would be treated as a
    // re-authorisation.
    EXPECT_EQ(own->reauthEmailAddress(), std::nullopt);
    EXPECT_TRUE(window().isVisible());
    // The user's own step ends as a new account would, and the old block hears nothing more.
    welcome()->onCancel();
    // A step taken over by the re-authorisation would have closed the window here; the user's own
    // goes back to the picker.
    EXPECT_EQ(welcomeStep(), "pick provider");
    EXPECT_EQ(heard, std::vector<bool>{false});

    // Puts the connection back for the next round, whose iCloud press needs one to reach the
    // add-account step.
    services_->setNetworkReachable(true);
    ASSERT_TRUE(drain_until([] { return kestrun::Api::getCurrentConnectionType() != 0; }));
  }
}

TEST_F(WelcomeWindowTest, TabGoesFromTheSignInAddressToThePassword) {
  ASSERT_NO_FATAL_FAILURE(launchSignedOut());
  welcome()->welcomeView()->signinButton()->performClick();
  const auto login = welcome()->harnvikAuthViewController()->harnvikLoginView();
  ASSERT_EQ(window().contentView(), login);
  // Two presses for two fields: the second one comes back to the start, so nothing else in the
  // step takes part in the Tab order.
  EXPECT_EQ(tabsFrom(login->emailField().get(), 2),
            (std::vector<kui::Responder*>{login->passwordField().get(), login->emailField().get()}));
}

TEST_F(WelcomeWindowTest, TabGoesThroughTheAccountStepsFieldsInReadingOrder) {
  ASSERT_NO_FATAL_FAILURE(launchIntoInbox());
  {
    SCOPED_TRACE("password");
    WelcomeWindowController::sharedWelcomeWindowController()->showPickProviderView();
    welcome()->pickProviderView()->icloudButton()->performClick();
    // The controller is handed out as a more general type, and the password fields are found only
    // on this one. The cast gives null for any other kind of step.
    auto step = std::dynamic_pointer_cast<kestrun::AddAccountWithPasswordViewController>(
        welcome()->addAccountViewController());
    ASSERT_TRUE(step && step->addAccountWithPasswordView());
    const auto fields = step->addAccountWithPasswordView();
    EXPECT_EQ(
        tabsFrom(fields->emailAddressField().get(), 2),
        (std::vector<kui::Responder*>{fields->passwordField().get(), fields->emailAddressField().get()}));
  }
  {
    SCOPED_TRACE("account details");
    // Shown directly, with no account added first, since only the order of the fields matters
    // here.
    welcome()->showEditAccountDetailsView(sample().account_id);
    const auto details = welcome()->editAccountDetailsView();
    ASSERT_EQ(window().contentView(), details);
    // The address field is part of the round although it cannot be edited. The third press leads
    // back to the name.
    EXPECT_EQ(tabsFrom(details->emailNameField().get(), 3),
              (std::vector<kui::Responder*>{details->emailAddressField().get(),
                                            details->emailDescriptionField().get(),
                                            details->emailNameField().get()}));
  }
}

}  // namespace
}  // namespace shell_test
