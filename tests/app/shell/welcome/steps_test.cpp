// The welcome window's own steps: the view stack, the welcome screen, the provider picker and the
// account-details step, laid out in the window's 320 x 460 content; the details step over the real
// bridge and core against the local sync server with the sample account added, its alerts
// answered by script.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/palette.h"
#include "app/controls/view_geometry.h"
#include "app/shell/welcome/edit_account_details_view.h"
#include "app/shell/welcome/kt_view_stack.h"
#include "app/shell/welcome/pick_provider_view.h"
#include "app/shell/welcome/welcome_view.h"
#include "tests/app/bridge/handoff.h"
#include "tests/app/bridge/sample_account_fixture.h"
#include "ui/kit/bundle.h"
#include "ui/kit/event.h"
#include "ui/kit/internal/presenter.h"
#include "ui/kit/testing/scripted_answers.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

using kestrun_test::Handoff;
using kestrun_test::wait_until;

constexpr kui::Rect kContent(0, 0, 320, 460);

// Hears what the steps tell their delegates, in order; for the end of the details step, also the
// thread it was told on and, when `window` is set, who had the keyboard then.
class RecordingStepDelegate : public WelcomeViewDelegate,
                              public PickProviderViewDelegate,
                              public EditAccountDetailsViewDelegate {
 public:
  void signInWithHarnvik() override { calls.push_back("signInWithHarnvik"); }
  // The number goes into the text, so one comparison of `calls` checks both which method was told
  // and with which type, as in "addAccountForEmailType 1".
  void addAccountForEmailType(int32_t emailType) override {
    calls.push_back("addAccountForEmailType " + std::to_string(emailType));
  }
  void cancelOnPickProviderView() override { calls.push_back("cancelOnPickProviderView"); }
  void editDidFinishWithAddAnotherAccountOption(bool addAnotherAccount) override {
    calls.push_back(std::string("editDidFinish ") + (addAnotherAccount ? "another" : "done"));
    // Thread and first responder are read during the call itself, because by the time a test
    // looks, the keyboard may have moved on. Without a window only the thread is noted.
    finishThread = std::this_thread::get_id();
    if (window) responderAtFinish = window->firstResponder();
  }
  bool checkCurrentConnection() override {
    // Noted before the answer is given, so a refused check leaves its entry too. Tests use that to
    // tell "asked and stopped" from "never asked".
    calls.push_back("checkCurrentConnection");
    return connected;
  }

  // True by default, so a press of a button gets past the connection check unless a test sets this
  // to false first.
  bool connected = true;
  std::vector<std::string> calls;
  // Not owned. The window has to be alive whenever editDidFinish arrives, since its first
  // responder is read there.
  kui::Window* window = nullptr;
  std::thread::id finishThread;
  kui::Responder* responderAtFinish = nullptr;
};

// Notes the thread each alert is shown on, then lets the scripted presenter answer it.
class ThreadNotingPresenter : public kui::Presenter {
 public:
  // Keeps a reference only, so the scripted presenter has to outlive this object.
  explicit ThreadNotingPresenter(kui::HeadlessPresenter& scripted) : scripted_(scripted) {}

  void runAlert(const std::shared_ptr<kui::Alert>& alert, kui::Window* sheetParent,
                Response answer) override {
    // Noted before the call is passed on, so that once a test sees the new presentation the
    // matching thread is already in the list.
    alertThreads.push_back(std::this_thread::get_id());
    scripted_.runAlert(alert, sheetParent, std::move(answer));
  }
  // Panels and menus are passed on unchanged, so putting this presenter in place of the scripted
  // one alters nothing for them.
  void runOpenPanel(const std::shared_ptr<kui::OpenPanel>& panel, kui::Window* sheetParent,
                    Response answer) override {
    scripted_.runOpenPanel(panel, sheetParent, std::move(answer));
  }
  void runSavePanel(const std::shared_ptr<kui::SavePanel>& panel, kui::Window* sheetParent,
                    Response answer) override {
    scripted_.runSavePanel(panel, sheetParent, std::move(answer));
  }
  void popUpMenu(const std::shared_ptr<kui::Menu>& menu, kui::View& view, kui::Point location,
                 std::function<void(std::optional<size_t>)> answer) override {
    scripted_.popUpMenu(menu, view, location, std::move(answer));
  }

