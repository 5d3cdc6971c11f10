/*
 * Plays scripted mouse and scroll gestures, with hand-picked timestamps, through an
 * InboxGestureProcessor and checks what it tells its delegate and which gesture type it settles
 * on. A table of steps goes through play(), which turns each step into an event or a changed
 * constant; the recording delegate turns the answers into text lines and a list of distances, and
 * the tests compare both with the expected ones. No clock is involved, since every duration comes
 * from the event timestamps. The animation constants are shared by the whole process, so they are
 * reset around each test and before each timed case.
 */
#include "app/inbox/inbox_gesture_processor.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/inbox/anim_consts.h"

namespace kestrun {
namespace {

// 1.1 through single precision: the divisor of a movement from rest with the default damping. A
// movement of n * kC0 points from rest moves the row by exactly n points.
constexpr double kC0 = 1.10000002384185791015625;

// Each message as a line; the distances apart, to be compared with a tolerance.
class RecordingDelegate : public InboxGestureProcessorDelegate {
 public:
  void gestureDidStartWithEvent(const kui::Event& event) override { add("start", event); }
  // Each call adds one entry here and one "change" line to calls, so the n-th distance belongs to
  // the n-th "change" line.
  void gestureDidChangeDistance(double distance, const kui::Event& event) override {
    distances.push_back(distance);
    add("change", event);
  }
  void gestureDidEndWithType(GestureType type, const kui::Event& event) override {
    // The type is written as its number, which is why expected lines read "type 3" and not an
    // enumerator's name.
    add("type " + std::to_string(static_cast<int32_t>(type)), event);
  }
  void gestureDidEndWithClickEvent(const kui::Event& event) override { add("click", event); }

  std::vector<std::string> calls;
  std::vector<double> distances;

 private:
  void add(const std::string& what, const kui::Event& event) {
    // A stream's default format drops trailing zeros, so 0.49 prints as "0.49" and 0 as "0";
    // std::to_string would give "0.490000" and no expected line would match.
    std::ostringstream line;
    line << what << " @" << event.timestamp;
    calls.push_back(line.str());
  }
};

// One step of a gesture: an event at time t, or a constant changed between two events.
struct Step {
  // Decides which of the fields below play() reads; the rest keep their defaults.
  enum Kind { kDown, kBeginWith, kDrag, kUp, kScrollBegin, kScroll, kScrollEnd, kSetInteger } kind;
  // In seconds, and unused by kSetInteger, which takes effect at its place in the list.
  double t = 0;
  // Mouse: the window x; scroll: the horizontal delta; kSetInteger: the value.
  double value = 0;
  // Only the scroll steps pass this on to their event.
  bool inverted = false;
  // Read only by kSetInteger. The pointer is kept, not the text, so it must outlive the step.
  const char* key = nullptr;
  // kBeginWith: the type of the gesture's first event.
  kui::EventType type = kui::EventType::kLeftMouseDown;
};

// These helpers fill Step by position, so its fields must keep their order: swapping t and value
// would still compile and exchange times with positions.
Step down(double t, double x) { return {Step::kDown, t, x}; }
Step beginWith(kui::EventType type, double t, double x) {
  return {Step::kBeginWith, t, x, false, nullptr, type};
}
Step drag(double t, double x) { return {Step::kDrag, t, x}; }
Step up(double t, double x) { return {Step::kUp, t, x}; }
Step scrollBegin(double t, bool inverted = false) { return {Step::kScrollBegin, t, 0, inverted}; }
Step scroll(double t, double dx, bool inverted = false) { return {Step::kScroll, t, dx, inverted}; }
Step scrollEnd(double t, double dx, bool inverted = false) { return {Step::kScrollEnd, t, dx, inverted}; }
// The value travels as a double and is cast back in play(), which is exact for whole numbers up to
// 2^53.
Step setInteger(const char* key, int64_t value) {
  return {Step::kSetInteger, 0, static_cast<double>(value), false, key};
}

// Each case returns, so one step causes exactly one call. The height stays at 10 and the vertical
// scroll delta at 0, leaving horizontal movement as the only variable.
void play(InboxGestureProcessor& processor, const Step& step) {
  const kui::Point at{step.value, 10};
  switch (step.kind) {
    case Step::kDown:
      return processor.dragBeganWithEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, at, step.t));
    case Step::kBeginWith:
      return processor.dragBeganWithEvent(kui::Event::mouse(step.type, at, step.t));
    case Step::kDrag:
      return processor.dragChangedWithEvent(kui::Event::mouse(kui::EventType::kLeftMouseDragged, at, step.t));
    case Step::kUp:
      return processor.dragEndedWithEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, at, step.t));
    case Step::kScrollBegin:
      return processor.scrollBeganWithEvent(kui::Event::scroll({}, 0, 0, kui::EventPhase::kBegan, step.t,
                                                               kui::EventPhase::kNone, step.inverted));
    case Step::kScroll:
      return processor.scrollChangedWithEvent(kui::Event::scroll(
          {}, step.value, 0, kui::EventPhase::kChanged, step.t, kui::EventPhase::kNone, step.inverted));
    case Step::kScrollEnd:
      return processor.scrollEndedWithEvent(kui::Event::scroll(
          {}, step.value, 0, kui::EventPhase::kEnded, step.t, kui::EventPhase::kNone, step.inverted));
    case Step::kSetInteger:
      // Changes the shared constants and not the processor, so a gesture already under way meets
      // the new value at its next event.
      return AnimConsts::setInteger(static_cast<int64_t>(step.value), step.key);
  }
}

