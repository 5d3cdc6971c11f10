// The compose windows over a core with two sender accounts: where they open, the focus backdrop
// that dims the main window behind a lone compose window and fades as the user turns away, the
// levels, the title control, and what a sent or discarded message does to its window.
#include "app/compose/compose_windows_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/compose/compose_view.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "page_round_trip_fixture.h"
#include "tests/app/bridge/seeded_accounts_fixture.h"
#include "ui/kit/application.h"
#include "ui/kit/bundle.h"
#include "ui/kit/event.h"
#include "ui/kit/headless/recording_draw_context.h"

namespace kestrun_test {
namespace {

using kestrun::ComposeWindow;
using kestrun::ComposeWindowsController;
using kestrun::FocusBackdropWindow;
using std::chrono::milliseconds;

constexpr char kFirstAddress[] = "ada@example.com";
constexpr char kSecondAddress[] = "bo@example.org";
const kui::Rect kScreen(0, 0, 1600, 1000);
// The part of the screen that windows are placed in, 25 lower at the top than the whole screen.
// The two differ so that the tests can tell centring in this area from covering the full screen.
const kui::Rect kVisible(0, 25, 1600, 975);

// The main window's content: records the clicks that reach it.
class ClickRecorder : public kui::View {
 public:
  // Counts presses, not releases, so a lone mouse-down that gets through to the content is enough
  // to show.
  void mouseDown(const kui::Event&) override { ++clicks; }
  int clicks = 0;
};

// Fixture with a main window on a known screen and two sender accounts, so that window positions
// can be worked out exactly and the sender can be changed. The compose windows cover the main
// window made key in SetUp.
class ComposeWindowsTest : public SeededAccountsTest {
 protected:
  void SetUp() override {
    installCoreWithAccounts({accountRecord("acct-ada", kFirstAddress, 1), accountRecord("acct-bo", kSecondAddress, 1)});
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, KESTRUN_BUNDLE_RESOURCES}));
    // The screen is set before a window is shown, since the expected origins are worked out from
    // its visible area.
    services_->setScreens({kui::Screen{kScreen, kVisible}});
    main_->setContentView(content_);
    main_->makeKeyAndOrderFront();
  }

  void TearDown() override {
    if (auto controller = ComposeWindowsController::createdComposeWindowsController()) {
      for (const auto& window : controller->windows()) window->close();
      controller->tearDown();
    }
    main_->orderOut();
    // Some tests leave the program inactive. It is made active again here, and the loop then runs
    // long enough for a fade still going to end before the next test.
    kui::Application::shared().setActive(true);
    loop_->advance(milliseconds(300));
  }

  static ComposeWindowsController& controller() { return *ComposeWindowsController::composeWindowsController(); }
  // A window for a new message from the first account.
  static std::shared_ptr<ComposeWindow> open() {
    // Unlike the drafts of the close tests, this one is not saved first; these tests look at the
    // windows and not at the server.
    kestrun::Draft draft = kestrun::LibKestrun::getNewDraft(std::nullopt, std::nullopt);
    draft.setType(kestrun::email_send_type::kNew);
    draft.setFrom(kestrun::EmailName::initWithName(std::nullopt, kFirstAddress));
    return controller().createNewComposeWindowWithDraft(draft, true);
  }
  // Lets a fade run to its end.
  void fade() { loop_->advance(milliseconds(300)); }
  // The origin that centres a window of this size in the visible area. For 800 by 600 it is x =
  // (1600 - 800) / 2 = 400 and y = 25 + (975 - 600) / 2 = 212.5.
  static kui::Point centred(kui::Size size) {
    return {kVisible.minX() + (kVisible.width() - size.width) / 2,
            kVisible.minY() + (kVisible.height() - size.height) / 2};
  }

  std::shared_ptr<ClickRecorder> content_ = std::make_shared<ClickRecorder>();
  std::shared_ptr<kui::Window> main_ = std::make_shared<kui::Window>(kui::Size{1200, 800});
};