  std::vector<std::thread::id> alertThreads;

 private:
  kui::HeadlessPresenter& scripted_;
};

// A step laid out as the window shows it: its content view's size.
template <class Step>
std::shared_ptr<Step> layOut(std::shared_ptr<Step> step) {
  // The size comes first because the layout places the subviews within it. Without the second call
  // the frames that the tests read would not be worked out yet.
  step->setFrame(kContent);
  step->layoutSubtreeIfNeeded();
  // The same pointer comes back, so a step can be made and laid out in one declaration, also in a
  // member initialiser.
  return step;
}

TEST(KTViewStackTest, PushPopAndTopFollowTheLastViewAndAnswerNullWhenEmpty) {
  KTViewStack stack;
  EXPECT_EQ(stack.pop(), nullptr);
  EXPECT_EQ(stack.topView(), nullptr);
  auto first = std::make_shared<kui::View>();
  auto second = std::make_shared<kui::View>();
  stack.push(first);
  stack.push(second);
  EXPECT_EQ(stack.topView(), second);
  // The list runs from bottom to top: after pushing first and then second it is {first, second},
  // with second on top.
  EXPECT_EQ(stack.stack(), (KTViewStack::Views{first, second}));
  EXPECT_EQ(stack.pop(), second);
  EXPECT_EQ(stack.topView(), first);
  EXPECT_EQ(stack.pop(), first);
  // Two views were pushed and two popped, so this third pop finds the stack empty again and gives
  // null instead of failing.
  EXPECT_EQ(stack.pop(), nullptr);

  // The whole content is replaced and the last entry becomes the top. The same view may stand in
  // the list more than once.
  stack.setStack({second, first, second});
  EXPECT_EQ(stack.topView(), second);
  stack.reset();
  EXPECT_TRUE(stack.stack().empty());
  EXPECT_EQ(stack.topView(), nullptr);
}

class WelcomeStepsTest : public ::testing::Test {
 protected:
  WelcomeStepsTest() {
    // Done in the constructor, so the bundle is in place before a test body makes its first step
    // and the step asks for its images.
    kui::Bundle::setMain(
        std::make_shared<kui::Bundle>(kui::BundleInfo{"id", "1", "1", KESTRUN_BUNDLE_RESOURCES}));
  }
  // The main bundle is shared by the whole process, so it is taken back here and does not reach
  // into tests that run later.
  ~WelcomeStepsTest() override { kui::Bundle::setMain(nullptr); }

  // Held by the fixture, so the delegate lives through the whole test, whatever the step keeps of
  // it.
  std::shared_ptr<RecordingStepDelegate> delegate_ = std::make_shared<RecordingStepDelegate>();
};

