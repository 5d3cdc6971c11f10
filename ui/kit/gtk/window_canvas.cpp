#include "ui/kit/gtk/window_canvas.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/gtk/gtk_app_services.h"
#include "ui/kit/gtk/gtk_web_view.h"
#include "ui/kit/gtk/key_translation.h"
#include "ui/kit/gtk/payload_content.h"
#include "ui/kit/gtk/snapshot_draw_context.h"
#include "ui/kit/key_bindings.h"
#include "ui/kit/layer.h"
#include "ui/kit/log.h"
#include "ui/kit/native_keys.h"
#include "ui/kit/view.h"

namespace kui::gtk {

namespace {

double seconds(uint32_t millis) { return millis / 1000.0; }

void collectViews(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<View>>& out) {
  if (view->isHidden()) return;
  out.push_back(view);
  for (const std::shared_ptr<View>& sub : view->subviews()) collectViews(sub, out);
}

void markTreeDisplayed(Layer& layer) {
  layer.markDisplayed();
  for (const std::shared_ptr<Layer>& sub : layer.sublayers()) markTreeDisplayed(*sub);
}

// The size of a tile, in points. Smaller tiles redraw less around a small change; larger ones
// walk the tree, lay out and draw a line of text that crosses them fewer times when much changes.
// Rows of a list are wide and low, and so are the tiles.
constexpr int kTileWidth = 512;
constexpr int kTileHeight = 128;
// Lines of text kept across frames: those of a few full windows.
constexpr size_t kKeptLines = 1024;

}  // namespace

std::optional<GdkSurfaceEdge> resizeEdgeAt(Size size, Point point) {
  if (point.x < 0 || point.y < 0 || point.x >= size.width || point.y >= size.height) return std::nullopt;
  auto near = [](double from, double extent, double margin) {
    if (from < margin) return -1;
    return from >= extent - margin ? 1 : 0;
  };
  // -1 near the start, 1 near the end, 0 further in.
  int column = near(point.x, size.width, kResizeMargin);
  int row = near(point.y, size.height, kResizeMargin);
  if (row == 0 && column == 0) return std::nullopt;
  // A press on one edge near a corner takes the corner.
  if (row == 0) row = near(point.y, size.height, kResizeCorner);
  if (column == 0) column = near(point.x, size.width, kResizeCorner);
  static constexpr GdkSurfaceEdge kEdges[3][3] = {
      {GDK_SURFACE_EDGE_NORTH_WEST, GDK_SURFACE_EDGE_NORTH, GDK_SURFACE_EDGE_NORTH_EAST},
      {GDK_SURFACE_EDGE_WEST, GDK_SURFACE_EDGE_WEST /* never: further in */, GDK_SURFACE_EDGE_EAST},
      {GDK_SURFACE_EDGE_SOUTH_WEST, GDK_SURFACE_EDGE_SOUTH, GDK_SURFACE_EDGE_SOUTH_EAST}};
  return kEdges[row + 1][column + 1];
}

const char* resizeCursorName(GdkSurfaceEdge edge) {
  switch (edge) {
    case GDK_SURFACE_EDGE_NORTH_WEST:
      return "nw-resize";
    case GDK_SURFACE_EDGE_NORTH:
      return "n-resize";
    case GDK_SURFACE_EDGE_NORTH_EAST:
      return "ne-resize";
    case GDK_SURFACE_EDGE_WEST:
      return "w-resize";
    case GDK_SURFACE_EDGE_EAST:
      return "e-resize";
    case GDK_SURFACE_EDGE_SOUTH_WEST:
      return "sw-resize";
    case GDK_SURFACE_EDGE_SOUTH:
      return "s-resize";
    case GDK_SURFACE_EDGE_SOUTH_EAST:
      return "se-resize";
  }
  return nullptr;
}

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

WindowCanvas::~WindowCanvas() {
  signals_.disconnectAll();
  if (held_) {
    if (held_->bound != 0) g_source_remove(held_->bound);
    if (auto page = std::dynamic_pointer_cast<GtkWebView>(held_->page.lock())) {
      page->forgetPressListener(held_->listener);
    }
  }
  if (tickId_ != 0) gtk_widget_remove_tick_callback(canvas_.get(), tickId_);
  natives_.clear();
  setCanvasClient(canvas_.get(), nullptr);
}

void WindowCanvas::requestFrame() {
  if (tickId_ == 0) tickId_ = gtk_widget_add_tick_callback(canvas_.get(), &WindowCanvas::tick, this, nullptr);
}

gboolean WindowCanvas::tick(GtkWidget*, GdkFrameClock*, gpointer data) {
  auto* self = static_cast<WindowCanvas*>(data);
  // A tick that threw stops; the next change asks for frames again.
  if (guard("frame tick", false, [self] { return self->sync(); })) return G_SOURCE_CONTINUE;
  self->tickId_ = 0;
  return G_SOURCE_REMOVE;
}

bool WindowCanvas::sync() {
  std::shared_ptr<Window> window = window_.lock();
  if (!window || !window->rootView()) return false;
  if (momentum_.isRunning()) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(canvas_.get());
    double now = clock ? gdk_frame_clock_get_frame_time(clock) / 1e6 : g_get_monotonic_time() / 1e6;
    if (std::optional<ScrollMomentum::Step> step = momentum_.step(now)) {
      Event event = Event::scroll(pointer_, step->dx, step->dy, EventPhase::kNone, now, step->phase);
      event.modifierFlags = reportedFlags_;
      deliver(*window, event);
    }
  }
  window->layoutIfNeeded();
  if (allocated_ != Size{} && window->contentSize() != allocated_ && callbacks_.resizeRequest) {
    callbacks_.resizeRequest(window->contentSize());
  }
  syncNatives(*window);
  syncFocus(*window);
  DamageTracker::Result damage =
      damage_.update(window->rootView()->layerPointer(), Rect({0, 0}, window->contentSize()));
  if (!damage.dirty.empty()) {
    dirty_.insert(dirty_.end(), damage.dirty.begin(), damage.dirty.end());
    gtk_widget_queue_draw(canvas_.get());
  }
  return damage.animating || momentum_.isRunning();
}

