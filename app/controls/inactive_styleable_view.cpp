#include "app/controls/inactive_styleable_view.h"

#include "ui/kit/notification_center.h"
#include "ui/kit/window.h"

namespace kestrun {

InactiveStyleableView::~InactiveStyleableView() {
  kui::NotificationCenter::defaultCenter().removeObserver(this);
}

void InactiveStyleableView::viewWillMoveToWindow(kui::Window* window) {
  // Any move away from the current window ends its observation, not only a move to none: a view
  // carried straight into another window would otherwise follow the old window's state too.
  if (window != this->window()) kui::NotificationCenter::defaultCenter().removeObserver(this);
}

void InactiveStyleableView::viewDidMoveToWindow() {
  kui::Window* window = this->window();
  if (window == nullptr || !needInactiveStyling_) return;
  kui::NotificationCenter& center = kui::NotificationCenter::defaultCenter();
  center.removeObserver(this);  // a move within the same window observes once
  center.addObserver(this, kui::kWindowDidBecomeMainNotification, window,
                     [this](const kui::Notification&) { windowBecameMain(); });
  center.addObserver(this, kui::kWindowDidResignMainNotification, window,
                     [this](const kui::Notification&) { windowResignedMain(); });
}

}  // namespace kestrun