TEST_F(ComposeWindowsTest, TheFirstWindowDimsTheMainWindowAndStandsAboveIt) {
  const std::shared_ptr<ComposeWindow> window = open();
  // Frames are read next, so the layout has to be done first.
  window->layoutIfNeeded();
  EXPECT_EQ(window->composeView()->frame().size, ComposeWindow::kContentSize);
  // The content size leaves out the title bar, so the window is taller than its content by that
  // height.
  EXPECT_EQ(window->frame().size.height, ComposeWindow::kContentSize.height + kestrun::KTWindow::kTitleBarHeight);
  EXPECT_EQ(window->minSize(), ComposeWindow::kMinimumSize);
  EXPECT_EQ(window->frame().origin, centred(window->frame().size));
  EXPECT_TRUE(window->isKeyWindow());
  EXPECT_EQ(window->transientParent(), main_) << "kept in front of the window it dims";
  EXPECT_FALSE(window->isReleasedWhenClosed());
  EXPECT_EQ(window->collectionBehavior(), 4u | 32u | 256u) << "no full screen of its own until zoomed";
  // While the backdrop is up, the compose window is one level above normal and the backdrop is at
  // the normal level, which keeps the window out of the dimming.
  EXPECT_EQ(window->level(), kui::kNormalWindowLevel + 1);
  EXPECT_EQ(controller().windowLevel(), kui::kNormalWindowLevel + 1);

  const std::shared_ptr<FocusBackdropWindow> backdrop = controller().focusBackdropWindow();
  ASSERT_TRUE(backdrop);
  EXPECT_EQ(backdrop->frame(), kScreen);
  EXPECT_EQ(backdrop->level(), kui::kNormalWindowLevel);
  EXPECT_EQ(backdrop->collectionBehavior(), 8u | 64u | 256u);
  // The dimming lies over everything in the main window.
  EXPECT_EQ(main_->rootView()->subviews().back(), backdrop->view());
  EXPECT_EQ(backdrop->view()->frame(), main_->rootView()->bounds());
  EXPECT_EQ(backdrop->presentedAlpha(), 0);
  loop_->advance(milliseconds(150));
  // Halfway through the fade the alpha must lie strictly between its ends. The exact value is not
  // pinned, so the test does not depend on the curve of the animation.
  EXPECT_GT(backdrop->presentedAlpha(), 0);
  EXPECT_LT(backdrop->presentedAlpha(), 0.5);
  // displaying() turns true when the fade-in has ended, not when the backdrop is put up.
  EXPECT_FALSE(backdrop->displaying());
  loop_->advance(milliseconds(150));
  EXPECT_DOUBLE_EQ(backdrop->presentedAlpha(), 0.5);
  EXPECT_TRUE(backdrop->displaying());
  kui::RecordingDrawContext drawn;
  // The view fills with the plain colour; the dimming comes from the alpha of one half, not from
  // the fill.
  backdrop->view()->drawRect(drawn, kui::Rect(0, 0, 10, 10));
  ASSERT_EQ(drawn.operations().size(), 1u);
  EXPECT_EQ(drawn.operations()[0],
            "fill rect(0, 0, 10, 10) " + kestrun::PellavineColor::kestrunDarkestGrayColor().hex());

  // A click on the dimmed window fades the backdrop and goes nowhere else.
  main_->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, {40, 40}));
  main_->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, {40, 40}));
  EXPECT_EQ(content_->clicks, 0);
  EXPECT_TRUE(backdrop->isFadingOut());
  // Checked at 299 and at 300 milliseconds: the controller keeps the backdrop until the fade-out
  // has ended, and then lets it go, takes its view out of the main window and brings the compose
  // window back to the normal level.
  loop_->advance(milliseconds(299));
  EXPECT_TRUE(controller().focusBackdropWindow());
  loop_->advance(milliseconds(1));
  EXPECT_FALSE(controller().focusBackdropWindow());
  EXPECT_EQ(backdrop->view()->superview(), nullptr);
  EXPECT_EQ(window->level(), kui::kNormalWindowLevel);
  EXPECT_EQ(controller().windowLevel(), kui::kNormalWindowLevel);
  main_->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, {40, 40}));
  EXPECT_EQ(content_->clicks, 1) << "the main window is the user's again";
}

