// Windows as data: frames with their title bar, minimum sizes, centring and cascading on the
// screen, the order of visible windows and where key status goes, closing with its delegate,
// sheets and child windows.
#include "ui/kit/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/application.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/sheet.h"
#include "ui/kit/view.h"

namespace {

using kui::Application;
using kui::Point;
using kui::Rect;
using kui::Size;
using kui::Window;

// Besides being the default style, this is what the own-title-bar test compares with, to show that
// hiding the system's bar leaves the style mask unchanged.
constexpr uint64_t kStandard = kui::kWindowStyleTitled | kui::kWindowStyleClosable |
                               kui::kWindowStyleMiniaturizable | kui::kWindowStyleResizable;

// All callbacks write to one list, so a test can check their order across kinds. The delegate is
// passed to the window by address: a journal declared after its window is destroyed first and has
// to be detached if the window may still call it.
class WindowJournal : public kui::WindowDelegate {
 public:
  bool windowShouldClose(Window&) override {
    lines.push_back("should close");
    return allowClose;
  }
  void windowWillClose(Window&) override { lines.push_back("will close"); }
  void windowDidBecomeKey(Window&) override { lines.push_back("became key"); }
  void windowDidResignKey(Window&) override { lines.push_back("resigned key"); }
  void windowDidMove(Window&) override { lines.push_back("moved"); }
  void windowDidResize(Window&) override { lines.push_back("resized"); }
  void windowWillEnterFullScreen(Window&) override { lines.push_back("entering full screen"); }

  bool allowClose = true;
  std::vector<std::string> lines;
};

// The rectangle is that of the content. For a titled window the frame reaches 22 points higher, so
// expected frames differ from what is passed in.
std::shared_ptr<Window> window(const Rect& content, uint64_t style = kStandard) {
  return std::make_shared<Window>(content, style);
}

TEST(WindowTest, FrameHoldsTheTitleBarAndKeepsTheMinimumSize) {
  auto w = window(Rect(100, 100, 400, 300));
  // The title bar is 22 points high and y grows downwards: the top moves from 100 to 78 and the
  // height from 300 to 322, while the content stays in place.
  EXPECT_EQ(w->frame(), Rect(100, 78, 400, 322));
  EXPECT_EQ(w->contentView()->frame(), Rect(0, 0, 400, 300));
  // Window points count from the content's top left and not from the frame's, so (10, 20) is added
  // to (100, 100).
  EXPECT_EQ(w->convertPointToScreen({10, 20}), (Point{110, 120}));
  EXPECT_EQ(w->convertPointFromScreen({110, 120}), (Point{10, 20}));
  WindowJournal journal;
  w->setDelegate(&journal);
  // The minimum applies to the whole frame and takes effect at once on a window that is too small.
  // Of the 700 points, 22 go to the title bar and 678 are left for the content.
  w->setMinSize({400, 700});
  EXPECT_EQ(w->frame().size, (Size{400, 700}));
  EXPECT_EQ(w->contentView()->frame().size, (Size{400, 678}));
  w->setFrame(Rect(0, 0, 200, 200));  // held at the minimum
  EXPECT_EQ(w->frame(), Rect(0, 0, 400, 700));
  // The second call asked for 200 by 200 but was held at the size the window already had. Only the
  // origin changed, so it adds "moved" and no second "resized".
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"resized", "moved"}));

  auto borderless = window(Rect(5, 5, 50, 50), kui::kWindowStyleBorderless);
  EXPECT_EQ(borderless->frame(), Rect(5, 5, 50, 50));
  EXPECT_FALSE(borderless->canBecomeKeyWindow());
}

class PressRecorder : public kui::View {
 public:
  using kui::View::View;
  std::vector<std::string> heard;
  // Handing the press to the window starts a window drag. The view gets neither the drags nor the
  // release that follow, which the journal of one "down" confirms.
  void mouseDown(const kui::Event& event) override {
    heard.push_back("down");
    window()->performWindowDrag(event);
  }
  void mouseDragged(const kui::Event&) override { heard.push_back("dragged"); }
  void mouseUp(const kui::Event&) override { heard.push_back("up"); }
};

