// Layer animations on the virtual clock: timing curves, springs, replacement and removal, and the
// transactions that animate property changes or keep them from animating.
#include "ui/kit/animator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/kit/layer.h"
#include "ui/kit/testing/log_capture.h"
#include "ui/kit/testing/scoped_main_loop.h"
#include "ui/kit/transaction.h"
#include "ui/kit/view.h"

namespace {

using namespace std::chrono_literals;
using kui::Animation;
using kui::Layer;
using kui::Point;
using kui::Rect;
using kui::Spring;
using kui::TimingFunction;
using kui::Transaction;
using kui::testing::ScopedMainLoop;

double shownX(const Layer& layer) { return layer.presentation().position.x; }

TEST(AnimatorTest, TimingCurvesGiveTheirValuesAtSetTimes) {
  // Values of the platform's named curves, worked out apart from the code by bisection.
  const struct {
    TimingFunction timing;
    double at;
    double value;
  } cases[] = {
      {TimingFunction::linear(), 0.25, 0.25},
      {TimingFunction::easeIn(), 0.5, 0.31535681257253945},
      {TimingFunction::easeOut(), 0.5, 0.6846431874274606},
      {TimingFunction::easeInEaseOut(), 0.5, 0.5},
      {TimingFunction::easeInEaseOut(), 0.25, 0.1291619310473198},
      {TimingFunction::defaultTiming(), 0.5, 0.802403387584857},
      {TimingFunction::easeIn(), 0, 0},
      {TimingFunction::easeIn(), 1, 1},
      {TimingFunction::easeIn(), 1.5, 1},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.timing.valueAt(c.at), c.value, 1e-9) << c.at;

  ScopedMainLoop loop;
  auto layer = Layer::create();
  layer->setFrame({0, 0, 100, 50});
  layer->addAnimation(Animation::basic("position.x", 0.0, 400.0, 1.0, TimingFunction::linear()), "slide");
  layer->addAnimation(Animation::basic("opacity", 1.0, 0.0, 0.5, TimingFunction::easeIn()), "fade");
  EXPECT_EQ(shownX(*layer), 0);
  loop->advance(250ms);
  EXPECT_EQ(shownX(*layer), 100);
  EXPECT_NEAR(layer->presentation().opacity, 1 - 0.31535681257253945, 1e-9);
  loop->advance(250ms);
  EXPECT_EQ(shownX(*layer), 200);
  EXPECT_EQ(layer->presentation().opacity, 1);  // the fade has ended: the model value shows
  EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"slide"});
  loop->advance(500ms);
  EXPECT_EQ(shownX(*layer), 50);  // the model position: the animation only showed the slide
  EXPECT_TRUE(layer->animationKeys().empty());
}

TEST(AnimatorTest, ASpringSettlesWithinItsComputedTime) {
  Spring spring{1, 325, 22, 0};
  // Damping ratio 22 / (2 * sqrt(325)) = 0.61: it overshoots. The envelope 1.2622 * e^(-11 t) falls
  // to 0.001 at ln(1262.2) / 11 = 0.64915 s.
  double settle = spring.settlingDuration();
  EXPECT_NEAR(settle, 0.6491461702931727, 1e-9);
  bool overshoots = false;
  double latePeak = 0;
  for (double t = 0; t < settle + 1; t += 0.001) {
    double x = spring.remaining(t);
    if (x < 0) overshoots = true;
    if (t >= settle) {
      EXPECT_LE(std::fabs(x), Spring::kSettleTolerance) << t;
    }
    if (t > settle - 0.25 && t < settle) latePeak = std::max(latePeak, std::fabs(x));
  }
  EXPECT_TRUE(overshoots);
  EXPECT_GT(latePeak, Spring::kSettleTolerance / 2);  // the bound is close: not settled long before

  ScopedMainLoop loop;
  auto layer = Layer::create();
  layer->setFrame({0, 0, 336, 96});  // position.x 168, as a row's content at rest
  std::vector<bool> finished;
  Animation bounce = Animation::springing("position.x", 300.0, 168.0, spring);
  bounce.completion = [&](bool f) { finished.push_back(f); };
  layer->addAnimation(bounce, "position.x");
  ASSERT_TRUE(layer->animation("position.x")->isSpring());
  loop->advance(kui::seconds(settle) - 1us);
  EXPECT_TRUE(finished.empty());
  EXPECT_NEAR(shownX(*layer), 168, 132 * Spring::kSettleTolerance);
  loop->advance(1us);
  EXPECT_EQ(finished, std::vector<bool>{true});
  EXPECT_EQ(shownX(*layer), 168);
}