TEST_F(WelcomeStepsTest, TheWelcomeScreenStacksItsMarkButtonAndLineInTheMiddle) {
  std::shared_ptr<WelcomeView> view = layOut(std::make_shared<WelcomeView>());
  EXPECT_EQ(view->backgroundColor(), PellavineColor::welcomeViewBackgroundColor());
  // 60 + 192 + 88 + 40 + 16 + 46 + 18 = 460.
  EXPECT_EQ(view->iconView()->frame(), kui::Rect(80, 60, 160, 192));
  // Its top is 60 + 192 + 88 = 340, and (320 - 240) / 2 = 40 on each side puts it in the middle.
  EXPECT_EQ(view->signinButton()->frame(), kui::Rect(40, 340, 240, 40));
  // 16 under the button, 340 + 40 + 16 = 396, and centred by (320 - 120) / 2 = 100.
  EXPECT_EQ(view->madeByView()->frame(), kui::Rect(100, 396, 120, 46));
  EXPECT_EQ(view->iconView()->image()->name, "kestrun");
  EXPECT_EQ(view->madeByView()->image()->name, "madeby");

  const std::shared_ptr<KTWelcomeButton>& button = view->signinButton();
  EXPECT_EQ(button->type(), KTWelcomeButton::kPrimary);
  EXPECT_EQ(button->title(), "Sign in with Harnvik");
  // This key equivalent is what lets the Return sent to the window further down press the button.
  EXPECT_EQ(button->keyEquivalent(), "\r");

  // Without a delegate the button does nothing; with one, each press and Return tell it.
  button->performClick();
  // Set only after the first click, so that click can leave no entry.
  view->setDelegate(delegate_);
  button->performClick();
  auto window = std::make_shared<kui::Window>(kContent, kui::kWindowStyleTitled);
  window->setContentView(view);
  window->makeKeyAndOrderFront();
  // Sent to the window and not to the button, so the key press has to find its own way to the
  // button through the key equivalent.
  window->sendEvent(kui::Event::key(kui::EventType::kKeyDown, kui::keycode::kReturn, "\r"));
  // Two entries for three presses: the click before the delegate was set is missing, the later
  // click and the Return are there.
  EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"signInWithHarnvik", "signInWithHarnvik"}));
  window->close();
}

TEST_F(WelcomeStepsTest, ThePickerLaysItsProvidersInAFormAndTellsItsDelegate) {
  std::shared_ptr<PickProviderView> view = layOut(std::make_shared<PickProviderView>());
  EXPECT_EQ(view->windowTitle(), std::optional<std::string>("Add Account"));
  EXPECT_FALSE(view->windowBackgroundColor());
  EXPECT_EQ(view->windowLeftBarButton(), nullptr);
  // The form: 95 + 1 + 95 high, 30 in from both sides; Cancel 78 under it.
  EXPECT_EQ(view->pickerView()->frame(), kui::Rect(30, 80, 260, 191));
  // Measured inside the form, not the step: (260 - 64) / 2 = 98 centres the 64-wide button in the
  // 260-wide form.
  EXPECT_EQ(view->gmailButton()->frame(), kui::Rect(98, 0, 64, 95));
  // Starts where the first button ends, at 95, and is inset by (260 - 226) / 2 = 17 on both sides.
  EXPECT_EQ(view->separator()->frame(), kui::Rect(17, 95, 226, 1));
  // One point below the separator's top: 95 + 1 = 96. It ends at 96 + 95 = 191, the height of the
  // form.
  EXPECT_EQ(view->icloudButton()->frame(), kui::Rect(98, 96, 64, 95));
  // The form ends at 80 + 191 = 271, and 271 + 78 = 349.
  EXPECT_EQ(view->cancelButton()->frame(), kui::Rect(40, 349, 240, 40));
  EXPECT_EQ(view->gmailButton()->image().name, "google_logo");
  EXPECT_EQ(view->icloudButton()->image().name, "icloud");
  EXPECT_EQ(view->cancelButton()->type(), KTWelcomeButton::kSecondary);
  EXPECT_EQ(view->cancelButton()->title(), "Cancel");
  // No key equivalent, so Return does not cancel the step by accident.
  EXPECT_EQ(view->cancelButton()->keyEquivalent(), "");

  view->setDelegate(delegate_);
  // The provider buttons differ for the delegate only in the number they pass: 1 for the Gmail
  // button, 2 for the iCloud one.
  view->gmailButton()->performClick();
  view->icloudButton()->performClick();
  view->cancelButton()->performClick();
  EXPECT_EQ(delegate_->calls,
            (std::vector<std::string>{"addAccountForEmailType 1", "addAccountForEmailType 2",
                                      "cancelOnPickProviderView"}));
}

