// Window move and resize: a window drag the kit begins is handed to the window system, and a
// resizable window that GTK does not decorate gets resize edges of the canvas's own.
#include "ui/kit/gtk/window_canvas.h"

namespace kui::gtk {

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

}  // namespace kui::gtk