TEST(AnimatorTest, EverySpringFollowsItsEquationAndSettlesWithinItsTime) {
  // Under-, critically and overdamped, pushed towards the target, away from it, or at rest.
  const Spring springs[] = {
      {1, 325, 22, 0},   {1, 325, 22, 8},  {2, 100, 5, -3},                        // ratio below 1
      {1, 100, 20, 0},   {1, 100, 20, 25}, {1, 100, 20, -15}, {4, 25, 20, 6},       // ratio 1
      {1, 100, 60, 0},   {1, 100, 60, 40}, {1, 100, 60, -10}, {0.5, 50, 30, 2},     // ratio above 1
  };
  constexpr double h = 1e-4;
  for (const Spring& spring : springs) {
    SCOPED_TRACE(::testing::Message() << "mass " << spring.mass << ", stiffness " << spring.stiffness
                                      << ", damping " << spring.damping << ", velocity " << spring.initialVelocity);
    auto x = [&](double t) { return spring.remaining(t); };
    EXPECT_NEAR(x(0), 1, 1e-12);
    // The velocity towards the target is the initial velocity: x falls at that rate.
    EXPECT_NEAR((x(h) - x(-h)) / (2 * h), -spring.initialVelocity, 1e-3 * (1 + std::fabs(spring.initialVelocity)));
    double settle = spring.settlingDuration();
    ASSERT_GT(settle, 0);
    for (double t = 0.01; t < settle; t += settle / 37) {
      double velocity = (x(t + h) - x(t - h)) / (2 * h);
      double acceleration = (x(t + h) - 2 * x(t) + x(t - h)) / (h * h);
      double force = spring.mass * acceleration + spring.damping * velocity + spring.stiffness * x(t);
      EXPECT_NEAR(force, 0, 1e-3 * spring.stiffness) << "at " << t;
    }
    for (double t = settle; t < 3 * settle; t += settle / 101) {
      EXPECT_LE(std::fabs(x(t)), Spring::kSettleTolerance) << "at " << t;
    }
  }
}

TEST(AnimatorTest, ReplacingOrRemovingEndsAnAnimationUnfinishedOnce) {
  ScopedMainLoop loop;
  auto layer = Layer::create();
  std::vector<std::string> ended;
  auto animation = [&](const std::string& name, double to) {
    Animation a = Animation::basic("position.x", std::nullopt, to, 0.27, TimingFunction::linear());
    a.completion = [&ended, name](bool finished) { ended.push_back(name + (finished ? " finished" : " stopped")); };
    return a;
  };
  layer->addAnimation(animation("swipe", 336), "position.x");
  loop->advance(100ms);
  double midway = shownX(*layer);
  EXPECT_NEAR(midway, 336 * 0.1 / 0.27, 1e-9);
  // The new animation starts where the old one is on screen; the old one's completion runs next.
  layer->addAnimation(animation("back", 0), "position.x");
  EXPECT_TRUE(ended.empty());
  loop->drain();
  EXPECT_EQ(ended, std::vector<std::string>{"swipe stopped"});
  EXPECT_EQ(shownX(*layer), midway);
  loop->advance(270ms);
  EXPECT_EQ(ended, (std::vector<std::string>{"swipe stopped", "back finished"}));

  layer->addAnimation(animation("one", 10), "a");
  layer->addAnimation(animation("two", 20), "b");
  layer->removeAllAnimations();
  loop->advance(1s);
  EXPECT_EQ(ended, (std::vector<std::string>{"swipe stopped", "back finished", "one stopped", "two stopped"}));

  // A layer that goes with running animations ends none of them.
  auto gone = Layer::create();
  gone->addAnimation(animation("never", 5), "x");
  gone.reset();
  loop->advance(1s);
  EXPECT_EQ(ended.size(), 4u);
}