TEST_F(WelcomeStepsTest, TheDetailsStepLaysOutThreeRowsAndTwoButtons) {
  std::shared_ptr<EditAccountDetailsView> view = layOut(std::make_shared<EditAccountDetailsView>());
  EXPECT_EQ(view->windowTitle(), std::optional<std::string>("Account Details"));
  // Three rows of 16 + 18 + 17; the buttons at the bottom, 32 over its edge.
  EXPECT_EQ(view->form()->frame(), kui::Rect(36, 60, 248, 153));
  // Fatal on a mismatch, because the loop below indexes the three rows directly.
  ASSERT_EQ(view->form()->subviews().size(), 3u);
  const char* const labels[] = {"Name", "Address", "Description"};
  // Plain pointers, in the same top-to-bottom order as the labels. The loop compares identity, so
  // a row holding some other field with equal content would fail.
  const KTWelcomeTextField* const fields[] = {view->emailNameField().get(), view->emailAddressField().get(),
                                              view->emailDescriptionField().get()};
  for (size_t i = 0; i < 3; ++i) {
    // The cast gives null for a row of another class, and the assertion after it then ends the
    // test before the row is used.
    auto* row = dynamic_cast<KTWelcomeLabelFieldView*>(view->form()->subviews()[i].get());
    ASSERT_NE(row, nullptr);
    // Each row is 16 + 18 + 17 = 51 high, so they start at 0, 51 and 102, and the last ends at
    // 153, the form's height.
    EXPECT_EQ(row->frame(), kui::Rect(0, 51.0 * i, 248, 51)) << i;
    EXPECT_EQ(row->field().get(), fields[i]);
    // The label has to be the row's first subview. The cast is to a reference, so a subview of
    // another type throws instead of giving null.
    EXPECT_EQ(dynamic_cast<kui::TextField&>(*row->subviews()[0]).stringValue(), labels[i]);
    EXPECT_EQ(row->subviews()[0]->frame().width(), 75);
    EXPECT_EQ(row->subviews().size(), 3u);  // with a line
  }
  EXPECT_EQ(view->goToKestrunButton()->frame(), kui::Rect(40, 340, 240, 40));
  // 8 under the first button, 340 + 40 + 8 = 388, and its end at 428 leaves the 32 below it.
  EXPECT_EQ(view->createAnotherAccountButton()->frame(), kui::Rect(40, 388, 240, 40));
  EXPECT_EQ(view->goToKestrunButton()->title(), "Done");
  EXPECT_EQ(view->goToKestrunButton()->type(), KTWelcomeButton::kPrimary);
  EXPECT_EQ(view->goToKestrunButton()->keyEquivalent(), "\r");
  EXPECT_EQ(view->createAnotherAccountButton()->title(), "Add another account");
  EXPECT_EQ(view->createAnotherAccountButton()->type(), KTWelcomeButton::kSecondary);

  // The address is shown but cannot be changed here. Its text colour, checked below, also differs
  // from that of the two fields the user can edit.
  EXPECT_FALSE(view->emailAddressField()->isEditable());
  EXPECT_TRUE(view->emailNameField()->isEditable());
  EXPECT_EQ(view->emailNameField()->textColor(), PellavineColor::kestrunDarkestGrayColor());
  EXPECT_EQ(view->emailDescriptionField()->textColor(), PellavineColor::kestrunDarkestGrayColor());
  EXPECT_EQ(view->emailAddressField()->textColor(), PellavineColor::kestrunLightBlackColor());

  // Ready for input: the name field has the keyboard and both buttons are on again.
  auto window = std::make_shared<kui::Window>(kContent, kui::kWindowStyleTitled);
  window->setContentView(view);
  window->makeKeyAndOrderFront();
  // Both are turned off first, otherwise finding them on after setupFirstResponder() would prove
  // nothing.
  view->goToKestrunButton()->setEnabled(false);
  view->createAnotherAccountButton()->setEnabled(false);
  // Called once the view is in a window, since the keyboard belongs to the window and there is no
  // first responder to check without one.
  view->setupFirstResponder();
  EXPECT_EQ(window->firstResponder(), view->emailNameField().get());
  EXPECT_TRUE(view->goToKestrunButton()->isEnabled());
  EXPECT_TRUE(view->createAnotherAccountButton()->isEnabled());
  window->close();
}

