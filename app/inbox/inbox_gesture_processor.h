// Turns one pointer gesture over the inbox list into a horizontal swipe: a left-button drag, or a
// horizontal two-finger scroll. While the gesture runs the processor keeps a signed displacement D
// (how far the touched rows follow the pointer; negative to the left, 0 at rest) and reports it
// after every event; at the end it tells its delegate whether the gesture was a click or a swipe,
// and of which type. It draws nothing and knows nothing of rows.
//
// Gesture types (also the row's and the main window's):
//   0 none (|D| under the short distance), 1 short to the left, 2 long to the left,
//   3 short to the right, 4 long to the right.
//
// Every tuning value (distances, velocity cap, scroll multiplier, damping) is read from AnimConsts
// at each event, so a value changed between two events applies to the second.
//
// Movement of an event, dx points after dt seconds since the previous counted event:
//   - moving away from rest (D = 0, dt = 0 or D * dx > 0): dx is capped to the maximum velocity
//     (with dt = 0 any movement counts as 0), then damped by AnimConsts::deltaXForCurrentX;
//   - back towards rest (or not at all): D += ceil(1.5 * dx), without cap or damping. D may cross 0;
//     the next movement away is damped again.
// A scroll event's dx is its horizontal delta, negated unless the device inverts the direction,
// times the scroll multiplier, so the row follows the fingers whatever the user's setting.
//
// The end: a gesture begun by a left mouse-down or mouse-drag that ends with |D| < 20 points less
// than 0.5 seconds after it began is a click. Anything else (every scroll gesture among them) is a
// swipe of gestureTypeForDistance(D, duration), type 0 included.
//
// Lifetime: one processor per gesture, made by the list controller at a mouse-down or at the start
// of a horizontal scroll, committed once and replaced for the next gesture (its delegate cleared
// first). A commit leaves gestureInProgress() true. The delegate is not owned.
// Each method tells the delegate last, after the processor's own state is updated; still, the owner
// must not destroy the processor inside a delegate callback (the end of a scroll reports the last
// movement and then commits, two callbacks in one call): replace it after the call returns.
// Threads: main thread only; events arrive from the event loop.
#pragma once

#include <cstdint>
#include <optional>

#include "app/bridge/triage_values.h"
#include "ui/kit/event.h"

namespace kestrun {

// What the processor tells the list controller. Every message carries the event that caused it.
class InboxGestureProcessorDelegate {
 public:
  // A drag or scroll gesture began.
  virtual void gestureDidStartWithEvent(const kui::Event& event) = 0;
  // After every counted event, with the new displacement.
  virtual void gestureDidChangeDistance(double distance, const kui::Event& event) = 0;
  // The gesture ended as a swipe of `type` (0 included).
  virtual void gestureDidEndWithType(GestureType type, const kui::Event& event) = 0;
  // The gesture ended as a click.
  virtual void gestureDidEndWithClickEvent(const kui::Event& event) = 0;

 protected:
  ~InboxGestureProcessorDelegate() = default;
};

class InboxGestureProcessor {
 public:
  InboxGestureProcessorDelegate* delegate() const { return delegate_; }
  void setDelegate(InboxGestureProcessorDelegate* delegate) { delegate_ = delegate; }

  // The first event of a gesture (left mouse-down / first scroll event): becomes the first and the
  // previous event, and the delegate hears gestureDidStartWithEvent.
  void dragBeganWithEvent(const kui::Event& event);
  void scrollBeganWithEvent(const kui::Event& event);
  // A left mouse-drag / scroll event; ignored before a gesture began.
  void dragChangedWithEvent(const kui::Event& event);
  void scrollChangedWithEvent(const kui::Event& event);
  // The left mouse-up / the scroll event of the ended phase (whose movement counts first): commits.
  // Ignored before a gesture began.
  void dragEndedWithEvent(const kui::Event& event);
  void scrollEndedWithEvent(const kui::Event& event);

  bool gestureInProgress() const { return firstGestureEvent_.has_value(); }
  // The current displacement D.
  double scrollDistance() const { return scrollDistance_; }

  // The gesture type of the current displacement D after `duration` seconds; `distance` is not used.
  // With a = |D| truncated: 0 when a is under the short distance; otherwise long (2 or 4) when a
  // reaches the long distance and duration is at least 0.2 seconds, else short (1 or 3), to the
  // left when D < 0. A swipe that reaches the long distance sooner is a short one.
  GestureType gestureTypeForDistance(double distance, double duration) const;

 private:
  void begin(const kui::Event& event);
  void updateScrollPositionWithDeltaX(double dx, double dt, const kui::Event& event);
  void commitGestureWithFinalEvent(const kui::Event& event);

  std::optional<kui::Event> firstGestureEvent_;
  std::optional<kui::Event> prevGestureEvent_;
  double scrollDistance_ = 0;
  InboxGestureProcessorDelegate* delegate_ = nullptr;
};

}  // namespace kestrun