TEST_F(ComposeWindowsTest, ASecondWindowCascadesAndLiftsTheDimming) {
  const std::shared_ptr<ComposeWindow> first = open();
  fade();
  const std::shared_ptr<FocusBackdropWindow> backdrop = controller().focusBackdropWindow();
  // The first window's fade-in has ended here, so the second window has to turn a fully shown
  // backdrop around.
  ASSERT_TRUE(backdrop && backdrop->displaying());

  const std::shared_ptr<ComposeWindow> second = open();
  // The second window is placed from the first one's origin, moved by the cascade offset both
  // ways, and not centred.
  EXPECT_EQ(second->frame().origin,
            (kui::Point{first->frame().minX() + kui::Window::kCascadeOffset,
                        first->frame().minY() + kui::Window::kCascadeOffset}));
  EXPECT_TRUE(backdrop->isFadingOut());
  EXPECT_EQ(controller().focusBackdropWindow(), backdrop) << "until its fade ends";
  fade();
  EXPECT_FALSE(controller().focusBackdropWindow());
  // The first window was raised while it was alone. When the dimming goes, it must come down too,
  // or it would stay above the second.
  EXPECT_EQ(first->level(), kui::kNormalWindowLevel);
  EXPECT_EQ(second->level(), kui::kNormalWindowLevel);
  EXPECT_EQ(controller().windows().size(), 2u);
  // The first compose window is main now; the second still stays in front of the main window.
  EXPECT_EQ(second->transientParent(), main_);

  // A third never brings the backdrop back.
  const std::shared_ptr<ComposeWindow> third = open();
  EXPECT_FALSE(controller().focusBackdropWindow());
  EXPECT_EQ(third->level(), kui::kNormalWindowLevel);
}

TEST_F(ComposeWindowsTest, TurningAwayFromTheWindowFadesTheBackdrop) {
  struct Case {
    const char* name;
    std::function<void(ComposeWindow&)> act;
  };
  // Each action is a way for the user to turn from the new message, and each must start the
  // fade-out by itself, without the loop being advanced.
  const Case cases[] = {
      {"move", [](ComposeWindow& w) { w.setFrameOrigin({w.frame().minX() + 5, w.frame().minY()}); }},
      {"resize", [](ComposeWindow& w) { w.beginLiveResize(); }},
      {"minimise", [](ComposeWindow& w) { w.miniaturize(); }},
      {"leave", [this](ComposeWindow&) { main_->makeKeyWindow(); }},
      {"full screen", [](ComposeWindow& w) { w.zoom(); }},
      {"close", [](ComposeWindow& w) { w.close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<ComposeWindow> window = open();
    // A third of the way into the fade-in, so the action interrupts a running fade and not a
    // finished one.
    loop_->advance(milliseconds(100));
    const std::shared_ptr<FocusBackdropWindow> backdrop = controller().focusBackdropWindow();
    ASSERT_TRUE(backdrop);
    ASSERT_FALSE(backdrop->isFadingOut());
    c.act(*window);
    EXPECT_TRUE(backdrop->isFadingOut());
    fade();
    EXPECT_FALSE(controller().focusBackdropWindow());
    EXPECT_EQ(controller().windowLevel(), kui::kNormalWindowLevel);
    // The close case has already taken the window off the screen, so its level is checked only
    // while it is visible.
    if (window->isVisible()) {
      EXPECT_EQ(window->level(), kui::kNormalWindowLevel);
    }
    // The controller must be empty before the next case, because only a window that opens alone
    // gets a backdrop. In the close case the window is closed a second time here.
    window->close();
    EXPECT_TRUE(controller().windows().empty());
  }
}

TEST_F(ComposeWindowsTest, WindowsStayInFrontOfTheWindowHandedInWhateverIsMain) {
  const auto other = std::make_shared<kui::Window>(kui::Size{400, 300});
  // This window is now the key one, so without the call below it, and not the main window of the
  // fixture, would be the natural one to cover.
  other->makeKeyAndOrderFront();
  controller().setCoveredWindow(main_);
  const std::shared_ptr<ComposeWindow> window = open();
  EXPECT_EQ(window->transientParent(), main_);
  EXPECT_EQ(controller().focusBackdropWindow()->view()->superview(), main_->rootView().get());
  other->orderOut();
}

TEST_F(ComposeWindowsTest, ZoomingMakesTheWindowFullScreen) {
  const std::shared_ptr<ComposeWindow> window = open();
  window->layoutIfNeeded();
  const auto& zoom = window->zoomButton();
  // Mouse events carry window coordinates, and converting to a null view gives those. The click
  // then goes through the window's own dispatch to the button instead of calling zoom() directly.
  const kui::Point middle = zoom->convertPointToView({zoom->bounds().midX(), zoom->bounds().midY()}, nullptr);
  window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, middle));
  window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, middle));
  EXPECT_TRUE(window->isFullScreen());
  // Compared with a window that has not been zoomed, 256 has given way to 128 and the other two
  // bits stay.
  EXPECT_EQ(window->collectionBehavior(), 4u | 32u | 128u);
}

