// The conversation toolbar and the reply pill headless: the lit button of the conversation's place,
// the dimming while another window is main, the pill's buttons, shortcuts, hints and outline (the
// bundle's drawn pictures, recorded drawing, fixed metrics).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/hotkey_util.h"
#include "app/controls/named_images.h"
#include "app/controls/palette.h"
#include "app/conversation/email_thread_view_reply_pill.h"
#include "app/conversation/thread_toolbar_view.h"
#include "support/temp_dir.h"
#include "tests/app/bridge/core_fixture.h"
#include "ui/kit/bundle.h"
#include "ui/kit/event.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/render.h"
#include "ui/kit/testing/scoped_main_loop.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using kestrun::EmailThreadViewReplyPill;
using kestrun::ThreadToolbarView;

// The bundle and the core set up here are process-wide, so the destructor takes both down again
// and no test inherits them from the one before. Members are built before the constructor body and
// destroyed after the destructor body, so the folder and the main loop exist for as long as the
// core does.
class ChromeTest : public ::testing::Test {
 protected:
  ChromeTest() {
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(kui::BundleInfo{"id", "1", "1", KESTRUN_BUNDLE_RESOURCES}));
    // The core's gesture table says which button a place lights.
    auto core = newTestCore(dir_.path());
    kestrun::Api::setApi(core);
  }
  ~ChromeTest() override {
    kestrun::Api::shutDown();
    kui::Bundle::setMain(nullptr);
  }

  // An item in `state`, made outside any store.
  static kestrun::Item item(libkestrun::ItemState state) {
    libkestrun::internal::Item row;
    row.set_ITEMID("I");
    row.set_STATE(state);
    return kestrun::Item(std::make_shared<KSItem>(nullptr, row));
  }

  // The gestures whose buttons are on, in display order.
  static std::vector<int> lit(const ThreadToolbarView& toolbar) {
    // The result follows the order of buttons() and holds one entry for each lit button, so
    // comparing it with a one-element list also proves that no second button is on; an empty list
    // means that none is.
    std::vector<int> on;
    for (const auto& button : toolbar.buttons())
      if (button->state() == kui::kOnState) on.push_back(static_cast<int>(button->gestureState()));
    return on;
  }

  kui::testing::ScopedMainLoop loop_;
  TempDir dir_;
};