TEST(WindowTest, AWindowWithItsOwnTitleBarMovesWithADragItHandsOn) {
  auto w = window(Rect(100, 100, 400, 300));
  // The frame gives up the system's bar and shrinks to the content's rectangle, so nothing on
  // screen moves.
  w->setDrawsOwnTitleBar(true);
  EXPECT_EQ(w->titleBarHeight(), 0);
  EXPECT_EQ(w->frame(), Rect(100, 100, 400, 300));  // the content stays where it was
  EXPECT_EQ(w->styleMask(), kStandard);

  auto bar = std::make_shared<PressRecorder>(Rect(0, 0, 400, 64));
  w->contentView()->addSubview(bar);
  w->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, {50, 20}));
  EXPECT_TRUE(w->isDraggingWindow());
  // Event locations are relative to the window. The pointer went from (50, 20) to (60, 15), a
  // change of (10, -5), and the origin follows from (100, 100) to (110, 95).
  w->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDragged, {60, 15}));
  EXPECT_EQ(w->frame().origin, (Point{110, 95}));  // the pressed point follows the pointer
  // The window has moved since, so this location counts from the new origin: the pointer is at
  // (190, 115) on the screen. Subtracting the pressed point (50, 20) gives (140, 95).
  w->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDragged, {80, 20}));
  EXPECT_EQ(w->frame().origin, (Point{140, 95}));
  w->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, {50, 20}));
  EXPECT_FALSE(w->isDraggingWindow());
  EXPECT_EQ(bar->heard, (std::vector<std::string>{"down"}));

  w->setDrawsOwnTitleBar(false);
  EXPECT_EQ(w->titleBarHeight(), Window::kTitleBarHeight);
  // When the system's bar returns it is added above, and the content keeps the place the drag gave
  // it.
  EXPECT_EQ(w->contentRectForFrameRect(w->frame()), Rect(140, 95, 400, 300));
}

// A frame view that keeps a 30-point band above the content.
class BandFrame : public kui::View {
 public:
  void layout() override {
    kui::View::layout();
    // Layout may run while the view is in no window or before there is content, so both are
    // checked before the content is placed.
    if (window() && window()->contentView()) {
      window()->contentView()->setFrame(Rect(0, 30, bounds().width(), bounds().height() - 30));
    }
  }
};

TEST(WindowTest, AFrameViewHoldsTheContentAndTakesTheTree) {
  auto w = window(Rect(0, 0, 200, 100));
  auto content = w->contentView();
  auto frame = std::make_shared<BandFrame>();
  // Installing the frame view puts the existing content inside it and lays it out at once: the
  // frame view fills 200 by 100 and the content gets the 70 points under the band.
  w->setFrameView(frame);
  EXPECT_EQ(w->rootView(), frame);
  EXPECT_EQ(w->contentView(), content);
  EXPECT_EQ(content->superview(), frame.get());
  EXPECT_EQ(content->window(), w.get());
  EXPECT_EQ(frame->frame(), Rect(0, 0, 200, 100));
  EXPECT_EQ(content->frame(), Rect(0, 30, 200, 70));

  // Sizes and replaced content go through the frame view.
  w->setContentSize({300, 150});
  // The content size now sets the frame view's size, 300 by 150. The content follows only when
  // layout has run, and gets 150 - 30 = 120.
  w->layoutIfNeeded();
  EXPECT_EQ(content->frame(), Rect(0, 30, 300, 120));
  auto replacement = std::make_shared<kui::View>();
  // The new content takes the old one's place under the frame view and is laid out without a
  // separate call. The old content leaves the window.
  w->setContentView(replacement);
  EXPECT_EQ(content->window(), nullptr);
  EXPECT_EQ(replacement->frame(), Rect(0, 30, 300, 120));

  // Without a frame view the content is the root again. It has no superview and fills the whole
  // 300 by 150, band included.
  w->setFrameView(nullptr);
  EXPECT_EQ(w->rootView(), replacement);
  EXPECT_EQ(frame->window(), nullptr);
  EXPECT_EQ(replacement->superview(), nullptr);
  EXPECT_EQ(replacement->frame(), Rect(0, 0, 300, 150));
}

