// The window canvas's frames, its size and the delivery of events to the kit window; its other
// parts are in window_canvas_*.cpp.
#include "ui/kit/gtk/window_canvas.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/gtk/gtk_web_view.h"
#include "ui/kit/view.h"

namespace kui::gtk {

namespace {

// Lines of text kept across frames: those of a few full windows.
constexpr size_t kKeptLines = 1024;

}  // namespace

// Builds the canvas widget and hangs the input controllers on it. The widget takes ownership of
// each controller added. The handlers get a raw `this`, so every connection goes through signals_,
// which the destructor cuts.
WindowCanvas::WindowCanvas(const std::shared_ptr<Window>& window, ImageStore& images, Callbacks callbacks)
    : window_(window),
      images_(images),
      callbacks_(std::move(callbacks)),
      canvas_(GObjectRef<GtkWidget>::retain(canvasNew(this))),
      lines_(kKeptLines) {
  GtkWidget* canvas = canvas_.get();
  gtk_widget_set_hexpand(canvas, TRUE);
  gtk_widget_set_vexpand(canvas, TRUE);

  // The drag source comes first: it watches the motions that the kit's own handler then claims.
  GtkDragSource* drag = gtk_drag_source_new();
  gtk_drag_source_set_actions(drag, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
  signals_.connect(drag, "prepare", G_CALLBACK((&Guarded<&WindowCanvas::onDragPrepare>::call)), this);
  signals_.connect(drag, "drag-end", G_CALLBACK((&Guarded<&WindowCanvas::onDragEnd>::call)), this);
  gtk_widget_add_controller(canvas, GTK_EVENT_CONTROLLER(drag));

  GtkEventController* pointer = gtk_event_controller_legacy_new();
  signals_.connect(pointer, "event", G_CALLBACK((&Guarded<&WindowCanvas::onPointer, TRUE>::call)), this);
  gtk_widget_add_controller(canvas, pointer);

  // The resize edges come before everything, native widgets at the edge too.
  GtkEventController* edges = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(edges, GTK_PHASE_CAPTURE);
  signals_.connect(edges, "event", G_CALLBACK((&Guarded<&WindowCanvas::onEdgePointer>::call)), this);
  gtk_widget_add_controller(canvas, edges);

  // Presses on native widgets go to them before the canvas's own handler sees them; one that the
  // edges took for a resize never reaches this.
  GtkEventController* natives = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(natives, GTK_PHASE_CAPTURE);
  signals_.connect(natives, "event", G_CALLBACK((&Guarded<&WindowCanvas::onNativePress>::call)), this);
  gtk_widget_add_controller(canvas, natives);

  // Capturing lets the canvas see a scroll before the native widget under the pointer does. The
  // kinetic flag is what makes GTK emit "decelerate" with the final speed.
  GtkEventController* scroll =
      gtk_event_controller_scroll_new(GtkEventControllerScrollFlags(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES |
                                                                    GTK_EVENT_CONTROLLER_SCROLL_KINETIC));
  gtk_event_controller_set_propagation_phase(scroll, GTK_PHASE_CAPTURE);
  signals_.connect(scroll, "scroll-begin", G_CALLBACK((&Guarded<&WindowCanvas::onScrollBegin>::call)), this);
  signals_.connect(scroll, "scroll", G_CALLBACK((&Guarded<&WindowCanvas::onScroll, TRUE>::call)), this);
  signals_.connect(scroll, "scroll-end", G_CALLBACK((&Guarded<&WindowCanvas::onScrollEnd>::call)), this);
  signals_.connect(scroll, "decelerate", G_CALLBACK((&Guarded<&WindowCanvas::onDecelerate>::call)), this);
  gtk_widget_add_controller(canvas, scroll);

  signals_.connect(canvas, "notify::scale-factor",
                   G_CALLBACK((&Guarded<&WindowCanvas::onScaleChanged>::call)), this);
}

// Cuts every way back into this object before its members go. The signals come first, so that
// nothing done below can call a handler on a half-destroyed canvas.
WindowCanvas::~WindowCanvas() {
  signals_.disconnectAll();
  if (held_) {
    // Zero means that no timer is pending; GLib complains about removing a source it does not
    // know.
    if (held_->bound != 0) g_source_remove(held_->bound);
    if (auto page = std::dynamic_pointer_cast<GtkWebView>(held_->page.lock())) {
      page->forgetPressListener(held_->listener);
    }
  }
  if (tickId_ != 0) gtk_widget_remove_tick_callback(canvas_.get(), tickId_);
  natives_.clear();
  // The widget may outlive this object through references held elsewhere, so it must forget its
  // client.
  setCanvasClient(canvas_.get(), nullptr);
}

void WindowCanvas::requestFrame() {
  // A tickId_ other than 0 means that a tick callback is installed, so repeated requests before a
  // frame cost nothing.
  if (tickId_ == 0) tickId_ = gtk_widget_add_tick_callback(canvas_.get(), &WindowCanvas::tick, this, nullptr);
}

gboolean WindowCanvas::tick(GtkWidget*, GdkFrameClock*, gpointer data) {
  auto* self = static_cast<WindowCanvas*>(data);
  // A tick that threw stops; the next change asks for frames again.
  if (guard("frame tick", false, [self] { return self->sync(); })) return G_SOURCE_CONTINUE;
  // GTK drops the callback on G_SOURCE_REMOVE. If the id stayed set, requestFrame() would take it
  // for a live one and no frame would come again.
  self->tickId_ = 0;
  return G_SOURCE_REMOVE;
}

// One frame's work, in a fixed order: momentum scrolls first, layout then settles what the scroll
// and other changes moved, native widgets and focus follow the laid-out views, and damage is
// measured last, on the final state. Returns whether another frame is needed without anyone
// asking.
bool WindowCanvas::sync() {
  std::shared_ptr<Window> window = window_.lock();
  if (!window || !window->rootView()) return false;
  if (momentum_.isRunning()) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(canvas_.get());
    // Both clocks count microseconds: 2500000 becomes 2.5 seconds.
    double now = clock ? gdk_frame_clock_get_frame_time(clock) / 1e6 : g_get_monotonic_time() / 1e6;
    if (std::optional<ScrollMomentum::Step> step = momentum_.step(now)) {
      Event event = Event::scroll(pointer_, step->dx, step->dy, EventPhase::kNone, now, step->phase);
      event.modifierFlags = reportedFlags_;
      deliver(*window, event);
    }
  }
  window->layoutIfNeeded();
  // A content size that differs from the allocation was changed by the kit, so the native window
  // is asked to follow. Before the first allocation there is nothing to compare with.
  if (allocated_ != Size{} && window->contentSize() != allocated_ && callbacks_.resizeRequest) {
    callbacks_.resizeRequest(window->contentSize());
  }
  syncNatives(*window);
  syncFocus(*window);
  DamageTracker::Result damage =
      damage_.update(window->rootView()->layerPointer(), Rect({0, 0}, window->contentSize()));
  if (!damage.dirty.empty()) {
    // Appended, not assigned: areas found by earlier frames may still be waiting to be drawn.
    dirty_.insert(dirty_.end(), damage.dirty.begin(), damage.dirty.end());
    gtk_widget_queue_draw(canvas_.get());
  }
  return damage.animating || momentum_.isRunning();
}

void WindowCanvas::canvasMeasure(GtkOrientation orientation, int* minimum, int* natural) {
  std::shared_ptr<Window> window = window_.lock();
  if (!window) return;
  // The window's minimum is that of its frame, while GTK asks about the content alone. Sizes are
  // rounded up so that no fraction is cut off: 300.2 asks for 301. The natural size is kept from
  // falling below the minimum.
  Rect minimumContent = window->contentRectForFrameRect(Rect({0, 0}, window->minSize()));
  bool horizontal = orientation == GTK_ORIENTATION_HORIZONTAL;
  *minimum = static_cast<int>(std::ceil(horizontal ? minimumContent.width() : minimumContent.height()));
  Size size = window->contentSize();
  *natural = std::max(*minimum, static_cast<int>(std::ceil(horizontal ? size.width : size.height)));
}

void WindowCanvas::canvasAllocate(GtkWidget*, int width, int height) {
  std::shared_ptr<Window> window = window_.lock();
  Size size{static_cast<double>(width), static_cast<double>(height)};
  if (window && size != allocated_) {
    // Stored before the frame is set, so that code run by the change already sees the new
    // allocation, and sync() does not answer GTK's own resize with a resize request.
    allocated_ = size;
    if (window->contentSize() != size) {
      // The content keeps its origin and takes the new size; the frame is worked out around it.
      Rect content = window->contentRectForFrameRect(window->frame());
      window->setFrame(window->frameRectForContentRect(Rect(content.origin, size)));
      if (callbacks_.activity) callbacks_.activity();
    }
    damage_.invalidate();
  }
  if (window) {
    // GTK wants the native children allocated whatever the kit's layout did.
    guard("canvas layout", [&] {
      window->layoutIfNeeded();
      // placing_ is true just while syncNatives() runs within an allocation. The destructor of
      // `placed` clears it even when that call throws, since the guard catches the exception
      // further out.
      placing_ = true;
      struct Placed {
        bool& placing;
        ~Placed() { placing = false; }
      } placed{placing_};
      syncNatives(*window);
    });
  }
  // Outside the guard, so the children are allocated even when layout threw or the window is gone.
  for (const std::unique_ptr<NativeChild>& child : natives_) child->allocate();
}

// Sends an event to the kit window, after telling it of any change of modifiers the event reveals.
// A flags event is itself that news, so it just updates the record.
void WindowCanvas::deliver(Window& target, const Event& event) {
  // The handler may close the window and drop the last other reference to it; this one keeps it
  // alive until the end of the call.
  std::shared_ptr<Window> keep = target.shared_from_this();
  if (event.type == EventType::kFlagsChanged) {
    reportedFlags_ = event.modifierFlags & kDeviceIndependentModifierMask;
  } else {
    reportFlagsOf(target, event);
  }
  target.sendEvent(event);
  afterKit();
}

// For an event delivered after its time. Its modifiers may be out of date, so they are neither
// reported as a change nor stored in reportedFlags_.
void WindowCanvas::deliverLate(Window& target, const Event& event) {
  std::shared_ptr<Window> keep = target.shared_from_this();
  target.sendEvent(event);
  // The key's modifiers were those of its time; those held now are the ones last reported.
  Event::setCurrentModifierFlags(reportedFlags_);
  afterKit();
}

// Modifiers can change while the window gets no key events. If none were reported and a click
// arrives with Shift held, a flags event with Shift goes out before the click. Bits outside the
// mask do not count as a change.
void WindowCanvas::reportFlagsOf(Window& target, const Event& event) {
  uint64_t flags = event.modifierFlags & kDeviceIndependentModifierMask;
  if (flags == reportedFlags_) return;
  // Recorded before sending, so that an event delivered from within the handler does not report
  // the same change again.
  reportedFlags_ = flags;
  target.sendEvent(Event::flagsChanged(flags, event.timestamp));
}

// Runs after every event delivered here: the kit may have changed the model behind a native
// widget, which then has to show it, and the next frame picks up layout and damage.
void WindowCanvas::afterKit() {
  for (const std::unique_ptr<NativeChild>& child : natives_) {
    if (child->view() && child->isWanted()) child->showModel();
  }
  requestFrame();
  if (callbacks_.activity) callbacks_.activity();
}

// GDK gives positions on the surface, whose origin may lie outside the window widget, for instance
// by the width of a shadow. With x = 100 and an offset of 14, the point is 86 in the window
// widget, and GTK then maps it into the canvas. If that cannot be done, the surface position is
// returned as it is.
Point WindowCanvas::canvasPoint(GdkEvent* event) const {
  double x = 0, y = 0;
  gdk_event_get_position(event, &x, &y);
  GtkNative* native = gtk_widget_get_native(canvas_.get());
  if (native == nullptr) return {x, y};
  double sx = 0, sy = 0;
  gtk_native_get_surface_transform(native, &sx, &sy);
  graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x - sx), static_cast<float>(y - sy));
  graphene_point_t out;
  if (!gtk_widget_compute_point(GTK_WIDGET(native), canvas_.get(), &in, &out)) return {x, y};
  return {out.x, out.y};
}

void WindowCanvas::onScaleChanged(GObject*, GParamSpec*, WindowCanvas* self) {
  // Views keep their sizes when the scale changes, but their pixels do not, so everything is
  // marked for redrawing. sync() collects that damage, hence the request for a frame.
  self->damage_.invalidate();
  self->requestFrame();
}

}  // namespace kui::gtk