void WindowCanvas::syncNatives(Window& window) {
  bool changed = false;
  auto gone = std::remove_if(natives_.begin(), natives_.end(), [&](const std::unique_ptr<NativeChild>& child) {
    std::shared_ptr<View> view = child->view();
    bool leaves =
        !view || view->window() != &window || view->isHiddenOrHasHiddenAncestor() || !child->isWanted();
    if (leaves) takeFocusFrom(child->widget());
    return leaves;
  });
  if (gone != natives_.end()) {
    natives_.erase(gone, natives_.end());
    changed = true;
  }
  changed = addNatives(window) || changed;
  std::vector<ShownNative> shown;
  for (const std::unique_ptr<NativeChild>& child : natives_) {
    std::shared_ptr<View> view = child->view();
    Rect content = child->contentRect(*view);
    Rect frame = view->convertRectToView(content, nullptr);
    Rect visible = view->convertRectToView(view->visibleRect().intersection(content), nullptr);
    changed = child->place(frame, visible) || changed;
    shown.push_back({view, visible});
  }
  if (changed && !placing_) gtk_widget_queue_allocate(canvas_.get());
  // What covers the natives is drawn over them whenever the canvas draws; a change of the covers
  // alone (a native moved under a view that stayed) changes no tile.
  std::vector<NativeCover> covers = nativeCovers(shown);
  if (covers != covers_) {
    covers_ = std::move(covers);
    gtk_widget_queue_draw(canvas_.get());
  }
}

bool WindowCanvas::addNatives(Window& window) {
  std::vector<std::shared_ptr<View>> views;
  collectViews(window.rootView(), views);
  bool changed = false;
  for (const std::shared_ptr<View>& view : views) changed = addNative(view) || changed;
  return changed;
}

bool WindowCanvas::addNative(const std::shared_ptr<View>& view) {
  bool has = std::any_of(natives_.begin(), natives_.end(),
                         [&](const std::unique_ptr<NativeChild>& child) { return child->view() == view; });
  if (has) return false;
  std::unique_ptr<NativeChild> child = makeNativeChild(canvas_.get(), view);
  if (!child) return false;
  NativeChild* added = child.get();
  child->setFocusHandler([this, added] {
    std::shared_ptr<Window> w = window_.lock();
    std::shared_ptr<View> v = added->view();
    if (!w || !v || w->firstResponder() == v.get()) return;
    w->makeFirstResponder(v.get());
    if (callbacks_.activity) callbacks_.activity();
  });
  natives_.push_back(std::move(child));
  return true;
}

void WindowCanvas::syncFocus(Window& window) {
  Responder* first = window.firstResponder();
  NativeChild* wanted = nullptr;
  for (const std::unique_ptr<NativeChild>& child : natives_) {
    if (child->view().get() == first) {
      wanted = child.get();
    } else {
      child->cancelFocus();
    }
  }
  if (wanted != nullptr) {
    if (!wanted->hasFocus()) wanted->grabFocus();
  } else if (focusedNative() != nullptr) {
    gtk_widget_grab_focus(canvas_.get());
  }
}

bool WindowCanvas::takeFocusFrom(GtkWidget* leaving) {
  GtkRoot* root = gtk_widget_get_root(canvas_.get());
  if (root == nullptr || gtk_widget_get_root(leaving) != root) return false;
  GtkWidget* focus = gtk_root_get_focus(root);
  if (focus == nullptr || (focus != leaving && !gtk_widget_is_ancestor(focus, leaving))) return false;
  if (!gtk_widget_grab_focus(canvas_.get())) gtk_root_set_focus(root, nullptr);
  return true;
}

void WindowCanvas::firstResponderChanged() {
  std::shared_ptr<Window> window = window_.lock();
  if (!window || !window->rootView()) return;
  // Only the new first responder's widget is made now; the others wait for the frame, which also
  // takes away the widgets no longer wanted: the change may come from inside one of their own
  // handlers (a Tab in a field moves the keyboard on), or as views leave the window.
  auto* first = dynamic_cast<View*>(window->firstResponder());
  std::shared_ptr<View> view = first != nullptr ? first->weak_from_this().lock() : nullptr;
  if (view && view->window() == window.get() && !view->isHiddenOrHasHiddenAncestor() && addNative(view) &&
      !placing_) {
    gtk_widget_queue_allocate(canvas_.get());
  }
  syncFocus(*window);
  requestFrame();
}

void WindowCanvas::canvasSnapshot(GtkWidget* canvas, GtkSnapshot* snapshot) {
  std::shared_ptr<Window> window = window_.lock();
  int width = gtk_widget_get_width(canvas);
  int height = gtk_widget_get_height(canvas);
  if (!window || width <= 0 || height <= 0) return;
  repaint(*window, width, height);
  for (const NodeRef& tile : tiles_) gtk_snapshot_append_node(snapshot, tile.get());
  ++framesDrawn_;
}