TEST(WindowTest, CentresAndCascadesOnTheVisibleFrame) {
  // The default screen is 1440 x 900 with the top 25 points taken.
  auto first = window(Rect(0, 0, 560, 698));  // 720 high with the title bar
  first->center();
  // Centring uses the visible part of the screen. Across it is (1440 - 560) / 2 = 440, and down it
  // is half of the 155 points left over, 77.5, below the 25 that are taken.
  EXPECT_EQ(first->frame(), Rect(440, 25 + (875 - 720) / 2.0, 560, 720));
  // The zero point asks for the next place without moving the window. Each step is 20 points right
  // and 20 down from the window's top left.
  Point next = first->cascadeTopLeftFromPoint({0, 0});  // stays, names the next place
  EXPECT_EQ(first->frame().origin, (Point{440, 102.5}));
  EXPECT_EQ(next, (Point{460, 122.5}));
  auto second = window(Rect(0, 0, 560, 698));
  Point after = second->cascadeTopLeftFromPoint(next);
  EXPECT_EQ(second->frame().origin, next);
  EXPECT_EQ(after, (Point{480, 142.5}));
  // A window that would leave the visible frame starts over at its top left.
  second->cascadeTopLeftFromPoint({1200, 300});
  // From (1200, 300) the window would reach 1760 across and 1020 down, beyond the screen's 1440 by
  // 900.
  EXPECT_EQ(second->frame().origin, (Point{0, 25}));
}

TEST(WindowTest, OrderAndKeyStatus) {
  Application& app = Application::shared();
  auto a = window(Rect(0, 0, 100, 100));
  auto b = window(Rect(0, 0, 100, 100));
  auto floating = window(Rect(0, 0, 100, 100));
  floating->setLevel(kui::kFloatingWindowLevel);
  WindowJournal journal;
  a->setDelegate(&journal);
  a->makeKeyAndOrderFront();
  floating->orderFront();
  b->makeKeyAndOrderFront();
  // The list runs from front to back. The level outranks the order of the calls, so the floating
  // window stays ahead of b although b was brought forward later.
  EXPECT_EQ(app.orderedWindows(), (std::vector<std::shared_ptr<Window>>{floating, b, a}));
  EXPECT_TRUE(b->isKeyWindow());
  EXPECT_TRUE(b->isMainWindow());
  b->orderOut();  // key and main go to the frontmost window that can take them
  EXPECT_FALSE(b->isVisible());
  EXPECT_TRUE(floating->isKeyWindow());
  EXPECT_TRUE(floating->isMainWindow());
  // The first window became key and lost that status when b took it. It hears nothing when b goes
  // out, because the floating window is frontmost and takes over.
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"became key", "resigned key"}));
  floating->orderOut();
  EXPECT_TRUE(a->isKeyWindow());
  EXPECT_TRUE(a->isMainWindow());
  a->miniaturize();
  EXPECT_TRUE(a->isMiniaturized());
  // This is the last visible window, so with it miniaturized no window is left to be key. Bringing
  // it back restores the status without a separate call.
  EXPECT_EQ(app.keyWindow(), nullptr);
  a->deminiaturize();
  EXPECT_TRUE(a->isKeyWindow());
  a->toggleFullScreen();
  EXPECT_TRUE(a->isFullScreen());
  EXPECT_EQ(journal.lines.back(), "entering full screen");
  a->close();
  // The journal was declared after the window and is destroyed before it, so the window must let
  // go of it here.
  a->setDelegate(nullptr);
}

