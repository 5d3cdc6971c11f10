// The sign-in offer before actions: who may go on, when the offer shows, and what its buttons do.

#include "shell_fixture.h"
#include "ui/kit/defaults.h"

namespace shell_test {
namespace {

using kestrun::AppDelegate;

// No answer is queued here, so the gate has to return true for these types without asking; the
// empty list of presentations shows that it did.
TEST_F(ShellTest, SignedInEveryActionGoesOnWithoutAnOffer) {
  launchIntoInbox();
  for (int type : {0, 1, 2, 3, 4, 7}) EXPECT_TRUE(delegate_->hvAuthGateForAction(type)) << type;
  EXPECT_TRUE(answers_.presentations().empty());
}

// Signed out and in the inbox: this device holds mail but no maker account.
class SignedOutInboxTest : public ShellTest {
 protected:
  // A fatal failure inside a helper only returns from that helper. The wrapper makes SetUp fail as
  // well, so googletest skips the test body instead of running it from the wrong state.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(launchSignedOutIntoInbox()); }
};

// This gate lets the action go on whichever button is pressed. The answer only decides whether
// sign-in starts or the refusal is remembered.
TEST_F(SignedOutInboxTest, TheInitialOfferGoesOnAndStopsOnceDeclined) {
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("Sign In"));
  EXPECT_TRUE(delegate_->hvAuthGateForAction(AppDelegate::kAuthGateInitial));
  // Fatal, because the next line takes a reference to element 0.
  ASSERT_EQ(answers_.presentations().size(), 1u);
  const kui::Presentation& offer = answers_.presentations()[0];
  EXPECT_EQ(offer.messageText, "Please Sign In");
  EXPECT_EQ(offer.buttons, (std::vector<std::string>{"Not Now", "Sign In"}));
  EXPECT_EQ(offer.informativeText,
            "Sign in with your Harnvik account to keep Kestrun in sync across all your devices. If you want to "
            "do this later, you can sign in from settings.");
  // "Sign In" started sign-in.
  EXPECT_EQ(stateName(), "KSAppStateHarnvikAuth");
  EXPECT_EQ(welcomeStep(), "welcome");

  // Offered again, declined, then never again.
  delegate_->appStateChanged(kestrun::setUpState<kestrun::KSAppStateInbox>(delegate_));
  // The earlier "Sign In" left the inbox, so the state was put back by hand before this second
  // offer.
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("Not Now"));
  EXPECT_TRUE(delegate_->hvAuthGateForAction(AppDelegate::kAuthGateInitial));
  EXPECT_EQ(answers_.presentations().size(), 2u);
  EXPECT_EQ(stateName(), "KSAppStateInbox");
  // The refusal is kept in the user defaults, under a key for this one offer.
  EXPECT_TRUE(kui::Defaults::standard()->boolForKey("appdelegate.hvauth.popup.initial"));
  // Nothing is queued for this call: the count staying at 2 shows that the stored refusal
  // suppressed the offer.
  EXPECT_TRUE(delegate_->hvAuthGateForAction(AppDelegate::kAuthGateInitial));
  EXPECT_EQ(answers_.presentations().size(), 2u);
  // Declining one offer leaves the other's.
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("Not Now"));
  EXPECT_TRUE(delegate_->hvAuthGateForAction(AppDelegate::kAuthGateSettingChange));
  EXPECT_EQ(answers_.presentations().size(), 3u);
}

// The gate returns false even after "Sign In", so the action has to be tried again later. The
// "Sign In" case comes last because it opens the welcome step and leaves the inbox, and a case
// after it would fail the check that the step is closed.
TEST_F(SignedOutInboxTest, BlockingOffersRefuseWhateverTheAnswer) {
  struct Case {
    int type;
    const char* button;
    const char* text;
  };
  for (const Case& c : {Case{1, "Not Now", "Kestrun uses your Harnvik account to keep your settings in sync."},
                        Case{3, "Not Now", "Kestrun uses your Harnvik account to sync your Auto-swipe preferences."},
                        Case{4, "Not Now", "Sign in with your Harnvik account to attach files from Harnvik."},
                        Case{9, "Not Now", ""},
                        Case{1, "Sign In", "Kestrun uses your Harnvik account to keep your settings in sync."}}) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.button);
    ASSERT_EQ(welcomeStep(), "") << "closed when the inbox was entered";
    answers_.queue(kui::ScriptedAnswer::pressButtonTitled(c.button));
    EXPECT_FALSE(delegate_->hvAuthGateForAction(c.type));
    // Presentations add up over the cases, so the newest one belongs to this case.
    EXPECT_EQ(answers_.presentations().back().informativeText, c.text);
    // The conversion to std::string compares the text; two const char pointers would compare
    // addresses. "Not Now" expects no step, "Sign In" expects "welcome".
    EXPECT_EQ(welcomeStep(), std::string(c.button) == "Sign In" ? "welcome" : "");
  }
  EXPECT_EQ(stateName(), "KSAppStateHarnvikAuth");
}

// Both calls report misuse by throwing, and a refused call must leave the application state as it
// was.
TEST_F(ShellTest, SignInCallsFromTheWrongStateAreRefused) {
  launchIntoInbox();
  EXPECT_THROW(delegate_->harnvikLink(), std::logic_error) << "already linked";
  EXPECT_THROW(delegate_->userDidLink(kestrun::KSUser::currentUser()), std::logic_error) << "not signing in";
  EXPECT_EQ(stateName(), "KSAppStateInbox");
  delegate_->appStateChanged(std::make_shared<kestrun::KSAppStateInitial>(delegate_));
  EXPECT_THROW(delegate_->harnvikLink(), std::logic_error) << "not in the inbox";
}

}  // namespace
}  // namespace shell_test
