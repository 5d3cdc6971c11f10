// The window canvas's pointer: presses, releases, moves and drags on the canvas as the kit's mouse
// events, with click counts by GTK's double-click settings, and the drags the kit begins for other
// programs, whose end is a mouse up for the kit.
#include "ui/kit/gtk/window_canvas.h"

#include <cmath>

#include "ui/kit/gtk/gtk_app_services.h"
#include "ui/kit/gtk/key_translation.h"
#include "ui/kit/gtk/payload_content.h"

namespace kui::gtk {

// TRUE keeps the event from going further and FALSE lets it go on. Presses and releases the kit
// uses are kept, as are drags; plain moves go on after the kit has heard them.
gboolean WindowCanvas::onPointer(GtkEventControllerLegacy*, GdkEvent* event, WindowCanvas* self) {
  std::shared_ptr<Window> window = self->window_.lock();
  if (!window) return FALSE;
  GdkEventType type = gdk_event_get_event_type(event);
  uint64_t flags = modifierFlags(gdk_event_get_modifier_state(event));
  double time = seconds(gdk_event_get_time(event));
  switch (type) {
    case GDK_BUTTON_PRESS: {
      Point point = self->canvasPoint(event);
      guint button = gdk_button_event_get_button(event);
      // Left before any click state changes, so a press on a native widget neither counts as a
      // click nor starts a drag on the canvas.
      if ((button != GDK_BUTTON_PRIMARY && button != GDK_BUTTON_SECONDARY) || self->nativeAt(point)) return FALSE;
      int doubleClickTime = 400, doubleClickDistance = 5;
      g_object_get(gtk_widget_get_settings(self->canvas_.get()), "gtk-double-click-time", &doubleClickTime,
                   "gtk-double-click-distance", &doubleClickDistance, nullptr);
      uint32_t millis = gdk_event_get_time(event);
      // Time and distance are measured from the last press, not the first. With a 400 ms limit,
      // presses in one place at 1000, 1300 and 1650 count 1, 2, 3, and one at 2100 starts again at
      // 1. The unsigned subtraction also holds when the 32-bit clock wraps: from 4294967200 to 104
      // is 200 ms.
      bool again = self->clickCount_ > 0 && static_cast<int>(button) == self->lastPressButton_ &&
                   millis - self->lastPressTime_ <= static_cast<uint32_t>(doubleClickTime) &&
                   std::hypot(point.x - self->lastPressPoint_.x, point.y - self->lastPressPoint_.y) <=
                       doubleClickDistance;
      self->clickCount_ = again ? self->clickCount_ + 1 : 1;
      self->lastPressTime_ = millis;
      self->lastPressPoint_ = point;
      self->lastPressButton_ = static_cast<int>(button);
      // Set before the delivery, since beginMove clears it again if the press turns into a window
      // move.
      self->pressedOnCanvas_ = true;
      self->pressedButton_ = static_cast<int>(button);
      self->pointer_ = point;
      self->momentum_.cancel();
      // Comes before the mouse down is delivered, so a native widget the kit focuses in answer to
      // it does not lose the focus again.
      gtk_widget_grab_focus(self->canvas_.get());
      EventType down = button == GDK_BUTTON_PRIMARY ? EventType::kLeftMouseDown : EventType::kRightMouseDown;
      self->deliver(*window, Event::mouse(down, point, time, flags, self->clickCount_));
      // Asked only after the delivery, because it is in handling the mouse down that the kit may
      // begin a window drag.
      if (window->isDraggingWindow()) self->beginMove(*window, event);
      return TRUE;
    }
    case GDK_BUTTON_RELEASE: {
      guint button = gdk_button_event_get_button(event);
      // Only the button whose press the canvas took ends it. After beginMove or onDragEnd the flag
      // is already clear, so a late release gives no second mouse up.
      if (!self->pressedOnCanvas_ || static_cast<int>(button) != self->pressedButton_) return FALSE;
      self->pressedOnCanvas_ = false;
      Point point = self->canvasPoint(event);
      self->pointer_ = point;
      EventType up = button == GDK_BUTTON_PRIMARY ? EventType::kLeftMouseUp : EventType::kRightMouseUp;
      self->deliver(*window, Event::mouse(up, point, time, flags, self->clickCount_));
      return TRUE;
    }
    case GDK_MOTION_NOTIFY: {
      Point point = self->canvasPoint(event);
      self->pointer_ = point;
      if (auto services = std::dynamic_pointer_cast<GtkAppServices>(AppServices::shared())) {
        services->setMouseLocation(window->convertPointToScreen(point));
      }
      // A drag is told with the click count of its press, so the kit can tell a drag after a
      // double click from a plain one.
      if (self->pressedOnCanvas_) {
        EventType drag = self->pressedButton_ == GDK_BUTTON_PRIMARY ? EventType::kLeftMouseDragged
                                                                      : EventType::kRightMouseDragged;
        self->deliver(*window, Event::mouse(drag, point, time, flags, self->clickCount_));
        return TRUE;
      }
      self->deliver(*window, Event::mouse(EventType::kMouseMoved, point, time, flags));
      return FALSE;
    }
    case GDK_LEAVE_NOTIFY:
      // One last move gives the kit the place where the pointer left. During a press it is
      // skipped, as a plain move would break into the drag.
      if (!self->pressedOnCanvas_) {
        self->deliver(*window, Event::mouse(EventType::kMouseMoved, self->canvasPoint(event), time, flags));
      }
      return FALSE;
    default:
      return FALSE;
  }
}

GdkContentProvider* WindowCanvas::onDragPrepare(GtkDragSource*, double, double, WindowCanvas* self) {
  auto services = std::dynamic_pointer_cast<GtkAppServices>(AppServices::shared());
  // Checked before takePendingDrag, so a waiting payload is not used up when no press is under
  // way. Returning null means no drag starts.
  if (!services || !self->pressedOnCanvas_) return nullptr;
  std::optional<DragPayload> payload = services->takePendingDrag();
  return payload ? contentProviderFor(*payload) : nullptr;
}

void WindowCanvas::onDragEnd(GtkDragSource*, GdkDrag*, gboolean, WindowCanvas* self) {
  std::shared_ptr<Window> window = self->window_.lock();
  if (!window || !self->pressedOnCanvas_) return;
  // Cleared first, so the press gets a single mouse up, whether from here or from onPointer.
  self->pressedOnCanvas_ = false;
  EventType up = self->pressedButton_ == GDK_BUTTON_PRIMARY ? EventType::kLeftMouseUp : EventType::kRightMouseUp;
  // The signal brings no pointer event, so the last known position and the last reported modifiers
  // stand in.
  self->deliver(*window, Event::mouse(up, self->pointer_, g_get_monotonic_time() / 1e6, self->reportedFlags_,
                                      self->clickCount_));
}

}  // namespace kui::gtk