void WindowCanvas::repaint(Window& window, int width, int height) {
  if (tilesWidth_ != width || tilesHeight_ != height) {
    tileColumns_ = (width + kTileWidth - 1) / kTileWidth;
    int tileRows = (height + kTileHeight - 1) / kTileHeight;
    tiles_.assign(static_cast<size_t>(tileColumns_) * tileRows, NodeRef());
    tilesWidth_ = width;
    tilesHeight_ = height;
    damage_.invalidate();
  }
  // Changes since the last frame's look at the tree are found now, before drawing marks the
  // layers drawn.
  if (window.rootView()) {
    DamageTracker::Result damage = damage_.update(window.rootView()->layerPointer(), Rect(0, 0, width, height));
    dirty_.insert(dirty_.end(), damage.dirty.begin(), damage.dirty.end());
  }
  std::vector<bool> stale(tiles_.size(), false);
  for (const Rect& rect : dirty_) {
    Rect shown = rect.intersection(Rect(0, 0, width, height));
    if (shown.isEmpty()) continue;
    int column0 = static_cast<int>(shown.minX()) / kTileWidth;
    int column1 = (static_cast<int>(std::ceil(shown.maxX())) - 1) / kTileWidth;
    int row0 = static_cast<int>(shown.minY()) / kTileHeight;
    int row1 = (static_cast<int>(std::ceil(shown.maxY())) - 1) / kTileHeight;
    for (int row = row0; row <= row1; ++row) {
      for (int column = column0; column <= column1; ++column) stale[static_cast<size_t>(row) * tileColumns_ + column] = true;
    }
  }
  dirty_.clear();
  bool threw = false;
  for (size_t index = 0; index < tiles_.size(); ++index) {
    if (!stale[index] && tiles_[index]) continue;
    int column = static_cast<int>(index) % tileColumns_, row = static_cast<int>(index) / tileColumns_;
    NodeRef drawn =
        guard("drawing a tile", NodeRef(), [&] { return NodeRef::adopt(recordTile(window, column, row)); });
    if (!drawn) {
      // Left empty until something in it changes: drawn again at once, it would throw again.
      threw = true;
      drawn = NodeRef::adopt(gsk_container_node_new(nullptr, 0));
    }
    tiles_[index] = std::move(drawn);
  }
  // The throw ended a walk of the tree part way, and the layers it did not reach still ask to be
  // drawn: every later frame, one for each turn of the run loop, would draw the failing view again.
  if (threw && window.rootView()) markTreeDisplayed(window.rootView()->layer());
}

GskRenderNode* WindowCanvas::recordTile(Window& window, int column, int row) {
  int x = column * kTileWidth, y = row * kTileHeight;
  Rect tile(x, y, std::min(kTileWidth, tilesWidth_ - x), std::min(kTileHeight, tilesHeight_ - y));
  graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(tile.minX()), static_cast<float>(tile.minY()),
                                              static_cast<float>(tile.width()), static_cast<float>(tile.height()));
  // The clip is closed and the snapshot freed however the drawing ends: a view may throw.
  struct Recording {
    GtkSnapshot* snapshot = gtk_snapshot_new();
    GskRenderNode* finish() {
      gtk_snapshot_pop(snapshot);
      return gtk_snapshot_free_to_node(std::exchange(snapshot, nullptr));
    }
    ~Recording() {
      if (snapshot == nullptr) return;
      if (GskRenderNode* node = finish()) gsk_render_node_unref(node);
    }
  } recording;
  gtk_snapshot_push_clip(recording.snapshot, &bounds);
  const Color& background = window.backgroundColor();
  GdkRGBA fill{static_cast<float>(background.red), static_cast<float>(background.green),
               static_cast<float>(background.blue), static_cast<float>(background.alpha)};
  gtk_snapshot_append_color(recording.snapshot, &fill, &bounds);
  {
    SnapshotDrawContext context(recording.snapshot, tile, images_, TextMeasurer::current(), &lines_);
    window.display(context);
  }
  return recording.finish();
}

void WindowCanvas::canvasSnapshotOver(GtkWidget*, GtkSnapshot* snapshot) {
  std::shared_ptr<Window> window = window_.lock();
  if (!window || !window->rootView() || covers_.empty()) return;
  SnapshotDrawContext context(snapshot, Rect(0, 0, tilesWidth_, tilesHeight_), images_, TextMeasurer::current(),
                              &lines_);
  drawCovers(covers_, *window->rootView(), context);
}

bool WindowCanvas::canvasCovers(double x, double y) {
  std::shared_ptr<Window> window = window_.lock();
  return window && window->rootView() && covers(covers_, *window->rootView(), {x, y});
}

void WindowCanvas::canvasMeasure(GtkOrientation orientation, int* minimum, int* natural) {
  std::shared_ptr<Window> window = window_.lock();
  if (!window) return;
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
    allocated_ = size;
    if (window->contentSize() != size) {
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
      placing_ = true;
      struct Placed {
        bool& placing;
        ~Placed() { placing = false; }
      } placed{placing_};
      syncNatives(*window);
    });
  }
  for (const std::unique_ptr<NativeChild>& child : natives_) child->allocate();
}

