/*
 * Draws a slim scroller, and relays events over a scroll view to a controller held weakly. Swipes
 * and touches go through gestureReceiver, which looks the controller up for each event. Pointer
 * events take another way, from the tracking area to relay_, which asks the view for its
 * controller at that moment.
 */
#include "app/controls/scroll_views.h"

#include <algorithm>
#include <typeinfo>

#include "ui/kit/color.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/path.h"

namespace kestrun {

namespace {

// The knob as drawn across the scroller: where it starts, how thick it is, how dark.
struct KnobLook {
  double offset;
  double thickness;
  double alpha;
};

// The thin pill covers x 6 to 10 and the wide one x 5 to 11, so both keep the same centre line at
// x 8.
constexpr KnobLook kThinKnob{6, 4, 0.1};
constexpr KnobLook kWideKnob{5, 6, 0.2};
// A horizontal knob lies low in its scroller; no view installs one, so it takes the thin look.
constexpr KnobLook kHorizontalKnob{6, 6, 0.1};

}  // namespace

// typeid compares the dynamic type, so a subclass answers false unless it overrides this itself.
bool KSScroller::isCompatibleWithOverlayScrollers() const { return typeid(*this) == typeid(KSScroller); }

void KSScroller::setFrame(const kui::Rect& frame) {
  // A frame 100 high at y 0 becomes 84 high at y 8. One less than 16 high gets height 0 instead of
  // a negative one. Passing in a frame that is already inset insets it again.
  kui::Rect inset(frame.minX(), frame.minY() + kEndInset, frame.width(),
                  std::max(0.0, frame.height() - 2 * kEndInset));
  kui::Scroller::setFrame(inset);
}

void KSScroller::drawKnobSlotInRect(kui::DrawContext&, const kui::Rect&, bool) {}

void KSScroller::drawKnob(kui::DrawContext& context) {
  kui::Rect knob = rectForPart(kui::ScrollerPart::kKnob);
  kui::Rect pill;
  KnobLook look{};
  if (isVertical()) {
    // The width of the knob's rectangle only picks the look, and exactly kThinWidth is still thin;
    // the pill's own offset and thickness come from the constants.
    look = knob.width() <= kThinWidth ? kThinKnob : kWideKnob;
    pill = kui::Rect(look.offset, knob.minY(), look.thickness, knob.height());
  } else {
    look = kHorizontalKnob;
    pill = kui::Rect(knob.minX(), look.offset, knob.width(), look.thickness);
  }
  context.setFillColor(kui::Color::black(look.alpha));
  // Half the thickness as radius makes the ends round: 2 for the 4 point pill.
  context.fillPath(kui::Path::roundedRect(pill, kui::CornerRadii::all(look.thickness / 2)));
}

KSScrollView::KSScrollView() : KSScrollView(kui::Rect()) {}

KSScrollView::KSScrollView(const kui::Rect& frame) : kui::ScrollView(frame) {
  setVerticalScroller(std::make_shared<KSScroller>());
  setScrollerStyle(kui::ScrollerStyle::kOverlay);
}

void TrackedScrollView::updateTrackingAreas() {
  // The old area must go before its id is overwritten, or each resize would leave one more area
  // reporting to relay_.
  if (trackingArea_) removeTrackingArea(*trackingArea_);
  trackingArea_ = addTrackingArea(kui::TrackingArea{bounds(), kTrackingOptions, &relay_});
}

ScrollGestureReceiver* TrackedScrollView::gestureReceiver() const {
  // Null when the controller is gone or is no ScrollGestureReceiver. The pointer does not keep the
  // controller alive, so callers use it at once and do not store it.
  return dynamic_cast<ScrollGestureReceiver*>(viewController_.lock().get());
}

void TrackedScrollView::swipeWithEvent(const kui::Event& event) {
  if (ScrollGestureReceiver* receiver = gestureReceiver()) receiver->swipeWithEvent(event);
}

void TrackedScrollView::touchesBeganWithEvent(const kui::Event& event) {
  if (ScrollGestureReceiver* receiver = gestureReceiver()) receiver->touchesBeganWithEvent(event);
}

void TrackedScrollView::touchesMovedWithEvent(const kui::Event& event) {
  if (ScrollGestureReceiver* receiver = gestureReceiver()) receiver->touchesMovedWithEvent(event);
}

void TrackedScrollView::touchesCancelledWithEvent(const kui::Event& event) {
  if (ScrollGestureReceiver* receiver = gestureReceiver()) receiver->touchesCancelledWithEvent(event);
}

void TrackedScrollView::touchesEndedWithEvent(const kui::Event& event) {
  if (ScrollGestureReceiver* receiver = gestureReceiver()) receiver->touchesEndedWithEvent(event);
}

void TrackedScrollView::mouseDragged(const kui::Event&) {}

void TrackedScrollView::setFrame(const kui::Rect& frame) {
  // The base class goes first, because updateTrackingAreas reads the bounds that follow from the
  // new frame.
  KSScrollView::setFrame(frame);
  updateTrackingAreas();
}

void TrackedScrollView::viewDidMoveToWindow() {
  KSScrollView::viewDidMoveToWindow();
  updateTrackingAreas();
}

void TrackedScrollView::Relay::mouseEntered(const kui::Event& event) {
  // The local shared_ptr holds the controller for the length of the call, even if its handler
  // drops the last other reference.
  if (auto controller = view_.viewController()) controller->mouseEntered(event);
}

void TrackedScrollView::Relay::mouseExited(const kui::Event& event) {
  if (auto controller = view_.viewController()) controller->mouseExited(event);
}

void TrackedScrollView::Relay::mouseMoved(const kui::Event& event) {
  if (auto controller = view_.viewController()) controller->mouseMoved(event);
}

}  // namespace kestrun
