// The window canvas's scrolling: wheel steps and smooth deltas as the kit's scroll events, a
// touchpad gesture's phases and the momentum after it; over a native widget that scrolls itself,
// the widget scrolls.
#include "ui/kit/gtk/window_canvas.h"

#include "ui/kit/gtk/key_translation.h"

namespace kui::gtk {

void WindowCanvas::onScrollBegin(GtkEventControllerScroll*, WindowCanvas* self) {
  self->inGesture_ = true;
  self->gestureBegan_ = false;
  // Each gesture decides afresh whether a native widget has it.
  self->scrollOverNative_ = false;
  self->momentum_.cancel();
}

gboolean WindowCanvas::onScroll(GtkEventControllerScroll* controller, double dx, double dy, WindowCanvas* self) {
  std::shared_ptr<Window> window = self->window_.lock();
  GdkEvent* current = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
  if (!window || current == nullptr) return FALSE;
  Point point = self->canvasPoint(current);
  NativeChild* native = self->nativeAt(point);
  if ((native != nullptr && native->scrollsItself()) || self->scrollOverNative_) {
    // Within a gesture the widget keeps the scrolling even if the pointer moves off it. Outside
    // one this stays false, so each wheel step is judged by where it lands.
    self->scrollOverNative_ = self->inGesture_;
    return FALSE;
  }
  self->pointer_ = point;
  bool wheel = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_WHEEL;
  EventPhase phase = EventPhase::kNone;
  if (self->inGesture_ && !wheel) {
    // Three touchpad deltas in a gesture give kBegan, kChanged, kChanged, and onScrollEnd adds
    // kEnded. Wheel steps have no phase.
    phase = self->gestureBegan_ ? EventPhase::kChanged : EventPhase::kBegan;
    self->gestureBegan_ = true;
  }
  // The kit's deltas run opposite to GTK's: a dy of 2 becomes -2.
  Event event = Event::scroll(point, -dx, -dy, phase, seconds(gdk_event_get_time(current)));
  event.hasPreciseScrollingDeltas = !wheel;
  event.modifierFlags = modifierFlags(gdk_event_get_modifier_state(current));
  self->deliver(*window, event);
  return TRUE;
}

void WindowCanvas::onScrollEnd(GtkEventControllerScroll*, WindowCanvas* self) {
  std::shared_ptr<Window> window = self->window_.lock();
  // Copied before the reset. A gesture that gave the kit no kBegan gets no kEnded either.
  bool began = self->gestureBegan_;
  self->inGesture_ = false;
  self->gestureBegan_ = false;
  if (!window || !began) return;
  Event end = Event::scroll(self->pointer_, 0, 0, EventPhase::kEnded, g_get_monotonic_time() / 1e6);
  end.modifierFlags = self->reportedFlags_;
  self->deliver(*window, end);
}

void WindowCanvas::onDecelerate(GtkEventControllerScroll*, double vx, double vy, WindowCanvas* self) {
  // onScrollEnd leaves scrollOverNative_ as it was, so the kit adds no momentum to a gesture the
  // widget scrolled.
  if (self->scrollOverNative_) return;
  // The velocities are negated like the deltas, so the momentum runs on the same way.
  if (self->momentum_.start(-vx, -vy, g_get_monotonic_time() / 1e6)) self->requestFrame();
}

}  // namespace kui::gtk