// The details step over the sample account of the local sync server.
class EditAccountDetailsTest : public kestrun_test::SampleAccountTest {
 protected:
  void SetUp() override {
    accountID_ = add_sample_account();
    // The tests mix accountID_ with values read from sample(), which works only if both mean the
    // same account.
    ASSERT_EQ(accountID_, sample().account_id);
    view_->setDelegate(delegate_);
  }

  // Sets the account's name and description on the server and waits until the core holds them.
  void update(const std::string& accountID, const std::string& name, const std::string& description) {
    // Both callbacks hold their own copy of the pointer, so the Handoff is still there if an
    // answer comes after this method has returned.
    auto done = std::make_shared<Handoff<std::string>>();
    LibKestrun::updateEmailAccountForAccount(
        accountID, name, description, [done](const std::string& id) { done->set(id); },
        [done](KSAccountActionErrorType error) { done->set("failed " + std::to_string(int(error))); });
    // A refusal arrives as text such as "failed 5", which cannot equal the account's id, so the
    // failure message shows the error code.
    ASSERT_EQ(done->wait(), std::optional<std::string>(accountID));
  }

  // Counts everything the server has had so far, including what update() sent. Tests therefore
  // take the number just before the press and compare against it.
  size_t updatesReceived() const { return server_->received("ACCOUNT_UPDATE").size(); }

  // Shows the step in a key window, as the welcome window does, so that it can take the keyboard.
  std::shared_ptr<kui::Window> showInWindow() {
    auto window = std::make_shared<kui::Window>(kContent, kui::kWindowStyleTitled);
    window->setContentView(view_);
    window->makeKeyAndOrderFront();
    // The delegate gets only a plain pointer. The caller has to keep the returned window for as
    // long as the step may still report its end.
    delegate_->window = window.get();
    return window;
  }

  bool buttonsEnabled() const {
    // True only with both buttons on, so a false result says that at least one of them is off.
    return view_->goToKestrunButton()->isEnabled() && view_->createAnotherAccountButton()->isEnabled();
  }

  std::string accountID_;
  // Owned by a shared_ptr, which matters for the core's later answer: the last test shows that a
  // step without one saves but hears nothing back.
  std::shared_ptr<EditAccountDetailsView> view_ = layOut(std::make_shared<EditAccountDetailsView>());
  std::shared_ptr<RecordingStepDelegate> delegate_ = std::make_shared<RecordingStepDelegate>();
  kui::testing::ScriptedAnswers answers_;
};

TEST_F(EditAccountDetailsTest, DoneWithNothingChangedSendsNothing) {
  struct Case {
    const char* what;
    std::string name;
    std::string description;
    std::string shownName;  // what the name field shows
  };
  const std::string address = sample().address;
  // An empty name field stands for the name it did not show when that name is the address.
  for (const Case& c : {Case{"name is the address", address, "", ""},
                        Case{"name of its own", "Maya Lind", "Day job", "Maya Lind"}}) {
    SCOPED_TRACE(c.what);
    // Goes past the step and straight to the core, so the account has the wanted name and
    // description before the step reads them.
    update(accountID_, c.name, c.description);
    view_->setEmailAccount(accountID_);
    // Needed for the second round: "Done" left both buttons off in the first, and this turns them
    // on again.
    view_->setupFirstResponder();
    ASSERT_TRUE(view_->emailAccount());
    // With the address as the name, the field stays empty and only the placeholder shows. A name
    // of its own is filled in.
    EXPECT_EQ(view_->emailNameField()->stringValue(), c.shownName);
    EXPECT_EQ(view_->emailNameField()->placeholderAttributedString()->text(), "Alex Carver");
    EXPECT_EQ(view_->emailAddressField()->stringValue(), address);
    EXPECT_EQ(view_->emailDescriptionField()->stringValue(), c.description);
    EXPECT_EQ(view_->emailDescriptionField()->placeholderAttributedString()->text(), "Work");

    delegate_->calls.clear();
    // Taken after update(), whose own message would otherwise be counted as the step's.
    const size_t before = updatesReceived();
    view_->goToKestrunButton()->performClick();
    // Both calls are there directly after the click, without waiting: with nothing to save, the
    // step does not need the core's answer before it finishes.
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"checkCurrentConnection", "editDidFinish done"}));
    EXPECT_FALSE(view_->goToKestrunButton()->isEnabled());
    EXPECT_FALSE(view_->createAnotherAccountButton()->isEnabled());
    // The wait comes before the count, so a message sent by mistake would have time to arrive and
    // be seen.
    settle();
    EXPECT_EQ(updatesReceived(), before);
    // In the first round this shows that the empty name field did not overwrite the stored name
    // with an empty one.
    EXPECT_EQ(LibKestrun::emailAccountWithID(accountID_)->emailName(), c.name);
    EXPECT_EQ(LibKestrun::emailAccountWithID(accountID_)->emailDescription(), c.description);
  }
}