// Active or not is the desktop's focus, apart from the key window; only a change is posted.
TEST(WindowTest, TheProgramIsActiveUntilTheDesktopSaysOtherwise) {
  Application& app = Application::shared();
  // The application is shared by all tests, so this one depends on finding it active and turns it
  // on again before it ends.
  ASSERT_TRUE(app.isActive());
  std::vector<std::string> posted;
  kui::NotificationCenter& center = kui::NotificationCenter::defaultCenter();
  // Both subscriptions use the list's address as their observer, so the single removal below ends
  // both.
  for (const char* name : {kui::kApplicationDidBecomeActiveNotification, kui::kApplicationDidResignActiveNotification}) {
    center.addObserver(&posted, name, nullptr, [&](const kui::Notification& n) { posted.push_back(n.name); });
  }
  auto w = window(Rect(0, 0, 100, 100));
  w->makeKeyAndOrderFront();
  app.setActive(false);
  // The repeated call changes nothing and must post nothing, which is why only two names are
  // expected from four calls.
  app.setActive(false);
  EXPECT_TRUE(w->isKeyWindow()) << "the background keeps its key window";
  app.setActive(true);
  app.setActive(true);
  EXPECT_EQ(posted, (std::vector<std::string>{"ApplicationDidResignActive", "ApplicationDidBecomeActive"}));
  center.removeObserver(&posted);
  w->close();
}

TEST(WindowTest, PerformCloseAsksTheDelegate) {
  auto w = window(Rect(0, 0, 100, 100));
  WindowJournal journal;
  journal.allowClose = false;
  w->setDelegate(&journal);
  int notified = 0;
  // Naming the window as the object limits the count to this window's own closing.
  kui::NotificationCenter::defaultCenter().addObserver(&notified, kui::kWindowWillCloseNotification, w.get(),
                                                       [&](const kui::Notification&) { ++notified; });
  w->makeKeyAndOrderFront();
  // The delegate is asked and refuses, so the window stays open and the attempt leaves only
  // "should close" in the journal.
  w->performClose();
  EXPECT_TRUE(w->isVisible());
  journal.allowClose = true;
  w->performClose();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(notified, 1);
  // On the second attempt the answer is yes, and "will close" comes before the window gives up key
  // status, so a delegate can still act on a window that is key.
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"became key", "should close", "should close",
                                                     "will close", "resigned key"}));
  kui::NotificationCenter::defaultCenter().removeObserver(&notified);
  w->setDelegate(nullptr);
}

TEST(WindowTest, SheetsAnswerTheirCompletionAndChildrenMoveWithTheParent) {
  auto parent = window(Rect(100, 122, 600, 400));
  parent->makeKeyAndOrderFront();
  auto sheet = window(Rect(0, 0, 300, 100), kui::kWindowStyleTitled);
  std::vector<int64_t> codes;
  parent->beginSheet(sheet, [&](int64_t code) { codes.push_back(code); });
  EXPECT_EQ(parent->attachedSheet(), sheet);
  EXPECT_TRUE(sheet->isSheet());
  EXPECT_TRUE(sheet->isKeyWindow());
  // Across, the sheet is centred at 100 + (600 - 300) / 2 = 250. Down, it starts at the parent's
  // content, 22 points below the frame's top at 100.
  EXPECT_EQ(sheet->frame().origin, (Point{250, 122}));      // centred under the parent's title bar
  // The second sheet is turned away while the first is attached, and the first stays as it was.
  parent->beginSheet(window(Rect(0, 0, 10, 10)), nullptr);  // one at a time
  EXPECT_EQ(parent->attachedSheet(), sheet);
  parent->setFrameOrigin({0, 100});
  // The parent moved left by 100 and kept its height on the screen, so the sheet shifts by the
  // same amount, from 250 to 150.
  EXPECT_EQ(sheet->frame().origin, (Point{150, 122}));
  parent->endSheet(*sheet, kui::kModalResponseOK);
  parent->endSheet(*sheet, kui::kModalResponseOK);  // already ended
  // The completion ran once, with the OK code, which is 1. The second call found the sheet already
  // ended and did nothing.
  EXPECT_EQ(codes, (std::vector<int64_t>{1}));
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_TRUE(parent->isKeyWindow());
  EXPECT_TRUE(parent->childWindows().empty());
  parent->close();
}

// A window whose own title bar, 64 points high, lies at the top of its content area.
class OwnBarWindow : public Window {
 public:
  // The system's bar is turned off at construction, so the frame equals the content's rectangle.
  // The bar that the height below reports lies inside it.
  explicit OwnBarWindow(const Rect& content) : Window(content, kStandard) { setDrawsOwnTitleBar(true); }
  double titleBarHeight() const override { return 64; }
};