// Resetting on both sides keeps a changed constant from leaking in from an earlier test or out to
// a later one.
class InboxGestureProcessorTest : public ::testing::Test {
 protected:
  InboxGestureProcessorTest() { AnimConsts::inst().reset(); }
  ~InboxGestureProcessorTest() override { AnimConsts::inst().reset(); }
};

TEST_F(InboxGestureProcessorTest, TimedGestures) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> calls;
    // One entry for each expected "change" line. A mouse release adds none, and its x is often 0
    // to show that the release position does not move the row; the end of a scroll does add one.
    std::vector<double> distances;
  };
  // Movement is first capped by speed, by default 2000 points a second: 100 points in 0.01 seconds
  // count as 20, and 20 / 1.1 gives 18.18. That is why the +200 cases drag at 0.12 seconds: they
  // need 220 points, and 0.1 seconds would allow only 200. Scroll deltas are also scaled by 0.9,
  // so 10 becomes 9 and then 8.18. With the cap lowered to 50, the second drag of 10 in 0.1
  // seconds counts as 5, and slightly stronger damping away from rest takes 9.09 to 13.63.
  const Case cases[] = {
      {"press and release within half a second is a click",
       {down(0, 100), up(0.49, 100)},
       {"start @0", "click @0.49"},
       {}},
      {"the same press held half a second is a swipe of type 0",
       {down(0, 100), up(0.5, 100)},
       {"start @0", "type 0 @0.5"},
       {}},
      {"a gesture begun by a left drag may be a click",
       {beginWith(kui::EventType::kLeftMouseDragged, 0, 100), up(0.1, 100)},
       {"start @0", "click @0.1"},
       {}},
      {"a gesture begun by a right press is never a click",
       {beginWith(kui::EventType::kRightMouseDown, 0, 100), up(0.1, 100)},
       {"start @0", "type 0 @0.1"},
       {}},
      {"one outward drag of 21 points moves 19.1 and is still a click",
       {down(0, 100), drag(0.1, 121), up(0.2, 121)},
       {"start @0", "change @0.1", "click @0.2"},
       {19.09090867712479}},
      {"a displacement of 20 released early is a swipe of type 0",
       {down(0, 0), drag(0.1, 20 * kC0), up(0.2, 20 * kC0)},
       {"start @0", "change @0.1", "type 0 @0.2"},
       {20}},
      {"-149.9 is a short swipe to the left even after a long time",
       {down(0, 300), drag(0.1, 300 - 164.89), up(0.3, 0)},
       {"start @0", "change @0.1", "type 1 @0.3"},
       {-149.89999675100506}},
      {"-150 after 0.2 seconds is a long swipe to the left",
       {down(0, 300), drag(0.1, 300 - 150 * kC0), up(0.2, 0)},
       {"start @0", "change @0.1", "type 2 @0.2"},
       {-150}},
      {"+200 within 0.15 seconds is a short swipe to the right",
       {down(0, 100), drag(0.12, 100 + 200 * kC0), up(0.15, 0)},
       {"start @0", "change @0.12", "type 3 @0.15"},
       {200}},
      {"+200 held 0.2 seconds is a long swipe to the right",
       {down(0, 100), drag(0.12, 100 + 200 * kC0), up(0.2, 0)},
       {"start @0", "change @0.12", "type 4 @0.2"},
       {200}},
      {"100 points in 0.01 seconds count as 20 before damping",
       {down(0, 0), drag(0.01, 100), up(0.02, 100)},
       {"start @0", "change @0.01", "click @0.02"},
       {18.181817787737895}},
      {"100 points to the left in 0.01 seconds count as -20 before damping",
       {down(0, 100), drag(0.01, 0), up(0.02, 0)},
       {"start @0", "change @0.01", "click @0.02"},
       {-18.181817787737895}},
      {"a movement at the same instant counts as nothing",
       {down(0, 0), drag(0, 50), drag(0.1, 60), up(0.2, 60)},
       {"start @0", "change @0", "change @0.1", "click @0.2"},
       {0, 9.090908893868948}},
      {"a movement back at the same instant counts as nothing too",
       {down(0, 0), drag(0.1, 20 * kC0), drag(0.1, 20 * kC0 - 10), up(0.2, 0)},
       {"start @0", "change @0.1", "change @0.1", "type 0 @0.2"},
       {20, 20}},
      {"back towards rest by 10 points changes D by -15, by 3.3 points by -4",
       {down(0, 100), drag(0.2, 100 + 200 * kC0), drag(0.3, 90 + 200 * kC0), drag(0.4, 80 + 200 * kC0),
        drag(0.5, 76.7 + 200 * kC0), up(1, 0)},
       {"start @0", "change @0.2", "change @0.3", "change @0.4", "change @0.5", "type 4 @1"},
       {200, 185, 170, 166}},
      {"crossing rest undamped, then damped again",
       {down(0, 0), drag(0.1, 20 * kC0), drag(0.2, 20 * kC0 - 10), drag(0.3, 20 * kC0 - 20),
        drag(0.4, 20 * kC0 - 30)},
       {"start @0", "change @0.1", "change @0.2", "change @0.3", "change @0.4"},
       {20, 5, -10, -19.06692354786732}},
      {"a first scroll event is damped, the row following the fingers",
       {scrollBegin(0), scroll(0.1, 10), scrollEnd(0.2, 0)},
       {"start @0", "change @0.1", "change @0.2", "type 0 @0.2"},
       {-8.181817787737895, -8.181817787737895}},
      {"the inverted flag flips the sign",
       {scrollBegin(0, true), scroll(0.1, 10, true), scrollEnd(0.2, 0, true)},
       {"start @0", "change @0.1", "change @0.2", "type 0 @0.2"},
       {8.181817787737895, 8.181817787737895}},
      {"the ended phase's movement counts before the commit",
       {scrollBegin(0, true), scrollEnd(0.3, 200 * kC0 / 0.89999997615814209, true)},
       {"start @0", "change @0.3", "type 4 @0.3"},
       {200}},
      {"a velocity cap changed between two events applies to the second",
       {down(0, 0), drag(0.1, 10), setInteger(AnimConsts::kMaxScrollVelocity, 50), drag(0.2, 20),
        up(0.3, 20)},
       {"start @0", "change @0.1", "change @0.2", "click @0.3"},
       {9.090908893868948, 13.62690799845909}},
      {"a short distance changed before the release applies to the commit",
       {down(0, 0), drag(0.1, 20 * kC0), setInteger(AnimConsts::kShortSwipeDist, 20), up(0.6, 0)},
       {"start @0", "change @0.1", "type 3 @0.6"},
       {20}},
      {"events before a gesture begins are ignored",
       {drag(0.1, 50), up(0.2, 50), scroll(0.3, 10), scrollEnd(0.4, 10)},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture resets once for the whole table, so without this a case that sets a constant
    // would change the cases after it.
    AnimConsts::inst().reset();
    RecordingDelegate delegate;
    InboxGestureProcessor processor;
    // The processor is given a plain pointer; the delegate is declared first and therefore
    // destroyed last.
    processor.setDelegate(&delegate);
    for (const Step& step : c.steps) play(processor, step);
    EXPECT_EQ(delegate.calls, c.calls);
    // Stops the test on a mismatch, because the loop below indexes both vectors with the same i.
    ASSERT_EQ(delegate.distances.size(), c.distances.size());
    for (size_t i = 0; i < c.distances.size(); ++i)
      EXPECT_NEAR(delegate.distances[i], c.distances[i], 1e-9) << i;
    // Calling back() on an empty vector is undefined, and several cases expect no movement at all.
    if (!c.distances.empty()) {
      EXPECT_EQ(processor.scrollDistance(), delegate.distances.back());
    }
  }
}