// Return in the name or the description field presses "Done", with what was typed there.
TEST_F(EditAccountDetailsTest, ReturnInAFieldPressesDone) {
  update(accountID_, "Maya Lind", "");
  // The order counts. The first round saves the name "Maya L.", the second changes only the
  // description, so the name check in the loop holds in both.
  for (const bool inDescription : {false, true}) {
    SCOPED_TRACE(inDescription ? "description" : "name");
    // Read again in each round, so the fields start from what the round before has saved.
    view_->setEmailAccount(accountID_);
    std::shared_ptr<kui::Window> window = showInWindow();
    view_->setupFirstResponder();
    const auto& field = inDescription ? view_->emailDescriptionField() : view_->emailNameField();
    // After setupFirstResponder(), which gives the keyboard to the name field. The other way
    // round, the description round would end up typing Return in the wrong field.
    ASSERT_TRUE(window->makeFirstResponder(field.get()));
    field->setStringValue(inDescription ? "Day job" : "Maya L.");
    delegate_->calls.clear();
    window->sendEvent(kui::Event::key(kui::EventType::kKeyDown, kui::keycode::kReturn, "\r"));
    // Two entries mean the check and the finish. The finish comes only after the core has
    // answered, hence the wait.
    ASSERT_TRUE(drain_until([&] { return delegate_->calls.size() == 2; })) << "Return pressed nothing";
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"checkCurrentConnection", "editDidFinish done"}));
    EXPECT_EQ(LibKestrun::emailAccountWithID(accountID_)->emailName(), "Maya L.");
    window->close();
  }
  // After the loop, because the description is typed in the last round only.
  EXPECT_EQ(LibKestrun::emailAccountWithID(accountID_)->emailDescription(), "Day job");
}

TEST_F(EditAccountDetailsTest, AChangeIsSavedAndTheDelegateHearsTheOption) {
  update(accountID_, "Maya Lind", "");
  view_->setEmailAccount(accountID_);
  view_->emailNameField()->setStringValue("Maya L.");
  view_->emailDescriptionField()->setStringValue("Day job");
  std::shared_ptr<kui::Window> window = showInWindow();
  ASSERT_TRUE(window->makeFirstResponder(view_->emailNameField().get()));
  const size_t before = updatesReceived();
  view_->createAnotherAccountButton()->performClick();
  // Only the check so far. There is something to save, so the finish has to wait for the core.
  EXPECT_EQ(delegate_->calls, std::vector<std::string>{"checkCurrentConnection"});
  // Off while the save is under way, so a second press cannot start another one.
  EXPECT_FALSE(buttonsEnabled());
  ASSERT_TRUE(drain_until([&] { return delegate_->calls.size() == 2; }));
  EXPECT_EQ(delegate_->calls.back(), "editDidFinish another");
  // Told on the main thread, after the step gave up the keyboard.
  EXPECT_EQ(delegate_->finishThread, std::this_thread::get_id());
  // The responder has not changed since the call, and the next line finds it outside the step, so
  // the step had already let go of the keyboard when it reported.
  EXPECT_EQ(delegate_->responderAtFinish, window->firstResponder());
  EXPECT_FALSE(KestrunView::hasFirstResponder(*view_));
  // Name and description were both changed, yet they go out in one message.
  EXPECT_EQ(updatesReceived(), before + 1);
  EXPECT_EQ(LibKestrun::emailAccountWithID(accountID_)->emailName(), "Maya L.");
  EXPECT_EQ(LibKestrun::emailAccountWithID(accountID_)->emailDescription(), "Day job");
  window->close();
}

