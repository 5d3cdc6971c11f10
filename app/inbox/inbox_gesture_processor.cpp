/*
 * Turns drag and scroll events into one running horizontal distance and ends the gesture as a
 * click or a swipe type. The first event is kept to time the whole gesture, the previous one to
 * time each step and, for drags, to measure it. Both kinds of input meet in
 * updateScrollPositionWithDeltaX and commitGestureWithFinalEvent, which report to the delegate.
 */
#include "app/inbox/inbox_gesture_processor.h"

#include <cmath>

#include "app/inbox/anim_consts.h"
#include "app/inbox/swipe_gesture_type.h"

namespace kestrun {
namespace {

// A pointer gesture that stays within this distance and time is a click.
constexpr double kClickDistance = 20;
constexpr double kClickDuration = 0.5;
// A swipe must take this long to count as a long one.
constexpr double kLongSwipeDuration = 0.2;

}  // namespace

void InboxGestureProcessor::begin(const kui::Event& event) {
  firstGestureEvent_ = event;
  prevGestureEvent_ = event;
  if (delegate_) delegate_->gestureDidStartWithEvent(event);
}

void InboxGestureProcessor::dragBeganWithEvent(const kui::Event& event) { begin(event); }

void InboxGestureProcessor::scrollBeganWithEvent(const kui::Event& event) { begin(event); }

void InboxGestureProcessor::dragChangedWithEvent(const kui::Event& event) {
  if (!gestureInProgress()) return;
  const double dx = event.locationInWindow.x - prevGestureEvent_->locationInWindow.x;
  const double dt = event.timestamp - prevGestureEvent_->timestamp;
  // Replaced only after both differences are taken, as they run from event to event.
  prevGestureEvent_ = event;
  updateScrollPositionWithDeltaX(dx, dt, event);
}

void InboxGestureProcessor::scrollChangedWithEvent(const kui::Event& event) {
  if (!gestureInProgress()) return;
  // A delta keeps its sign when the inverted flag is set and is negated otherwise.
  const double sign = event.isDirectionInvertedFromDevice ? 1 : -1;
  const double dx = event.scrollingDeltaX * sign * AnimConsts::inst().scrollMultiplier();
  const double dt = event.timestamp - prevGestureEvent_->timestamp;
  prevGestureEvent_ = event;
  updateScrollPositionWithDeltaX(dx, dt, event);
}

void InboxGestureProcessor::dragEndedWithEvent(const kui::Event& event) {
  if (gestureInProgress()) commitGestureWithFinalEvent(event);
}

void InboxGestureProcessor::scrollEndedWithEvent(const kui::Event& event) {
  if (!gestureInProgress()) return;
  // The end event's own delta counts, so the delegate hears one more distance before the result; a
  // drag's end adds none.
  scrollChangedWithEvent(event);
  commitGestureWithFinalEvent(event);
}

void InboxGestureProcessor::updateScrollPositionWithDeltaX(double dx, double dt, const kui::Event& event) {
  const AnimConsts& consts = AnimConsts::inst();
  // Equal signs mean moving away: at 30, a dx of 5 goes this way, while -5 goes to the other
  // branch, adds ceil(-7.5) = -7 and gives 23.
  if (scrollDistance_ == 0 || dt == 0 || scrollDistance_ * dx > 0) {
    // Away from rest: capped, then damped the farther the row already is.
    const double v = static_cast<double>(consts.maxScrollVelocity());
    // If the cap were 1000, a step of 30 in 0.02 seconds, a speed of 1500, would be cut to 20.
    const double q = dx / dt;
    if (dx > 0 && q > v) {
      dx = v * dt;
    } else if (dx <= 0 && q < -v) {
      dx = -v * dt;
    }
    scrollDistance_ += consts.deltaXForCurrentX(scrollDistance_, dx);
  } else {
    // Back towards rest the row follows a little faster than the pointer.
    scrollDistance_ += std::ceil(1.5 * dx);
  }
  if (delegate_) delegate_->gestureDidChangeDistance(scrollDistance_, event);
}

void InboxGestureProcessor::commitGestureWithFinalEvent(const kui::Event& event) {
  const double duration = event.timestamp - firstGestureEvent_->timestamp;
  const kui::EventType firstType = firstGestureEvent_->type;
  const bool pointer =
      firstType == kui::EventType::kLeftMouseDown || firstType == kui::EventType::kLeftMouseDragged;
  if (!delegate_) return;
  // A pointer moved 12 in 0.3 seconds clicks; the same 12 in 0.6 seconds, or any scroll, is typed
  // as a swipe.
  if (pointer && std::fabs(scrollDistance_) < kClickDistance && duration < kClickDuration) {
    delegate_->gestureDidEndWithClickEvent(event);
  } else {
    delegate_->gestureDidEndWithType(gestureTypeForDistance(scrollDistance_, duration), event);
  }
}

GestureType InboxGestureProcessor::gestureTypeForDistance(double, double duration) const {
  // Exactly 0.2 seconds already counts as long.
  return swipeGestureType(scrollDistance_, duration >= kLongSwipeDuration);
}

}  // namespace kestrun