TEST(AnimatorTest, ACompletionMayReleaseItsLayer) {
  ScopedMainLoop loop;
  auto layer = Layer::create();
  layer->setFrame({0, 0, 20, 20});
  Animation slide = Animation::basic("position", std::nullopt, Point{100, 10}, 1);
  slide.completion = [&layer](bool) { layer.reset(); };
  layer->addAnimation(slide, "position");
  {
    // The implicit animation replaces the slide inside the frame setter, which goes on to the
    // bounds and position after it.
    Transaction transaction;
    transaction.setAnimationDuration(0.5);
    layer->setFrame({0, 0, 40, 40});
  }
  ASSERT_TRUE(layer);
  loop->drain();
  EXPECT_FALSE(layer);
  loop->advance(1s);
}

TEST(AnimatorTest, TransactionsAnimateChangesOrApplyThemAtOnce) {
  ScopedMainLoop loop;
  auto layer = Layer::create();
  layer->setFrame({0, 0, 20, 20});
  // Outside a transaction a change applies at once.
  layer->setPosition({100, 10});
  EXPECT_EQ(layer->presentation().position, (Point{100, 10}));

  int completions = 0;
  {
    Transaction transaction;
    transaction.setAnimationDuration(0.29);
    transaction.setTimingFunction(TimingFunction::linear());
    transaction.setCompletion([&] { ++completions; });
    layer->setPosition({-30, 10});
    {
      Transaction quiet;
      quiet.setDisableActions(true);
      layer->setOpacity(0.5);  // no animation
    }
    EXPECT_EQ(layer->position(), (Point{-30, 10}));  // the model value at once
  }
  EXPECT_EQ(layer->presentation().opacity, 0.5);
  EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"position"});
  loop->advance(145ms);
  EXPECT_NEAR(layer->presentation().position.x, 35, 1e-9);
  EXPECT_EQ(completions, 0);
  loop->advance(145ms);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(layer->presentation().position, (Point{-30, 10}));

  // A view's frame animates through its layer; a transaction with nothing to animate completes at once.
  auto view = std::make_shared<kui::View>(Rect{0, 0, 336, 96});
  {
    Transaction transaction;
    transaction.setAnimationDuration(1);
    transaction.setTimingFunction(TimingFunction::linear());
    view->setFrameOrigin({0, 192});
  }
  loop->advance(500ms);
  EXPECT_EQ(view->frame(), Rect(0, 192, 336, 96));
  EXPECT_EQ(view->layer().presentation().frame(), Rect(0, 96, 336, 96));
  {
    Transaction empty;
    empty.setCompletion([&] { ++completions; });
  }
  EXPECT_EQ(completions, 2);
}

TEST(AnimatorTest, ATransactionCompletesWhenALayerItAnimatesGoes) {
  // A row slides away and is released while it moves; whoever waits for the transaction still hears.
  ScopedMainLoop loop;
  int completions = 0;
  {
    auto row = std::make_shared<kui::View>(Rect{0, 0, 336, 96});
    auto other = std::make_shared<kui::View>(Rect{0, 96, 336, 96});
    Transaction transaction;
    transaction.setAnimationDuration(0.3);
    transaction.setCompletion([&] { ++completions; });
    row->setFrameOrigin({0, 192});
    other->setFrameOrigin({0, 288});
    loop->advance(100ms);
  }
  EXPECT_EQ(completions, 0);  // not inside the layers' destructors
  loop->drain();
  EXPECT_EQ(completions, 1);
  loop->advance(1s);
  EXPECT_EQ(completions, 1);
}

TEST(AnimatorTest, AnimationsThatCannotRunAreRefusedOrEndAtOnce) {
  ScopedMainLoop loop;
  kui::testing::LogCapture log;
  auto layer = Layer::create();
  std::vector<bool> ended;
  auto record = [&](Animation a) {
    a.completion = [&](bool finished) { ended.push_back(finished); };
    return a;
  };
  layer->addAnimation(record(Animation::springing("position.x", 0.0, 1.0, Spring{1, 325, 0, 0})), "undamped");
  layer->addAnimation(record(Animation::basic("shadowRadius", 0.0, 1.0, 1)), "unknown");
  layer->addAnimation(record(Animation::basic("position", 0.0, 1.0, 1)), "wrong kind");
  loop->drain();
  EXPECT_EQ(ended, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(log.messages(kui::LogLevel::kError).size(), 3u);
  EXPECT_TRUE(layer->animationKeys().empty());

  // Without a main run loop there is no time to run in: the animation ends at once, finished.
  kui::RunLoop::setMain(nullptr);
  layer->addAnimation(record(Animation::basic("opacity", 1.0, 0.0, 1)), "fade");
  EXPECT_EQ(ended.back(), true);
}

}  // namespace