TEST_F(EditAccountDetailsTest, NoConnectionOrAnotherAccountsDescriptionStopsTheSave) {
  // A second account described "Home".
  const sync_server::SampleAccount& other = sync_server_test::sample_account("acct-example-net");
  auto added = std::make_shared<Handoff<std::string>>();
  LibKestrun::addEmailAccountForEmail(
      other.address, other.password, 2, [added](const std::string& id) { added->set(id); },
      [added](KSAccountActionErrorType error) { added->set("failed " + std::to_string(int(error))); });
  ASSERT_EQ(added->wait(), std::optional<std::string>(other.account_id));
  // The account is added without this description, so it is set separately. The step will compare
  // against it.
  update(other.account_id, other.name, "Home");

  view_->setEmailAccount(accountID_);
  // Differs from "Home" in the case of one letter only.
  view_->emailDescriptionField()->setStringValue("home");
  const size_t before = updatesReceived();

  // The connection check says no: nothing more happens.
  delegate_->connected = false;
  view_->goToKestrunButton()->performClick();
  EXPECT_EQ(delegate_->calls, std::vector<std::string>{"checkCurrentConnection"});
  // The step shows no alert of its own when the check fails. Telling the user is left to the
  // delegate that made the check.
  EXPECT_TRUE(answers_.presentations().empty());
  EXPECT_TRUE(buttonsEnabled());

  // The description is another account's (letters compared lowered): the alert, nothing sent.
  delegate_->connected = true;
  delegate_->calls.clear();
  // Queued before the click because the alert is shown during it: the presentation is read right
  // afterwards, with no waiting.
  answers_.queue(kui::ScriptedAnswer::pressButton(0));
  view_->goToKestrunButton()->performClick();
  ASSERT_EQ(answers_.presentations().size(), 1u);
  const kui::Presentation& alert = answers_.presentations()[0];
  EXPECT_EQ(alert.messageText, "Duplicate Entry");
  // The text quotes what was typed, "home", and not the other account's "Home".
  EXPECT_EQ(alert.informativeText,
            "\"home\" is already being used to describe another account. Please choose another name.");
  EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(delegate_->calls, std::vector<std::string>{"checkCurrentConnection"});
  EXPECT_TRUE(buttonsEnabled());
  // Before the count, so that an update sent in spite of the alert would show up in it.
  barrier();
  EXPECT_EQ(updatesReceived(), before);
}

