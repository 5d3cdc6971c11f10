// The scroll views of the application's lists.
//
// KSScroller is a thin overlay scroller: it keeps kEndInset points clear at both ends of the frame
// it is given, draws no slot, and draws its knob as a pill of black: 4 points wide at x 6 and 10%
// while the knob's rectangle (rectForPart(kKnob)) is at most kThinWidth wide, 6 points wide at x 5
// and 20% when wider; the knob's length and place along the scroller are kui::Scroller's. Only
// KSScroller itself, not a subclass, may be used with the overlay style.
//
// KSScrollView scrolls with a KSScroller as its vertical scroller, in the overlay style.
//
// TrackedScrollView hands what happens over it to a controller that is not in its responder
// chain (the inbox, the conversation view and the list picker drive their gestures with it):
//   - swipes and touches go to the controller, if it is a ScrollGestureReceiver, and nowhere else;
//   - a tracking area over the visible bounds reports the pointer entering, leaving and moving to
//     the controller as it is when the event comes (so a controller never hears of a view it has
//     left, nor outlives a reference the area keeps); it is rebuilt by updateTrackingAreas(),
//     which the view runs itself when it is resized or moves to a window;
//   - drags are swallowed.
//
// Ownership: views are made with std::make_shared; a scroll view owns its scrollers. The
// TrackedScrollView holds its controller weakly. Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "ui/kit/event.h"
#include "ui/kit/responder.h"
#include "ui/kit/scroll_view.h"
#include "ui/kit/scroller.h"
#include "ui/kit/view_controller.h"

namespace kestrun {

class KSScroller : public kui::Scroller {
 public:
  static constexpr double kEndInset = 8;
  static constexpr double kThinWidth = 11;

  using kui::Scroller::Scroller;

  bool isCompatibleWithOverlayScrollers() const override;
  // The frame less kEndInset at the top and at the bottom.
  void setFrame(const kui::Rect& frame) override;
  void drawKnobSlotInRect(kui::DrawContext& context, const kui::Rect& slot, bool highlight) override;
  void drawKnob(kui::DrawContext& context) override;
};

class KSScrollView : public kui::ScrollView {
 public:
  KSScrollView();
  explicit KSScrollView(const kui::Rect& frame);
};

// What a controller hears of the gestures over its TrackedScrollView; each does nothing unless
// overridden.
class ScrollGestureReceiver {
 public:
  virtual void swipeWithEvent(const kui::Event& /*event*/) {}
  virtual void touchesBeganWithEvent(const kui::Event& /*event*/) {}
  virtual void touchesMovedWithEvent(const kui::Event& /*event*/) {}
  virtual void touchesCancelledWithEvent(const kui::Event& /*event*/) {}
  virtual void touchesEndedWithEvent(const kui::Event& /*event*/) {}

 protected:
  ~ScrollGestureReceiver() = default;
};

class TrackedScrollView : public KSScrollView {
 public:
  // The tracking area's options: entered and exited, moved, only while the application is
  // active, in the visible rectangle.
  static constexpr uint32_t kTrackingOptions =
      kui::TrackingArea::kMouseEnteredAndExited | kui::TrackingArea::kMouseMoved |
      kui::TrackingArea::kActiveInActiveApp | kui::TrackingArea::kInVisibleRect;

  using KSScrollView::KSScrollView;

  // The controller the view reports to. Not the kui::View controller of the same name: this one is
  // not spliced into the responder chain, so the controller stays with its own view. These hide
  // kui::View's members rather than override them, so call them on a TrackedScrollView, never
  // through a KSScrollView or kui::View reference, which would splice the controller in.
  std::shared_ptr<kui::ViewController> viewController() const { return viewController_.lock(); }
  void setViewController(const std::shared_ptr<kui::ViewController>& controller) {
    viewController_ = controller;
  }

  // Replaces the tracking area with a new one over the bounds.
  void updateTrackingAreas();

  // Handed to the controller only. The kit's backends deliver no swipe or touch events yet; these
  // are where such events are to land.
  void swipeWithEvent(const kui::Event& event);
  void touchesBeganWithEvent(const kui::Event& event);
  void touchesMovedWithEvent(const kui::Event& event);
  void touchesCancelledWithEvent(const kui::Event& event);
  void touchesEndedWithEvent(const kui::Event& event);
  void mouseDragged(const kui::Event& event) override;

  void setFrame(const kui::Rect& frame) override;
  void viewDidMoveToWindow() override;

 private:
  // The tracking area's owner: passes its reports on to the controller of the moment.
  class Relay : public kui::Responder {
   public:
    explicit Relay(const TrackedScrollView& view) : view_(view) {}
    void mouseEntered(const kui::Event& event) override;
    void mouseExited(const kui::Event& event) override;
    void mouseMoved(const kui::Event& event) override;

   private:
    const TrackedScrollView& view_;
  };

  ScrollGestureReceiver* gestureReceiver() const;

  std::weak_ptr<kui::ViewController> viewController_;
  Relay relay_{*this};
  std::optional<uint64_t> trackingArea_;
};

}  // namespace kestrun