void WindowCanvas::deliver(Window& target, const Event& event) {
  std::shared_ptr<Window> keep = target.shared_from_this();
  if (event.type == EventType::kFlagsChanged) {
    reportedFlags_ = event.modifierFlags & kDeviceIndependentModifierMask;
  } else {
    reportFlagsOf(target, event);
  }
  target.sendEvent(event);
  afterKit();
}

void WindowCanvas::deliverLate(Window& target, const Event& event) {
  std::shared_ptr<Window> keep = target.shared_from_this();
  target.sendEvent(event);
  // The key's modifiers were those of its time; those held now are the ones last reported.
  Event::setCurrentModifierFlags(reportedFlags_);
  afterKit();
}

void WindowCanvas::reportFlagsOf(Window& target, const Event& event) {
  uint64_t flags = event.modifierFlags & kDeviceIndependentModifierMask;
  if (flags == reportedFlags_) return;
  reportedFlags_ = flags;
  target.sendEvent(Event::flagsChanged(flags, event.timestamp));
}

void WindowCanvas::afterKit() {
  for (const std::unique_ptr<NativeChild>& child : natives_) {
    if (child->view() && child->isWanted()) child->showModel();
  }
  requestFrame();
  if (callbacks_.activity) callbacks_.activity();
}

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

NativeChild* WindowCanvas::focusedNative() const {
  for (const std::unique_ptr<NativeChild>& child : natives_) {
    if (child->hasFocus()) return child.get();
  }
  return nullptr;
}

NativeChild* WindowCanvas::nativeAt(Point point) const {
  GtkWidget* hit = gtk_widget_pick(canvas_.get(), point.x, point.y, GTK_PICK_DEFAULT);
  if (hit == nullptr || hit == canvas_.get()) return nullptr;
  for (const std::unique_ptr<NativeChild>& child : natives_) {
    if (hit == child->widget() || gtk_widget_is_ancestor(hit, child->widget())) return child.get();
  }
  return nullptr;
}

// Pointer.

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
      if ((button != GDK_BUTTON_PRIMARY && button != GDK_BUTTON_SECONDARY) || self->nativeAt(point)) return FALSE;
      int doubleClickTime = 400, doubleClickDistance = 5;
      g_object_get(gtk_widget_get_settings(self->canvas_.get()), "gtk-double-click-time", &doubleClickTime,
                   "gtk-double-click-distance", &doubleClickDistance, nullptr);
      uint32_t millis = gdk_event_get_time(event);
      bool again = self->clickCount_ > 0 && static_cast<int>(button) == self->lastPressButton_ &&
                   millis - self->lastPressTime_ <= static_cast<uint32_t>(doubleClickTime) &&
                   std::hypot(point.x - self->lastPressPoint_.x, point.y - self->lastPressPoint_.y) <=
                       doubleClickDistance;
      self->clickCount_ = again ? self->clickCount_ + 1 : 1;
      self->lastPressTime_ = millis;
      self->lastPressPoint_ = point;
      self->lastPressButton_ = static_cast<int>(button);
      self->pressedOnCanvas_ = true;
      self->pressedButton_ = static_cast<int>(button);
      self->pointer_ = point;
      self->momentum_.cancel();
      gtk_widget_grab_focus(self->canvas_.get());
      EventType down = button == GDK_BUTTON_PRIMARY ? EventType::kLeftMouseDown : EventType::kRightMouseDown;
      self->deliver(*window, Event::mouse(down, point, time, flags, self->clickCount_));
      if (window->isDraggingWindow()) self->beginMove(*window, event);
      return TRUE;
    }
    case GDK_BUTTON_RELEASE: {
      guint button = gdk_button_event_get_button(event);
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
      if (!self->pressedOnCanvas_) {
        self->deliver(*window, Event::mouse(EventType::kMouseMoved, self->canvasPoint(event), time, flags));
      }
      return FALSE;
    default:
      return FALSE;
  }
}

gboolean WindowCanvas::onNativePress(GtkEventControllerLegacy*, GdkEvent* event, WindowCanvas* self) {
  std::shared_ptr<Window> window = self->window_.lock();
  if (!window || gdk_event_get_event_type(event) != GDK_BUTTON_PRESS) return FALSE;
  const Point point = self->canvasPoint(event);
  NativeChild* native = self->nativeAt(point);
  // An editable page takes GTK's focus only once its web process has handled the press, and the
  // keys typed meanwhile would go to the window, out of the page's reach: it has the keyboard
  // before it sees the press, as a text field has. The press goes on to it. A view the kit finds
  // there instead (one that keeps the keyboard while its page loads) decides for itself.
  if (native == nullptr || native->keys() != NativeKeys::kEveryKey) return FALSE;
  std::shared_ptr<View> view = native->view();
  if (!view || !window->rootView() || window->rootView()->hitTest(point) != view.get()) return FALSE;
  if (!native->hasFocus() && window->makeFirstResponder(view.get()) && !native->hasFocus()) {
    native->grabFocus();
  }
  if (native->hasFocus()) {
    // The engine names the press to the page by its point in the window's surface.
    Point inSurface;
    gdk_event_get_position(event, &inSurface.x, &inSurface.y);
    self->holdKeysFor(view, inSurface);
  }
  return FALSE;
}

