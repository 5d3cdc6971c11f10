// The base views: the background of KSView, its controller in the responder chain, and the
// window-main hooks of InactiveStyleableView.
#include "app/controls/ks_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/controls/inactive_styleable_view.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/view_controller.h"
#include "ui/kit/window.h"
#include "recorded_drawing.h"

namespace kestrun {
namespace {

using kui::Rect;

TEST(KSViewTest, FillsExactlyTheDirtyRectOnlyWithAColour) {
  auto view = std::make_shared<KSView>(Rect(0, 0, 100, 50));
  EXPECT_FALSE(view->isFlipped());
  // Without a background colour nothing is drawn, whatever area is asked for.
  EXPECT_TRUE(drawn(*view, Rect(10, 5, 30, 20)).empty());

  view->setBackgroundColor(kui::Color::rgb255(255, 0, 0));
  kui::RecordingDrawContext context;
  view->drawRect(context, Rect(10, 5, 30, 20));
  EXPECT_EQ(context.operations(), (std::vector<std::string>{"fill rect(10, 5, 30, 20) #FF0000FF"}));
  // The colour is set for strokes as well as fills, though the view strokes nothing itself.
  EXPECT_EQ(context.strokeColor(), kui::Color::rgb255(255, 0, 0));

  view->setBackgroundColor(std::nullopt);
  EXPECT_TRUE(drawn(*view, Rect(0, 0, 100, 50)).empty());
  view->setFlipped(true);
  EXPECT_TRUE(view->isFlipped());
}

// The controller sits between the view and whatever followed it: view, controller, after. Each
// change of controller has to hand the tail of that chain on, or events would stop at the view or
// its controller.
TEST(KSViewTest, ReplacingTheControllerKeepsTheChain) {
  auto view = std::make_shared<KSView>();
  kui::Responder after;
  view->setNextResponder(&after);
  auto first = std::make_shared<kui::ViewController>();
  auto second = std::make_shared<kui::ViewController>();

  view->setViewController(first);
  EXPECT_EQ(view->nextResponder(), first.get());
  EXPECT_EQ(first->nextResponder(), &after);

  view->setViewController(second);
  EXPECT_EQ(view->viewController(), second);
  EXPECT_EQ(view->nextResponder(), second.get());
  EXPECT_EQ(second->nextResponder(), &after);
  // The replaced controller lets go of its next responder, so it no longer leads into a chain it
  // has left.
  EXPECT_EQ(first->nextResponder(), nullptr);

  // A later next responder lands behind the controller.
  kui::Responder later;
  view->setNextResponder(&later);
  EXPECT_EQ(view->nextResponder(), second.get());
  EXPECT_EQ(second->nextResponder(), &later);

  // Removing the controller gives its next responder back to the view. That is the one set last,
  // not the one the view started with.
  view->setViewController(nullptr);
  EXPECT_EQ(view->nextResponder(), &later);
  EXPECT_EQ(second->nextResponder(), nullptr);
}

// Logs the two window hooks in the order they are called. The need for styling is set in the
// constructor, so it is known before the view enters a window.
class Styled : public InactiveStyleableView {
 public:
  explicit Styled(bool need) { setNeedInactiveStyling(need); }
  std::vector<std::string> heard;

 protected:
  void parentWindowDidBecomeMain() override { heard.push_back("main"); }
  void parentWindowDidResignMain() override { heard.push_back("resigned"); }
};

// Posts the notification by hand, so no window has to become main for real. The window goes along
// as the notification's object, which is what tells one window's news from another's.
void postMain(kui::Window& window, bool became) {
  kui::NotificationCenter::defaultCenter().post(
      became ? kui::kWindowDidBecomeMainNotification : kui::kWindowDidResignMainNotification, &window);
}

TEST(InactiveStyleableViewTest, HearsItsOwnWindowOnlyWhileInIt) {
  auto window = std::make_shared<kui::Window>(kui::Size{200, 100});
  auto other = std::make_shared<kui::Window>(kui::Size{200, 100});
  auto styled = std::make_shared<Styled>(true);
  auto plain = std::make_shared<Styled>(false);
  window->contentView()->addSubview(styled);
  window->contentView()->addSubview(plain);

  postMain(*window, true);
  // The other window's notification must leave no entry, so the log below goes straight from
  // "main" to "resigned".
  postMain(*other, true);
  postMain(*window, false);
  EXPECT_EQ(styled->heard, (std::vector<std::string>{"main", "resigned"}));
  EXPECT_TRUE(plain->heard.empty());

  // Carried into another window, it follows that one only.
  other->contentView()->addSubview(styled);
  // The view moved without being removed first. Had it kept observing the old window, this post
  // would add a "main"; the only new entry is the "resigned" from the other window.
  postMain(*window, true);
  postMain(*other, false);
  EXPECT_EQ(styled->heard, (std::vector<std::string>{"main", "resigned", "resigned"}));

  styled->removeFromSuperview();
  postMain(*other, true);
  // The count stays at 3, so leaving the window ended the observing.
  EXPECT_EQ(styled->heard.size(), 3u);
}

TEST(InactiveStyleableViewTest, EnteringAgainObservesOnce) {
  auto window = std::make_shared<kui::Window>(kui::Size{200, 100});
  auto styled = std::make_shared<Styled>(true);
  window->contentView()->addSubview(styled);
  styled->removeFromSuperview();
  window->contentView()->addSubview(styled);
  // An observer left over from the first stay would log this single post twice.
  postMain(*window, true);
  EXPECT_EQ(styled->heard, (std::vector<std::string>{"main"}));
}

}  // namespace
}  // namespace kestrun