TEST_F(ComposeWindowsTest, LeavingTheProgramRemovesTheBackdropAtOnce) {
  const std::shared_ptr<ComposeWindow> window = open();
  // Stops inside the fade-in, so that an animation is still running when the program is left.
  loop_->advance(milliseconds(100));
  const std::shared_ptr<FocusBackdropWindow> backdrop = controller().focusBackdropWindow();
  ASSERT_TRUE(backdrop);
  kui::Application::shared().setActive(false);
  // No time passes between leaving and this check: here the backdrop is removed outright, not
  // faded out.
  EXPECT_FALSE(controller().focusBackdropWindow());
  EXPECT_EQ(backdrop->view()->superview(), nullptr);
  EXPECT_EQ(window->level(), kui::kNormalWindowLevel);
  EXPECT_EQ(controller().windowLevel(), kui::kNormalWindowLevel);
  // The fade-in that was running ends without telling anyone.
  kui::Application::shared().setActive(true);
  // Runs past the point where the interrupted fade-in would have ended. Its completion must not
  // bring the backdrop back or raise the window again.
  fade();
  EXPECT_FALSE(controller().focusBackdropWindow());
  // The file chooser's way of removing it: nothing more once it is gone.
  controller().stopModalImmediately();
  EXPECT_EQ(window->level(), kui::kNormalWindowLevel);
}

TEST_F(ComposeWindowsTest, AfterAllAreClosedTheNextOpensCentredWithANewBackdrop) {
  const std::shared_ptr<ComposeWindow> first = open();
  const std::shared_ptr<ComposeWindow> second = open();
  // Moved away from the centre, so a position remembered for cascading would show in where the
  // next window opens.
  first->setFrameOrigin({10, 40});
  first->close();
  second->close();
  // Two windows were open, so the backdrop was already fading; this lets it end before the
  // controller is checked for leftovers.
  fade();
  EXPECT_TRUE(controller().windows().empty());
  EXPECT_FALSE(controller().focusBackdropWindow());

  const std::shared_ptr<ComposeWindow> next = open();
  // With no window left to cascade from, placing starts afresh at the centre, and as a lone window
  // it gets the backdrop and the raised level again.
  EXPECT_EQ(next->frame().origin, centred(next->frame().size));
  ASSERT_TRUE(controller().focusBackdropWindow());
  EXPECT_EQ(next->level(), kui::kNormalWindowLevel + 1);
  fade();
  EXPECT_DOUBLE_EQ(controller().focusBackdropWindow()->presentedAlpha(), 0.5);
}

TEST_F(ComposeWindowsTest, SendingOrDiscardingClosesTheWindow) {
  const std::shared_ptr<ComposeWindow> sent = open();
  const std::shared_ptr<ComposeWindow> discarded = open();
  // The draft must be there beforehand, or its absence after discarding would prove nothing.
  ASSERT_TRUE(discarded->composeView()->draft());
  // The window is told directly that its view has sent, so the test needs no real sending. Both
  // closes take effect within the call, without the loop.
  sent->emailSent(*sent->composeView());
  EXPECT_FALSE(sent->isVisible());
  discarded->dismissComposeView(*discarded->composeView());
  EXPECT_FALSE(discarded->isVisible());
  EXPECT_FALSE(discarded->composeView()->draft()) << "deleted before the window closed";
  EXPECT_TRUE(controller().windows().empty());
}

TEST_F(ComposeWindowsTest, AWindowIsFoundByItsDraft) {
  const std::shared_ptr<ComposeWindow> window = open();
  ASSERT_TRUE(window->composeView()->draft());
  const std::optional<std::string> id = window->composeView()->draft()->draftId();
  EXPECT_EQ(controller().composeWindowByDraftId(id), window);
  // A missing id must find nothing, rather than match some window that has no draft id either.
  EXPECT_EQ(controller().composeWindowByDraftId(std::nullopt), nullptr);
  EXPECT_EQ(controller().composeWindowByDraftId(std::string("no-such-draft")), nullptr);
}