void WindowCanvas::holdKeysFor(const std::shared_ptr<View>& page, Point point) {
  auto web = std::dynamic_pointer_cast<GtkWebView>(page);
  if (!web) return;
  // A press on another page ends the holding for the first: its keys came before this press.
  if (held_ && held_->page.lock() != page) releaseHeldKeys();
  if (!held_) {
    held_ = std::make_shared<HeldKeys>();
    held_->page = page;
    held_->listener = web->whenPressHandled([this](Point reported) { pressReported(reported); });
  }
  // The engine handles a page's presses in order: the keys wait for the last one's report. An
  // answer to a question asked before this press says nothing of it.
  held_->presses.push_back(point);
  held_->lastPress = g_get_monotonic_time();
  ++held_->question;
  held_->answers = 0;
  held_->quietAnswers = 0;
  held_->capDeferred = false;
  if (held_->bound != 0) g_source_remove(held_->bound);
  held_->bound = g_timeout_add(kHeldKeysBound, &WindowCanvas::onHeldKeysBound, this);
}

void WindowCanvas::pressReported(Point point) {
  if (!held_) return;
  // The engine hands the page whole points; a report while releasing (none to wait for) changes
  // nothing.
  auto names = [point](Point pressed) {
    return std::abs(pressed.x - point.x) <= 1 && std::abs(pressed.y - point.y) <= 1;
  };
  auto found = std::find_if(held_->presses.begin(), held_->presses.end(), names);
  if (found == held_->presses.end()) return;
  held_->presses.erase(held_->presses.begin(), found + 1);
  if (held_->presses.empty()) releaseHeldKeys();
}

gboolean WindowCanvas::onHeldKeysBound(gpointer data) {
  auto* self = static_cast<WindowCanvas*>(data);
  guard("held keys' bound", [self] {
    if (!self->held_) return;
    // Counted from now, not from the press: with this loop held up past the bound, a cap counted
    // from the press would leave the page little time or none to answer, and let the keys go
    // before the engine had sent it the press.
    self->armCap();
    self->askPage();
  });
  return G_SOURCE_REMOVE;
}

void WindowCanvas::armCap() {
  held_->capDue = g_get_monotonic_time() + gint64{kHeldKeysCap - kHeldKeysBound} * 1000;
  held_->bound = g_timeout_add(kHeldKeysCap - kHeldKeysBound, &WindowCanvas::onHeldKeysCap, this);
}

gboolean WindowCanvas::onHeldKeysCap(gpointer data) {
  auto* self = static_cast<WindowCanvas*>(data);
  guard("held keys' cap", [self] {
    if (!self->held_) return;
    self->held_->bound = 0;
    // Come late, the cap found this loop held up, the page's answers waiting behind it: the page
    // gets its time once more, once a press, so that the wait stays bounded.
    const gint64 late = g_get_monotonic_time() - self->held_->capDue;
    if (!self->held_->capDeferred && late > gint64{kHeldKeysBound} * 1000) {
      self->held_->capDeferred = true;
      self->armCap();
      return;
    }
    // The pointer kept moving over the page, or the page stayed busy.
    Log::info("an editable page did not report a press nor catch up within " + std::to_string(kHeldKeysCap) +
              " ms (" + std::to_string(self->held_->sinceLastPress()) + " ms after it, " +
              std::to_string(self->held_->answers) + " answers" +
              (self->held_->capDeferred ? ", put off once" : "") + "): " + self->held_->goingNow());
    self->releaseHeldKeys();
  });
  return G_SOURCE_REMOVE;
}

void WindowCanvas::askPage() {
  auto web = std::dynamic_pointer_cast<GtkWebView>(held_->page.lock());
  if (!web) {
    releaseHeldKeys();  // drops the keys of the page that went
    return;
  }
  const uint64_t question = ++held_->question;
  web->whenPageAnswers([this, holding = std::weak_ptr<HeldKeys>(held_), question](int events) {
    // A holding still alive is this canvas's, alive too.
    if (std::shared_ptr<HeldKeys> held = holding.lock(); held && held->question == question) {
      pageAnswered(events);
    }
  });
}

void WindowCanvas::pageAnswered(int events) {
  // The page acknowledges the last event it handled at the update its answer waited for, and the
  // engine sends the next one after: only the answer after that one tells that no more came.
  ++held_->answers;
  held_->quietAnswers = events > 0 ? 0 : held_->quietAnswers + 1;
  if (held_->quietAnswers < 2) {
    askPage();
    return;
  }
  // A press that raises no mousedown (the page's scroll bar) is never reported: not worth a
  // warning each time.
  Log::info("an editable page did not report a press within " + std::to_string(kHeldKeysBound) +
            " ms and has caught up " + std::to_string(held_->sinceLastPress()) + " ms after it: " +
            held_->goingNow());
  releaseHeldKeys();
}

bool WindowCanvas::holdsKeysOf(NativeChild* focused) {
  if (!held_) return false;
  std::shared_ptr<View> page = held_->page.lock();
  // The keys of a page that has gone go nowhere; those typed since go their usual way.
  if (!page) releaseHeldKeys();
  return page && focused != nullptr && focused->view() == page;
}