TEST(WindowTest, ASheetHangsBelowTheTitleBarTheWindowHas) {
  struct Row {
    std::shared_ptr<Window> parent;
    double sheetTop;
  };
  // Both frames start at y = 100 but the bars differ: 100 + 22 = 122 where the system draws the
  // bar, and 100 + 64 = 164 where the window's own bar covers the top of its content.
  for (const Row& row : {Row{window(Rect(100, 122, 600, 400)), 122},  // the system's bar is above
                         Row{std::make_shared<OwnBarWindow>(Rect(100, 100, 600, 400)), 164}}) {
    ASSERT_EQ(row.parent->frame().minY(), 100);
    row.parent->makeKeyAndOrderFront();
    auto sheet = window(Rect(0, 0, 300, 100), kui::kWindowStyleTitled);
    row.parent->beginSheet(sheet, nullptr);
    EXPECT_EQ(sheet->frame().origin, (Point{250, row.sheetTop}));
    row.parent->endSheet(*sheet, kui::kModalResponseOK);
    // Closing the parent keeps the first row's window out of the shared application during the
    // second row.
    row.parent->close();
  }
}

TEST(WindowTest, ASheetEndsOnceWithItsCode) {
  auto parent = window(Rect(100, 122, 600, 400));
  parent->makeKeyAndOrderFront();
  auto sheet = std::make_shared<kui::Sheet>(Size{300, 120});
  std::vector<int64_t> codes;
  sheet->begin(*parent, [&](int64_t code) { codes.push_back(code); });
  EXPECT_TRUE(sheet->isKeyWindow());
  sheet->end(kui::kModalResponseCancel);
  // The first code wins: the later OK neither replaces the cancel nor runs the completion again.
  sheet->end(kui::kModalResponseOK);  // ended already
  EXPECT_EQ(codes, (std::vector<int64_t>{kui::kModalResponseCancel}));
  parent->close();
}

// A sheet closed as a window (its close button, WindowController::close) ends as a cancel: the
// completion runs once, and the parent is free to show the next sheet.
TEST(WindowTest, ClosingASheetsWindowEndsTheSheetAsACancel) {
  auto parent = window(Rect(100, 122, 600, 400));
  parent->makeKeyAndOrderFront();
  auto sheet = std::make_shared<kui::Sheet>(Size{300, 120});
  WindowJournal journal;
  std::vector<std::string> events;
  // Besides the code, the completion notes whether the parent still has a sheet. It must find
  // none, so that it could begin another sheet from inside the callback.
  sheet->begin(*parent, [&](int64_t code) {
    events.push_back("completion " + std::to_string(code));
    events.push_back(parent->attachedSheet() ? "still attached" : "detached");
  });
  // The journal is attached after the sheet has begun, so the key status gained at the start is
  // not in it.
  sheet->setDelegate(&journal);
  sheet->close();
  // The second close finds the sheet ended and adds nothing. The expected events hold a single
  // completion with code 0, the cancel.
  sheet->close();
  sheet->end(kui::kModalResponseOK);  // ended already
  EXPECT_EQ(events, (std::vector<std::string>{"completion 0", "detached"}));
  // Closing directly does not ask for permission, so no "should close" comes first.
  EXPECT_EQ(journal.lines.front(), "will close");
  EXPECT_FALSE(sheet->isSheet());
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_TRUE(parent->childWindows().empty());
  EXPECT_TRUE(parent->isKeyWindow());

  auto next = std::make_shared<kui::Sheet>(Size{200, 80});
  // The starting value is none of the codes used here, so the last check can pass only if the
  // completion has run.
  int64_t nextCode = 42;
  next->begin(*parent, [&](int64_t code) { nextCode = code; });
  EXPECT_EQ(parent->attachedSheet(), next);
  next->end(kui::kModalResponseOK);
  EXPECT_EQ(nextCode, kui::kModalResponseOK);
  // As the journal is destroyed before the sheet, it is detached here, before the sheet can report
  // to it again.
  sheet->setDelegate(nullptr);
  parent->close();
}

}  // namespace