TEST_F(ComposeWindowsTest, TheTitleControlSitsInTheTitleBarAndOnlyAStillClickChangesTheSender) {
  const std::shared_ptr<ComposeWindow> window = open();
  const auto& title = window->titleBarButton();
  const kui::Rect bar = window->titleBarView()->frame();
  EXPECT_EQ(title->superview(), window->titleBarView().get());
  // The title is inset by 80 on both sides, hence the 160 off the width. It starts 18 below the
  // top of the bar and is 20 shorter, which leaves 2 free at the bottom.
  EXPECT_EQ(title->frame(), kui::Rect(bar.minX() + 80, bar.minY() + 18, bar.width() - 160, bar.height() - 20));
  EXPECT_EQ(window->composeView()->titleBarButton(), title);
  EXPECT_EQ(window->contentView(), window->composeView());
  EXPECT_EQ(window->title(), "New Message") << "the window is named as its title bar";
  // The title control draws the title; the title bar does not draw it a second time.
  kui::RecordingDrawContext barDrawing;
  window->titleBarView()->drawRect(barDrawing, window->titleBarView()->bounds());
  // rfind with position 0 matches only at the start of the string, so this looks for text
  // operations and not for the word inside another one.
  for (const std::string& op : barDrawing.operations()) EXPECT_EQ(op.rfind("text ", 0), std::string::npos) << op;

  // Reads the account afresh at each call, so the same expression gives the sender before and
  // after a click.
  const auto sender = [&] { return window->composeView()->fromField()->selectedAccount()->emailAddress(); };
  const std::string before = sender();
  const kui::Point inside = title->convertPointToView({20, 10}, nullptr);
  window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, inside));
  // Three points of movement are enough to make the press a drag, which leaves the sender alone.
  // The release is at the moved point, as it would be for a real drag.
  window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDragged, {inside.x + 3, inside.y}));
  window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, {inside.x + 3, inside.y}));
  EXPECT_EQ(sender(), before) << "a press that moved";
  window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, inside));
  window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, inside));
  // There are two accounts, so a sender other than the first means that the click has moved on to
  // the second.
  EXPECT_NE(sender(), before);
  EXPECT_NE(title->stringValue().find(sender()), std::string::npos) << "the title shows the new sender";
}

TEST_F(ComposeWindowsTest, TheTitleReadsTitleOverSubtitle) {
  kestrun::ComposeWindowTitleBarButton title;
  EXPECT_FALSE(title.isEditable());
  EXPECT_FALSE(title.isSelectable());
  EXPECT_FALSE(title.isBordered());
  struct Case {
    std::optional<std::string> subtitle;
    std::string text;
    double maximumLineHeight;
  };
  // The line height limit depends on the subtitle: 24 when the title stands alone, 16 when two
  // lines have to share the same bar.
  for (const Case& c : {Case{std::nullopt, "New Message", 24}, Case{"ada@example.com", "New Message\nada@example.com", 16}}) {
    title.updateWithTitle("New Message", c.subtitle);
    const kui::AttributedText text = title.attributedStringValue();
    EXPECT_EQ(text.text(), c.text);
    const kui::TextAttributes first = text.runs().front().attributes;
    EXPECT_EQ(first.font, kestrun::PellavineFont::composerTitleFont());
    EXPECT_EQ(first.foregroundColor, kui::Color::black());
    // Checked on each run, since title and subtitle have different attributes and a run without
    // the paragraph style would lose its centring or truncation.
    for (const kui::TextRun& run : text.runs()) {
      ASSERT_TRUE(run.attributes.paragraphStyle);
      EXPECT_EQ(run.attributes.paragraphStyle->alignment, kui::TextAlignment::kCenter);
      EXPECT_EQ(run.attributes.paragraphStyle->maximumLineHeight, c.maximumLineHeight);
      EXPECT_EQ(run.attributes.paragraphStyle->lineBreakMode, kui::LineBreakMode::kTruncatingTail);
    }
    // With a subtitle the last run is the second line, which has its own font and a gray colour.
    // Without one the last run is the title itself, so there is nothing more to compare.
    if (c.subtitle) {
      const kui::TextAttributes last = text.runs().back().attributes;
      EXPECT_EQ(last.font, kestrun::PellavineFont::p());
      EXPECT_EQ(last.foregroundColor, kestrun::PellavineColor::kestrunMediumGrayColor());
    }
  }
}