void WindowCanvas::releaseHeldKeys() {
  if (!held_) return;
  if (held_->bound != 0) g_source_remove(held_->bound);
  held_->bound = 0;
  held_->presses.clear();
  ++held_->question;
  std::shared_ptr<View> page = held_->page.lock();
  if (!page) {
    if (!held_->keys.empty()) {
      Log::info("an editable page went while holding its keys: " + std::to_string(held_->keys.size()) +
                " key events are dropped");
    }
    held_.reset();
    return;
  }
  // One key at a time, the holding kept meanwhile: a key can run a nested loop (an alert it
  // opens), and the keys typed there, and a press on the page, come after the keys still held.
  while (held_ && held_->presses.empty() && !held_->keys.empty()) {
    const Event key = held_->keys.front();
    held_->keys.erase(held_->keys.begin());
    // Each key may change the window: it is looked at again for every key.
    std::shared_ptr<Window> window = window_.lock();
    if (!window) break;
    if (key.type == EventType::kKeyDown && page->window() == window.get() &&
        window->firstResponder() == page.get() && !Window::meetsKeyEquivalentsFirst(key) &&
        !isWindowsKey(key)) {
      // The modifiers held now were reported as they changed: the key's own are those of its time,
      // while the page reads it.
      Event::setCurrentModifierFlags(key.modifierFlags & kDeviceIndependentModifierMask);
      page->interpretKeyEvents(key);
      Event::setCurrentModifierFlags(reportedFlags_);
      afterKit();
    } else {
      deliverLate(*window, key);
    }
  }
  // A press made meanwhile holds the rest; a nested release may have ended the holding already.
  if (!held_ || !held_->presses.empty() || held_->page.lock() != page) return;
  if (auto web = std::dynamic_pointer_cast<GtkWebView>(page)) web->forgetPressListener(held_->listener);
  held_.reset();
}

bool WindowCanvas::isWindowsKey(const Event& key) {
  // The key loop's and Escape's keys go on to the window, as when the page declines them.
  const std::optional<std::string> command = keyBindingForEvent(key).command;
  return command == "insertTab" || command == "insertBacktab" || command == "cancelOperation";
}

bool WindowCanvas::endsHolding(const Event& key, guint keyval) {
  // A key that types nothing and asks for no command (a dead key, the start of a composed
  // sequence) is the input method's, which a handed-over key skips: the page takes it, and what
  // follows, itself.
  if (key.type != EventType::kKeyDown || isModifierKey(keyval) || Window::meetsKeyEquivalentsFirst(key)) {
    return false;
  }
  const KeyBinding binding = keyBindingForEvent(key);
  return !binding.command && binding.text.empty();
}

void WindowCanvas::beginMove(Window& window, GdkEvent* press) {
  // The window system moves the window from here on and keeps the pointer: the press ends now for
  // the kit.
  window.endWindowDrag();
  pressedOnCanvas_ = false;
  GtkNative* native = gtk_widget_get_native(canvas_.get());
  GdkSurface* surface = native != nullptr ? gtk_native_get_surface(native) : nullptr;
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
  double x = 0, y = 0;
  gdk_event_get_position(press, &x, &y);
  gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), gdk_event_get_device(press),
                          static_cast<int>(gdk_button_event_get_button(press)), x, y,
                          gdk_event_get_time(press));
}

std::optional<GdkSurfaceEdge> WindowCanvas::resizeEdgeOf(GdkEvent* event) const {
  // The host mirrors the kit window's style and state in its GTK window: only a resizable one
  // without decoration lacks edges of its own. A popover has none.
  GtkNative* native = gtk_widget_get_native(canvas_.get());
  if (native == nullptr || !GTK_IS_WINDOW(native)) return std::nullopt;
  GtkWindow* gtkWindow = GTK_WINDOW(native);
  if (gtk_window_get_decorated(gtkWindow) || !gtk_window_get_resizable(gtkWindow) ||
      gtk_window_is_maximized(gtkWindow) || gtk_window_is_fullscreen(gtkWindow)) {
    return std::nullopt;
  }
  double x = 0, y = 0, sx = 0, sy = 0;
  gdk_event_get_position(event, &x, &y);
  gtk_native_get_surface_transform(native, &sx, &sy);
  Size size{static_cast<double>(gtk_widget_get_width(GTK_WIDGET(native))),
            static_cast<double>(gtk_widget_get_height(GTK_WIDGET(native)))};
  return resizeEdgeAt(size, {x - sx, y - sy});
}

void WindowCanvas::showResizeCursor(std::optional<GdkSurfaceEdge> edge) {
  if (edge == cursorEdge_) return;
  cursorEdge_ = edge;
  gtk_widget_set_cursor_from_name(canvas_.get(), edge ? resizeCursorName(*edge) : nullptr);
}

void WindowCanvas::beginResize(Window& window, GdkSurfaceEdge edge, GdkEvent* press) {
  GtkNative* native = gtk_widget_get_native(canvas_.get());
  GdkSurface* surface = native != nullptr ? gtk_native_get_surface(native) : nullptr;
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
  window.beginLiveResize();
  double x = 0, y = 0;
  gdk_event_get_position(press, &x, &y);
  gdk_toplevel_begin_resize(GDK_TOPLEVEL(surface), edge, gdk_event_get_device(press),
                            static_cast<int>(gdk_button_event_get_button(press)), x, y, gdk_event_get_time(press));
  if (callbacks_.activity) callbacks_.activity();
}