// One toolbar is taken through all the cases in turn, so each step also checks that the previous
// button goes dark: Later after Archive must give {1}, not {1, 2}.
TEST_F(ChromeTest, ToolbarLightsTheConversationsPlace) {
  auto toolbar = kestrun::KTActionBarView::create<ThreadToolbarView>();
  EXPECT_TRUE(toolbar->isHidden()) << "nothing on display yet";
  EXPECT_TRUE(toolbar->needInactiveStyling());

  struct Case {
    libkestrun::ItemState state;
    std::vector<int> lit;
  };
  // Trash and Spam share gesture 3. Deleted comes last and expects nothing lit, so the 3 left by
  // Spam must be cleared, yet the toolbar stays visible because an item is still on display.
  const Case cases[] = {
      {libkestrun::ItemState::Archive, {2}}, {libkestrun::ItemState::Later, {1}},
      {libkestrun::ItemState::Inbox, {4}},   {libkestrun::ItemState::Trash, {3}},
      {libkestrun::ItemState::List, {5}},    {libkestrun::ItemState::Spam, {3}},
      {libkestrun::ItemState::Deleted, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(static_cast<int>(test.state));
    toolbar->updateItem(item(test.state));
    EXPECT_FALSE(toolbar->isHidden());
    EXPECT_EQ(lit(*toolbar), test.lit);
    EXPECT_EQ(toolbar->itemID(), "I");
  }

  // The last case left every button dark, so an archived item is put back before the pictures are
  // compared.
  toolbar->updateItem(item(libkestrun::ItemState::Archive));
  // Lit in colour, the others grey.
  EXPECT_EQ(toolbar->buttonForGesture(kestrun::GestureState::Archive)->image().name, "topbar_check_colored");
  EXPECT_EQ(toolbar->buttonForGesture(kestrun::GestureState::Defer)->image().name, "topbar_clock_gray");
  EXPECT_EQ(toolbar->buttonForGesture(kestrun::GestureState::List)->image().name, "topbar_list_gray");

  toolbar->updateItem(std::nullopt);
  EXPECT_TRUE(toolbar->isHidden());
  EXPECT_FALSE(toolbar->item());
}

// Counts how often the toolbar sends its action. The action is found by name, so the string here
// must match the one given to setAction().
class ToolbarTarget : public kui::Responder {
 public:
  ToolbarTarget() {
    handleAction("threadToolBarPressed", [this](kui::Responder*) { ++clicks; });
  }
  int clicks = 0;
};

// A button pressed to open a picker goes dark again when the picker is cancelled, and only the
// conversation's own place stays lit.
TEST_F(ChromeTest, CancelHighlightLeavesOnlyTheOwnPlaceLit) {
  auto toolbar = kestrun::KTActionBarView::create<ThreadToolbarView>();
  ToolbarTarget target;
  toolbar->setTarget(&target);
  toolbar->setAction("threadToolBarPressed");
  toolbar->updateItem(item(libkestrun::ItemState::Archive));

  // The click moves the light from 2 to 1 at once, although the item itself is still archived.
  toolbar->handleClick(toolbar->buttonForGesture(kestrun::GestureState::Defer));
  EXPECT_EQ(target.clicks, 1);
  EXPECT_EQ(lit(*toolbar), (std::vector<int>{1}));
  // The light returns to the place of the item that the toolbar holds, Archive, which is gesture
  // 2.
  toolbar->cancelHighlight();
  EXPECT_EQ(lit(*toolbar), (std::vector<int>{2}));

  toolbar->updateItem(std::nullopt);
  // With no item there is no place to go back to, and cancelling must not bring the hidden toolbar
  // into view.
  toolbar->cancelHighlight();
  EXPECT_TRUE(toolbar->isHidden()) << "nothing kept, nothing shown";
}

TEST_F(ChromeTest, ToolbarButtonsAre32Square8Apart) {
  auto toolbar = kestrun::KTActionBarView::create<ThreadToolbarView>();
  auto window = std::make_shared<kui::Window>(kui::Size{400, 100});
  window->contentView()->addSubview(toolbar);
  toolbar->setFrame({10, 10, 192, 32});
  // Layout is forced because the test reads the frames straight away, without running the loop.
  toolbar->layoutSubtreeIfNeeded();
  // The frames are relative to the toolbar, so its own origin of (10, 10) does not appear: x runs
  // 0, 40, 80, 120, 160.
  double x = 0;
  for (const auto& button : toolbar->buttons()) {
    EXPECT_EQ(button->frame(), kui::Rect(x, 0, 32, 32)) << static_cast<int>(button->gestureState());
    x += 32 + 8;
  }
  // Five buttons and four gaps make 192, the width set above. This also fixes the number of
  // buttons, which the loop alone would not notice.
  EXPECT_EQ(toolbar->fittingSize(), kui::Size(5 * 32 + 4 * 8, 32));
}

TEST_F(ChromeTest, ToolbarDimsWhileAnotherWindowIsMain) {
  auto window = std::make_shared<kui::Window>(kui::Size{400, 100});
  auto other = std::make_shared<kui::Window>(kui::Size{400, 100});
  auto toolbar = kestrun::KTActionBarView::create<ThreadToolbarView>();
  // The toolbar joins the window before that window becomes main, so the alpha values below come
  // from following later changes.
  window->contentView()->addSubview(toolbar);
  window->makeKeyAndOrderFront();
  window->makeMainWindow();
  EXPECT_EQ(toolbar->alpha(), 1.0);
  other->makeKeyAndOrderFront();
  other->makeMainWindow();
  EXPECT_EQ(toolbar->alpha(), 0.6);
  // Only the main status is handed back here, without makeKeyAndOrderFront(), and that is enough
  // to restore full alpha.
  window->makeMainWindow();
  EXPECT_EQ(toolbar->alpha(), 1.0);
}

// Keeps each call's name and sender in order of arrival, so a single comparison covers which
// method was called, by which button and in what sequence. The senders are only compared as
// pointers.
class RecordingPillDelegate : public kestrun::EmailThreadViewReplyPillDelegate {
 public:
  void replyButtonPressed(kui::Responder* sender) override { heard.push_back({"reply", sender}); }
  void replyAllButtonPressed(kui::Responder* sender) override { heard.push_back({"replyAll", sender}); }
  void forwardButtonPressed(kui::Responder* sender) override { heard.push_back({"forward", sender}); }

  std::vector<std::pair<std::string, kui::Responder*>> heard;
};

TEST_F(ChromeTest, PillReadsReplyReplyAllForwardFromLeftToRight) {
  auto pill = std::make_shared<EmailThreadViewReplyPill>();
  auto window = std::make_shared<kui::Window>(kui::Size{400, 100});
  window->contentView()->addSubview(pill);
  pill->setFrame({50, 50, 128, 32});
  pill->layoutSubtreeIfNeeded();
  EXPECT_EQ(pill->fittingSize(), kui::Size(128, 32));
  // The buttons touch each other: 10 + 3 * 36 + 10 fills the width of 128, and 2 + 28 + 2 the
  // height of 32.
  EXPECT_EQ(pill->replyButton()->frame(), kui::Rect(10, 2, 36, 28));
  EXPECT_EQ(pill->replyAllButton()->frame(), kui::Rect(46, 2, 36, 28));
  EXPECT_EQ(pill->forwardButton()->frame(), kui::Rect(82, 2, 36, 28));
  EXPECT_EQ(pill->replyButton()->image().name, "pill-reply");
  EXPECT_EQ(pill->replyAllButton()->image().name, "pill-replyall");
  EXPECT_EQ(pill->forwardButton()->image().name, "pill-forward");
  for (const char* name : {"pill-reply", "pill-replyall", "pill-forward"})
    EXPECT_TRUE(kestrun::PellavineImage::imageNamed(name)) << name << " drawn into the bundle";

  // Its layer casts the shadow around the rounded outline, two points below.
  ASSERT_TRUE(pill->layer().shadow());
  // An alpha of 0.25 is 63.75 of 255, which rounds to 64 and so appears as 40 in hexadecimal in
  // the recorded colour below.
  EXPECT_EQ(*pill->layer().shadow(), (kui::Shadow{kui::Color::black(0.25), {0, 2}, 6}));
  kui::RecordingDrawContext cast;
  kui::renderLayer(pill->layer(), cast);
  EXPECT_FALSE(cast.operations().empty());
  EXPECT_NE(std::find(cast.operations().begin(), cast.operations().end(),
                      "shadow roundedRect((0, 0, 128, 32) radii 16 16 16 16) #00000040 offset (0, 2) blur 6"),
            cast.operations().end())
      << ::testing::PrintToString(cast.operations());

  // Without a delegate a click does nothing; with one, each button reports itself.
  pill->replyButton()->performClick();
  RecordingPillDelegate delegate;
  pill->setDelegate(&delegate);
  // The clicks run in a different order from the buttons' positions, so the recorded order can
  // only come from the clicks.
  pill->forwardButton()->performClick();
  pill->replyButton()->performClick();
  pill->replyAllButton()->performClick();
  using Heard = std::vector<std::pair<std::string, kui::Responder*>>;
  EXPECT_EQ(delegate.heard, (Heard{{"forward", pill->forwardButton().get()},
                                   {"reply", pill->replyButton().get()},
                                   {"replyAll", pill->replyAllButton().get()}}));
  // The delegate is declared after the pill and so is destroyed before it; clearing it here keeps
  // the pill from pointing at a dead object.
  pill->setDelegate(nullptr);
}

// The keys as the keyboard reports them: with shift held the letter comes upper-case.
TEST_F(ChromeTest, PillShortcutsPressItsButtons) {
  auto pill = std::make_shared<EmailThreadViewReplyPill>();
  auto window = std::make_shared<kui::Window>(kui::Size{400, 100});
  window->contentView()->addSubview(pill);
  pill->setFrame({50, 50, 128, 32});
  RecordingPillDelegate delegate;
  pill->setDelegate(&delegate);
  const uint64_t command = kui::kCommandKeyMask;
  const uint64_t shiftCommand = kui::kCommandKeyMask | kui::kShiftKeyMask;
  // The events go to the window, which has to find the button. The buttons hold lower-case letters
  // with a modifier mask, so "F" with shift must still match "f", and only the mask separates
  // reply from reply all.
  window->sendEvent(kui::Event::key(kui::EventType::kKeyDown, 3, "F", shiftCommand));
  window->sendEvent(kui::Event::key(kui::EventType::kKeyDown, 15, "r", command));
  window->sendEvent(kui::Event::key(kui::EventType::kKeyDown, 15, "R", shiftCommand));
  window->sendEvent(kui::Event::key(kui::EventType::kKeyDown, 3, "f", command));  // no button's
  using Heard = std::vector<std::pair<std::string, kui::Responder*>>;
  EXPECT_EQ(delegate.heard, (Heard{{"forward", pill->forwardButton().get()},
                                   {"reply", pill->replyButton().get()},
                                   {"replyAll", pill->replyAllButton().get()}}));
  pill->setDelegate(nullptr);
}

TEST_F(ChromeTest, PillShortcutsShowWhileHotkeysAreShown) {
  auto pill = std::make_shared<EmailThreadViewReplyPill>(kui::Rect(0, 0, 128, 32));
  pill->layoutSubtreeIfNeeded();
  struct Case {
    kestrun::KTDiscoverableButton* button;
    const char* key;
    uint64_t mask;
  };
  // Reply and reply all share the letter "r" and differ in the mask alone, which is why the mask
  // serves as the trace label below.
  const Case cases[] = {
      {pill->replyButton().get(), "r", kui::kCommandKeyMask},
      {pill->replyAllButton().get(), "r", kui::kCommandKeyMask | kui::kShiftKeyMask},
      {pill->forwardButton().get(), "f", kui::kCommandKeyMask | kui::kShiftKeyMask},
  };
  // The pill is in no window here; the notification alone must bring up its hints.
  kui::NotificationCenter::defaultCenter().post(kestrun::KTShowHotkeyNotification);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.mask);
    EXPECT_EQ(test.button->keyEquivalent(), test.key);
    EXPECT_EQ(test.button->keyEquivalentModifierMask(), test.mask);
    EXPECT_FALSE(test.button->keyEquivalentHasBorder());
    ASSERT_TRUE(test.button->hintLayer());
    EXPECT_EQ(test.button->hintLayer()->opacity(), 1);
    // A fresh context for each button keeps one button's hint from passing for another's.
    kui::RecordingDrawContext context;
    test.button->drawLayer(*test.button->hintLayer(), context);
    const std::string hint = kestrun::KTHotkeyUtil::hotkeyForKey(test.key, test.mask);
    bool shown = false;
    // Text and font must match in the same operation. The closing quote after the hint makes the
    // whole text count, so a longer text that merely begins with the hint does not pass.
    for (const std::string& operation : context.operations())
      shown |= operation.rfind("text \"" + hint + "\"", 0) == 0 &&
               operation.find("Helvetica Neue 13 w5") != std::string::npos;
    EXPECT_TRUE(shown) << ::testing::PrintToString(context.operations());
  }
  kui::NotificationCenter::defaultCenter().post(kestrun::KTHideHotkeyNotification);
  // Hiding keeps the hint layers and only takes their opacity to 0, so they can still be read
  // here.
  for (const Case& test : cases) EXPECT_EQ(test.button->hintLayer()->opacity(), 0);
}

TEST_F(ChromeTest, PillDrawsItsWhiteOutline) {
  auto pill = std::make_shared<EmailThreadViewReplyPill>(kui::Rect(0, 0, 128, 32));
  kui::RecordingDrawContext context;
  // Calling drawRect() directly leaves out the layer's shadow, so the complete list of operations
  // can be compared.
  pill->drawRect(context, pill->bounds());
  // Radius 16 on a rect 31 high: the ends are half circles.
  const std::string outline = "roundedRect((0.5, 0.5, 127, 31) radii 15.5 15.5 15.5 15.5)";
  // The fill comes first so that the line is drawn over it. The half-point inset puts the
  // one-point line exactly inside the bounds: its right side is centred on 127.5 and covers 127 to
  // 128.
  EXPECT_EQ(context.operations(),
            (std::vector<std::string>{"fill " + outline + " #FFFFFFFF",
                                      "stroke " + outline + " " +
                                          kestrun::PellavineColor::kestrunMediumLightGrayColor().hex() +
                                          " width 1"}));
}

}  // namespace
}  // namespace kestrun_test