// The commit leaves the gesture in progress; a second release commits again with the same start.
TEST_F(InboxGestureProcessorTest, ACommitKeepsTheGestureInProgress) {
  RecordingDelegate delegate;
  InboxGestureProcessor processor;
  processor.setDelegate(&delegate);
  EXPECT_FALSE(processor.gestureInProgress());
  play(processor, down(0, 0));
  play(processor, up(0.1, 0));
  EXPECT_TRUE(processor.gestureInProgress());
  play(processor, up(0.6, 0));
  // There is no second "start" line. The row never moved, yet the later release is no click,
  // because 0.6 seconds from the start is past the half-second limit.
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"start @0", "click @0.1", "type 0 @0.6"}));
}

// The type of a displacement at the thresholds, the distance argument aside.
TEST_F(InboxGestureProcessorTest, GestureTypeAtTheThresholds) {
  struct Case {
    double distance;
    double duration;
    int32_t type;
  };
  // Pairs on either side of each limit: 70 points separates type 0 from a swipe, and a long swipe
  // needs both 150 points and 0.2 seconds, so 150 at 0.19 stays short. Left gives 1 or 2, right
  // gives 3 or 4.
  const Case cases[] = {
      {69.99, 1, 0},  {-69.99, 1, 0}, {70, 1, 3},     {-70, 1, 1},     {149.99, 1, 3},
      {150, 0.19, 3}, {150, 0.2, 4},  {-150, 0.2, 2}, {-150, 0.19, 1},
  };
  for (const Case& c : cases) {
    InboxGestureProcessor processor;
    play(processor, down(0, 0));
    // From rest one drag moves the row by the movement divided by the damping at rest.
    play(processor, drag(1, c.distance * kC0));
    // The check below means nothing unless the row really lies at the intended displacement. A
    // full second for the drag keeps even 165 points far below the speed cap.
    ASSERT_NEAR(processor.scrollDistance(), c.distance, 1e-9);
    // The -999 would be a swipe to the left if it counted, yet 70 to the right must still give 3:
    // the type comes from the processor's own displacement and the duration passed in.
    EXPECT_EQ(static_cast<int32_t>(processor.gestureTypeForDistance(-999, c.duration)), c.type)
        << c.distance << " " << c.duration;
  }
}

}  // namespace
}  // namespace kestrun