gboolean WindowCanvas::onEdgePointer(GtkEventControllerLegacy*, GdkEvent* event, WindowCanvas* self) {
  std::shared_ptr<Window> window = self->window_.lock();
  if (!window) return FALSE;
  switch (gdk_event_get_event_type(event)) {
    case GDK_MOTION_NOTIFY:
      // A press under way keeps its cursor.
      if (!self->pressedOnCanvas_) self->showResizeCursor(self->resizeEdgeOf(event));
      return FALSE;
    case GDK_BUTTON_PRESS: {
      if (gdk_button_event_get_button(event) != GDK_BUTTON_PRIMARY) return FALSE;
      std::optional<GdkSurfaceEdge> edge = self->resizeEdgeOf(event);
      if (!edge) return FALSE;
      self->beginResize(*window, *edge, event);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Scrolling.

void WindowCanvas::onScrollBegin(GtkEventControllerScroll*, WindowCanvas* self) {
  self->inGesture_ = true;
  self->gestureBegan_ = false;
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
    self->scrollOverNative_ = self->inGesture_;
    return FALSE;
  }
  self->pointer_ = point;
  bool wheel = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_WHEEL;
  EventPhase phase = EventPhase::kNone;
  if (self->inGesture_ && !wheel) {
    phase = self->gestureBegan_ ? EventPhase::kChanged : EventPhase::kBegan;
    self->gestureBegan_ = true;
  }
  Event event = Event::scroll(point, -dx, -dy, phase, seconds(gdk_event_get_time(current)));
  event.hasPreciseScrollingDeltas = !wheel;
  event.modifierFlags = modifierFlags(gdk_event_get_modifier_state(current));
  self->deliver(*window, event);
  return TRUE;
}

void WindowCanvas::onScrollEnd(GtkEventControllerScroll*, WindowCanvas* self) {
  std::shared_ptr<Window> window = self->window_.lock();
  bool began = self->gestureBegan_;
  self->inGesture_ = false;
  self->gestureBegan_ = false;
  if (!window || !began) return;
  Event end = Event::scroll(self->pointer_, 0, 0, EventPhase::kEnded, g_get_monotonic_time() / 1e6);
  end.modifierFlags = self->reportedFlags_;
  self->deliver(*window, end);
}

void WindowCanvas::onDecelerate(GtkEventControllerScroll*, double vx, double vy, WindowCanvas* self) {
  if (self->scrollOverNative_) return;
  if (self->momentum_.start(-vx, -vy, g_get_monotonic_time() / 1e6)) self->requestFrame();
}

// Keys.

void WindowCanvas::attachKeys(GtkWidget* root) {
  GtkEventController* capture = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(capture, GTK_PHASE_CAPTURE);
  signals_.connect(capture, "key-pressed", G_CALLBACK((&Guarded<&WindowCanvas::onKeyCaptured, TRUE>::call)),
                   this);
  signals_.connect(capture, "key-released", G_CALLBACK((&Guarded<&WindowCanvas::onKeyReleased>::call)), this);
  signals_.connect(capture, "modifiers", G_CALLBACK((&Guarded<&WindowCanvas::onModifiers>::call)), this);
  gtk_widget_add_controller(root, capture);

  GtkEventController* bubble = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(bubble, GTK_PHASE_BUBBLE);
  signals_.connect(bubble, "key-pressed", G_CALLBACK((&Guarded<&WindowCanvas::onKeyDeclined, TRUE>::call)),
                   this);
  gtk_widget_add_controller(root, bubble);

  GtkEventController* focus = gtk_event_controller_focus_new();
  signals_.connect(focus, "leave", G_CALLBACK((&Guarded<&WindowCanvas::onKeyFocusLeft>::call)), this);
  gtk_widget_add_controller(root, focus);
}

std::optional<Event> WindowCanvas::keyEventOf(GtkEventControllerKey* controller, EventType type, guint keyval,
                                              guint keycode, GdkModifierType state) {
  GdkEvent* current = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
  // Keys of a popover shown over this window are the popover's own (popover_host.h).
  GtkWidget* root = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
  GtkRoot* gtkRoot = gtk_widget_get_root(canvas_.get());
  GtkWidget* focus = gtkRoot ? gtk_root_get_focus(gtkRoot) : nullptr;
  GtkWidget* popover = focus ? gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER) : nullptr;
  if (popover != (GTK_IS_POPOVER(root) ? root : nullptr)) return std::nullopt;

  guint baseKeyval = keyval;
  if (current != nullptr) {
    gdk_display_translate_key(gdk_event_get_display(current), keycode, GdkModifierType(0),
                              static_cast<int>(gdk_key_event_get_layout(current)), &baseKeyval, nullptr, nullptr,
                              nullptr);
  }
  bool repeat = false;
  auto down = std::find_if(keysDown_.begin(), keysDown_.end(),
                           [keycode](const HeldKey& held) { return held.keycode == keycode; });
  if (type == EventType::kKeyDown) {
    repeat = down != keysDown_.end();
    if (!repeat) keysDown_.push_back({keycode, keyval});
  } else if (down != keysDown_.end()) {
    keysDown_.erase(down);
  }
  double time = current ? seconds(gdk_event_get_time(current)) : g_get_monotonic_time() / 1e6;
  return keyEvent(type, keyval, baseKeyval, state, time, repeat);
}

gboolean WindowCanvas::onKeyCaptured(GtkEventControllerKey* controller, guint keyval, guint keycode,
                                     GdkModifierType state, WindowCanvas* self) {
  GdkEvent* current = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
  if (LetGo* before = self->letThrough_.find(current)) {
    before->cameBack = true;
    return FALSE;
  }
  std::optional<Event> passed;
  gboolean taken = self->captureKey(controller, keyval, keycode, state, passed);
  if (!taken) self->letThrough_.letGo(current, LetGo{std::move(passed), false});
  return taken;
}

gboolean WindowCanvas::captureKey(GtkEventControllerKey* controller, guint keyval, guint keycode,
                                  GdkModifierType state, std::optional<Event>& passed) {
  std::shared_ptr<Window> window = window_.lock();
  if (window && isModifierKey(keyval)) modifierKeyChanged(*window, keyval, keycode, state, true);
  std::optional<Event> event = keyEventOf(controller, EventType::kKeyDown, keyval, keycode, state);
  if (!window || !event) return FALSE;
  NativeChild* focused = focusedNative();
  if (holdsKeysOf(focused)) {
    if (!endsHolding(*event, keyval)) {
      held_->keys.push_back(*event);
      return TRUE;
    }
    releaseHeldKeys();
    focused = focusedNative();
  }
  if (NativeChild* native = focused) {
    switch (keyRouteOf(*event, native->keys())) {
      case KeyRoute::kWidgetFirst:
        passed = *event;
        return FALSE;
      case KeyRoute::kKit:
        break;
    }
  }
  deliver(*window, *event);
  return TRUE;
}

gboolean WindowCanvas::onKeyDeclined(GtkEventControllerKey* controller, guint, guint, GdkModifierType,
                                     WindowCanvas* self) {
  GdkEvent* current = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
  std::optional<LetGo> declined = self->letThrough_.take(current);
  std::shared_ptr<Window> window = self->window_.lock();
  if (!window || !declined || !declined->passed) return FALSE;
  // A press handed back carries the modifiers of its time; one declined in the same dispatch (a
  // text field), those held now: told first if they changed.
  if (declined->cameBack) {
    self->deliverLate(*window, *declined->passed);
  } else {
    self->deliver(*window, *declined->passed);
  }
  return TRUE;
}

void WindowCanvas::onKeyReleased(GtkEventControllerKey* controller, guint keyval, guint keycode,
                                 GdkModifierType state, WindowCanvas* self) {
  std::shared_ptr<Window> window = self->window_.lock();
  if (window && isModifierKey(keyval)) self->modifierKeyChanged(*window, keyval, keycode, state, false);
  std::optional<Event> event = self->keyEventOf(controller, EventType::kKeyUp, keyval, keycode, state);
  if (!window || !event) return;
  // A key held goes up after it goes down.
  if (self->holdsKeysOf(self->focusedNative())) {
    self->held_->keys.push_back(*event);
    return;
  }
  self->deliver(*window, *event);
}

void WindowCanvas::modifierKeyChanged(Window& window, guint keyval, guint keycode, GdkModifierType state,
                                      bool pressed) {
  std::vector<guint> othersHeld;
  for (const HeldKey& held : keysDown_) {
    if (held.keycode != keycode) othersHeld.push_back(held.keyval);
  }
  uint64_t flags = modifierFlags(stateAfterModifierKey(keyval, state, pressed, othersHeld));
  if (flags != reportedFlags_) deliver(window, Event::flagsChanged(flags, g_get_monotonic_time() / 1e6));
}

void WindowCanvas::onKeyFocusLeft(GtkEventControllerFocus*, WindowCanvas* self) {
  // The keys passed to a native widget stay: one it declines comes back to the window, keyboard or
  // not, and goes to the kit.
  self->keysDown_.clear();
  if (const HeldKeys* held = self->held_.get();
      held && !held->presses.empty() && !held->keys.empty() && !held->page.expired()) {
    Log::info("the keyboard left the window while an editable page's press was awaited: " + held->goingNow());
  }
  // The keys typed before the keyboard left were the page's.
  self->releaseHeldKeys();
  // The releases of the keys held go elsewhere now.
  std::shared_ptr<Window> window = self->window_.lock();
  if (window && self->reportedFlags_ != 0) {
    self->deliver(*window, Event::flagsChanged(0, g_get_monotonic_time() / 1e6));
  }
}

gboolean WindowCanvas::onModifiers(GtkEventControllerKey* controller, GdkModifierType state,
                                   WindowCanvas* self) {
  std::shared_ptr<Window> window = self->window_.lock();
  // A declined press coming back carries the modifiers of its time.
  GdkEvent* current = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
  if (self->letThrough_.find(current) != nullptr) return FALSE;
  if (window && modifierFlags(state) != self->reportedFlags_) {
    self->deliver(*window, Event::flagsChanged(modifierFlags(state), g_get_monotonic_time() / 1e6));
  }
  return FALSE;
}

GdkContentProvider* WindowCanvas::onDragPrepare(GtkDragSource*, double, double, WindowCanvas* self) {
  auto services = std::dynamic_pointer_cast<GtkAppServices>(AppServices::shared());
  if (!services || !self->pressedOnCanvas_) return nullptr;
  std::optional<DragPayload> payload = services->takePendingDrag();
  return payload ? contentProviderFor(*payload) : nullptr;
}

void WindowCanvas::onDragEnd(GtkDragSource*, GdkDrag*, gboolean, WindowCanvas* self) {
  std::shared_ptr<Window> window = self->window_.lock();
  if (!window || !self->pressedOnCanvas_) return;
  self->pressedOnCanvas_ = false;
  EventType up = self->pressedButton_ == GDK_BUTTON_PRIMARY ? EventType::kLeftMouseUp : EventType::kRightMouseUp;
  self->deliver(*window, Event::mouse(up, self->pointer_, g_get_monotonic_time() / 1e6, self->reportedFlags_,
                                      self->clickCount_));
}

void WindowCanvas::onScaleChanged(GObject*, GParamSpec*, WindowCanvas* self) {
  self->damage_.invalidate();
  self->requestFrame();
}

}  // namespace kui::gtk