TEST_F(EditAccountDetailsTest, AFailedUpdateShowsTheCoresEditTextsAndReadiesTheStepAgain) {
  struct Case {
    const char* what;
    std::string accountID;
    bool disconnect;
    int error;
    const char* title;
  };
  std::shared_ptr<kui::Window> window = showInWindow();
  // Wraps the presenter of answers_, so queued answers and the list of presentations work as in
  // the other tests while the threads are noted as well.
  auto presenter = std::make_shared<ThreadNotingPresenter>(answers_.presenter());
  kui::Presenter::setCurrent(presenter);
  // An id the core does not know leaves the step without an account: the core refuses the update.
  for (const Case& c : {Case{"unknown account", "no-such-account", false, 5, "Account Error"},
                        Case{"no connection", accountID_, true, 1, "Connection Error"}}) {
    SCOPED_TRACE(c.what);
    view_->setEmailAccount(c.accountID);
    // Gives the step a change to send. An untouched account would finish at once without asking
    // the core.
    view_->emailDescriptionField()->setStringValue("Day job");
    if (c.disconnect) {
      // Nothing in the loop connects again, so the case that disconnects has to be the last one.
      LibKestrun::disconnect();
      ASSERT_TRUE(wait_until([] { return !LibKestrun::isConnected(); }));
    }
    delegate_->calls.clear();
    // The keyboard starts in the description field, so finding it in the name field later shows
    // that the step moved it.
    ASSERT_TRUE(window->makeFirstResponder(view_->emailDescriptionField().get()));
    // The presentations of earlier rounds stay in the list, so a new alert is recognised by the
    // list growing past this size.
    const size_t shown = answers_.presentations().size();
    answers_.queue(kui::ScriptedAnswer::pressButton(0));
    view_->goToKestrunButton()->performClick();
    EXPECT_FALSE(buttonsEnabled());
    ASSERT_TRUE(drain_until([&] { return answers_.presentations().size() > shown; }));
    const kui::Presentation& alert = answers_.presentations().back();
    const auto code = static_cast<KSAccountActionErrorType>(c.error);
    EXPECT_EQ(alert.messageText, c.title);
    // The title is checked against a fixed text and against the core's own answer for the code, so
    // a change in either one is noticed.
    EXPECT_EQ(alert.messageText, LibKestrun::getAlertTitleForAccountEditError(code));
    EXPECT_EQ(alert.informativeText, LibKestrun::getAlertMessageForAccountEditError(code));
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_EQ(window->firstResponder(), view_->emailNameField().get());
    EXPECT_EQ(presenter->alertThreads.back(), std::this_thread::get_id());
    EXPECT_EQ(delegate_->calls, std::vector<std::string>{"checkCurrentConnection"});
  }
  // Both updates were refused, so the core still holds the empty description the account started
  // with.
  EXPECT_EQ(LibKestrun::emailAccountWithID(accountID_)->emailDescription(), "");
  // The wrapper refers to the presenter inside answers_, so it is taken out of use before the
  // fixture and answers_ go.
  kui::Presenter::setCurrent(nullptr);
  window->close();
}

TEST_F(EditAccountDetailsTest, TheCoresAnswerFindsNothingOnceTheStepHasGone) {
  view_->setEmailAccount(accountID_);
  view_->emailNameField()->setStringValue("Someone Else");
  view_->goToKestrunButton()->performClick();
  // No window holds the step in this test, so this drops the last owner and destroys it while the
  // save may still be under way.
  view_.reset();
  // Taken after the step is gone. Whatever the delegate heard up to here is allowed; one more call
  // would be a failure.
  const size_t before = delegate_->calls.size();
  ASSERT_TRUE(
      wait_until([&] { return LibKestrun::emailAccountWithID(accountID_)->emailName() == "Someone Else"; }));
  barrier();
  EXPECT_EQ(delegate_->calls.size(), before);
}

TEST_F(EditAccountDetailsTest, AStepNoSharedPtrHoldsStillSavesButHearsNoAnswer) {
  // Made on the stack, so no shared_ptr owns it. For such an object shared_from_this() throws
  // std::bad_weak_ptr, and the click must not fail that way.
  EditAccountDetailsView view(kContent);
  view.setDelegate(delegate_);
  view.setEmailAccount(accountID_);
  view.emailNameField()->setStringValue("Someone Else");
  EXPECT_NO_THROW(view.goToKestrunButton()->performClick());
  ASSERT_TRUE(
      wait_until([&] { return LibKestrun::emailAccountWithID(accountID_)->emailName() == "Someone Else"; }));
  barrier();
  // Saved, as the wait above has shown, but without an owner the step gets no answer and never
  // reports its end.
  EXPECT_EQ(delegate_->calls, std::vector<std::string>{"checkCurrentConnection"});
}

}  // namespace
}  // namespace kestrun