// A compose view has its window's key-view loop as soon as it is in a window, though it built its
// header before it had one: Tab in the To field goes on to the subject, in a compose window as in a
// view presented inline in another window (as a reply in the conversation is). An inline reply's own
// To field starts collapsed, so the plain view stands in for it here.
TEST_F(ComposeWindowsTest, TabLeavesTheToFieldForTheSubjectFromTheStart) {
  struct Host {
    const char* name;
    // Returns the view and hands its window out through the reference, so that the caller keeps
    // the window alive while it moves the focus.
    std::function<std::shared_ptr<kestrun::ComposeView>(std::shared_ptr<kui::Window>&)> place;
  };
  const Host hosts[] = {
      {"a compose window",
       [](std::shared_ptr<kui::Window>& window) {
         std::shared_ptr<ComposeWindow> compose = open();
         window = compose;
         return compose->composeView();
       }},
      {"a plain window",
       [](std::shared_ptr<kui::Window>& window) {
         kestrun::Draft draft = kestrun::LibKestrun::getNewDraft(std::nullopt, std::nullopt);
         draft.setType(kestrun::email_send_type::kNew);
         draft.setFrom(kestrun::EmailName::initWithName(std::nullopt, kFirstAddress));
         // The view is made before there is a window and added to one afterwards. That order is
         // the point of this case: the key-view loop has to be set up on joining the window.
         std::shared_ptr<kestrun::ComposeView> view =
             kestrun::ComposeView::make(kui::Rect(0, 0, 600, 400), draft, true, nullptr);
         window = std::make_shared<kui::Window>(kui::Size{600, 400});
         window->contentView()->addSubview(view);
         return view;
       }},
  };
  for (const Host& host : hosts) {
    SCOPED_TRACE(host.name);
    std::shared_ptr<kui::Window> window;
    const std::shared_ptr<kestrun::ComposeView> view = host.place(window);
    kestrun::KTContactField& to = *view->toField();
    ASSERT_TRUE(window->makeFirstResponder(to.contactField().get()));
    // The command that the Tab key produces is given to the field directly; true means the field
    // has dealt with it.
    EXPECT_TRUE(to.doCommandBySelector(*to.contactField(), "insertTab"));
    auto* focused = dynamic_cast<kui::View*>(window->firstResponder());
    ASSERT_NE(focused, nullptr);
    // The focus may rest on the subject field or on an inner view that does its editing, so both
    // are accepted.
    EXPECT_TRUE(focused == view->subjectField().get() || focused->isDescendantOf(view->subjectField().get()));
    window->close();
  }
}

TEST_F(ComposeWindowsTest, TheKeyComposeWindowsViewTakesSendAndFontCommands) {
  const std::shared_ptr<ComposeWindow> window = open();
  ASSERT_TRUE(window->makeFirstResponder(window->composeView().get()));
  // Sent by name from the window's first responder, as a key equivalent is.
  kui::Responder* first = window->firstResponder();
  // This only looks up who would take the command and sends nothing, which is why the list of
  // calls below holds the font change alone.
  EXPECT_EQ(first->targetForAction("sendForCurrentlyFocusedComposeView"), window->composeView().get());
  EXPECT_TRUE(first->tryToPerform("changeFont", nullptr));
  EXPECT_EQ(window->composeView()->calls(), std::vector<std::string>{"changeFont"});
}

TEST_F(ComposeWindowsTest, TearDownDropsTheSharedOwner) {
  // Keeps a reference of its own, so the controller can still be questioned after the shared one
  // has been dropped.
  const std::shared_ptr<ComposeWindowsController> torn = ComposeWindowsController::composeWindowsController();
  const std::shared_ptr<ComposeWindow> window = open();
  torn->tearDown();
  EXPECT_FALSE(ComposeWindowsController::createdComposeWindowsController());
  kui::Application::shared().setActive(false);
  // Leaving the program removes the backdrop at once while the controller is listening, so a
  // backdrop still there shows that the tear-down has ended its observing.
  EXPECT_TRUE(torn->focusBackdropWindow()) << "a torn-down owner no longer hears the program";
  // Asking for the shared controller again makes a new one instead of reviving the one torn down.
  EXPECT_NE(ComposeWindowsController::composeWindowsController(), torn);
  // Closed by hand, because TearDown goes through the windows of the new controller, which did not
  // open this one.
  window->close();
}

}  // namespace
}  // namespace kestrun_test
