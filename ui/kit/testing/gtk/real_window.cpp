/*
 * Finds the GTK widget that draws a window, turns the main loop until it has painted, renders it
 * into a Picture and sends it input by running xdotool. The waits end in gtk::runUntil, and a
 * capture waits for a fresh paint before it reads anything. Points of the window become points of
 * its X window through an offset that RealInput measures once, when it is built. So the window
 * should be shown first: built without an X surface, a RealInput keeps an empty window id and its
 * calls that take a point return false.
 */
#include "ui/kit/testing/gtk/real_window.h"

#include <gdk/x11/gdkx.h>
#include <glib/gstdio.h>

#include <cmath>
#include <cstring>

#include "ui/kit/application.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/gtk/window_canvas.h"

namespace kui::testing {

namespace {

// The pointer is borrowed: the shared presenter held here is let go on return, so the result must
// not be kept as if it owned the canvas. Null when there is no GTK presenter.
gtk::WindowCanvas* canvasOf(const Window& window) {
  std::shared_ptr<gtk::GtkPresenter> presenter = gtk::presenter();
  return presenter ? presenter->canvasOf(window) : nullptr;
}

// The id in decimal, as xdotool's --window takes it. Empty when the widget has no surface yet or
// the display is not X11; callers read that as "no input can be sent".
std::string xidOf(GtkWidget* widget) {
  GtkNative* native = gtk_widget_get_native(widget);
  GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return "";
  return std::to_string(gdk_x11_surface_get_xid(surface));
}

// Where a point of the widget lies in its X window.
std::optional<Point> inSurface(GtkWidget* widget, Point point) {
  GtkNative* native = gtk_widget_get_native(widget);
  if (native == nullptr) return std::nullopt;
  graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(point.x), static_cast<float>(point.y));
  graphene_point_t out;
  if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &in, &out)) return std::nullopt;
  // The first step ends in the coordinates of the native widget, whose origin may lie inside the
  // surface (shadows drawn around a window, say). With a transform of (14, 12), the point (10, 20)
  // becomes (24, 32).
  double sx = 0, sy = 0;
  gtk_native_get_surface_transform(native, &sx, &sy);
  return Point{out.x + sx, out.y + sy};
}

// Searches depth first, so the first match in tree order wins; the label must match exactly. Check
// buttons are asked apart because in GTK 4 they are not GtkButtons. A button without a label text
// gives null, and the search goes on into its children.
GtkWidget* findButton(GtkWidget* widget, const std::string& label) {
  const char* text = GTK_IS_BUTTON(widget)         ? gtk_button_get_label(GTK_BUTTON(widget))
                     : GTK_IS_CHECK_BUTTON(widget) ? gtk_check_button_get_label(GTK_CHECK_BUTTON(widget))
                                                   : nullptr;
  if (text != nullptr && label == text) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = findButton(child, label)) return found;
  }
  return nullptr;
}

// xdotool takes whole pixels, and std::to_string of a double would write "12.000000".
std::string number(double value) { return std::to_string(std::lround(value)); }

}  // namespace

bool installRealBackend() { return gtk::install(); }

bool waitFor(const std::function<bool()>& done, Duration timeout) { return gtk::runUntil(done, timeout); }

bool waitForFrame(const Window& window) {
  gtk::WindowCanvas* canvas = canvasOf(window);
  if (canvas == nullptr) return false;
  canvas->requestFrame();
  return waitFor([&window] {
    // The canvas is looked up again on each turn, since the loop may run code that takes the
    // window's canvas away; the wait then runs to its time-out instead of using an old pointer.
    gtk::WindowCanvas* now = canvasOf(window);
    return now != nullptr && now->isSettled() && gtk_widget_get_mapped(now->widget());
  });
}

bool showAndWait(const std::shared_ptr<Window>& window) {
  window->makeKeyAndOrderFront();
  gtk::WindowCanvas* canvas = canvasOf(*window);
  if (canvas == nullptr) return false;
  // A window just ordered front has not been mapped or drawn yet. Once a first frame exists,
  // waitForFrame asks for another, which takes in changes made meanwhile.
  if (!waitFor([canvas] { return gtk_widget_get_mapped(canvas->widget()) && canvas->framesDrawn() > 0; })) {
    return false;
  }
  return waitForFrame(*window);
}

std::optional<Picture> capture(const Window& window) {
  gtk::WindowCanvas* canvas = canvasOf(window);
  if (canvas == nullptr || !waitForFrame(window)) return std::nullopt;
  return capture(canvas->widget());
}

bool waitForPaint(GtkWidget* widget) {
  if (!waitFor([widget] { return gtk_widget_get_mapped(widget) && gtk_widget_get_frame_clock(widget) != nullptr; })) {
    return false;
  }
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  bool painted = false;
  // The handler writes to a local variable, so it must be disconnected before this method returns,
  // on the time-out too. It is connected before the draw is queued so that the paint cannot be
  // missed.
  gulong handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* done) { *done = true; }),
                                            &painted);
  // An idle frame clock emits nothing; queuing a draw makes it run a frame.
  gtk_widget_queue_draw(widget);
  bool done = waitFor([&painted] { return painted; });
  g_signal_handler_disconnect(clock, handler);
  return done;
}

std::optional<Picture> capture(GtkWidget* widget) {
  if (!waitForPaint(widget)) return std::nullopt;
  int width = gtk_widget_get_width(widget);
  int height = gtk_widget_get_height(widget);
  GtkNative* native = gtk_widget_get_native(widget);
  if (width <= 0 || height <= 0 || native == nullptr) return std::nullopt;
  GdkPaintable* paintable = gtk_widget_paintable_new(widget);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, width, height);
  // Frees the snapshot and hands over its node, which is null when the widget drew nothing.
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  g_object_unref(paintable);
  if (node == nullptr) return std::nullopt;
  // The viewport cuts the picture to the widget's own bounds, so what is drawn outside them is
  // left out.
  graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
  GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(native), node, &viewport);
  gsk_render_node_unref(node);
  Picture picture(gdk_texture_get_width(texture), gdk_texture_get_height(texture));
  // GDK downloads in cairo's premultiplied ARGB layout, which is the one Picture keeps, so no
  // conversion is needed. The stride is in bytes: a picture 200 pixels wide has rows of 800.
  gdk_texture_download(texture, reinterpret_cast<guchar*>(&picture.at(0, 0)),
                       static_cast<gsize>(picture.width()) * sizeof(uint32_t));
  g_object_unref(texture);
  return picture;
}

// Answers an empty string when the picture could not be written.
std::string savePicture(const Picture& picture, const std::string& name) {
  const char* folder = g_getenv("KUI_TEST_PICTURES");
  std::string dir = folder != nullptr ? folder : "test-pictures";
  g_mkdir_with_parents(dir.c_str(), 0755);
  std::string path = dir + "/" + name + ".png";
  return picture.writePNG(path) ? path : "";
}

// Blocks until the process ends, so the argument pointers stay valid without copies. The main loop
// does not turn meanwhile: GTK handles the events sent here at the next wait. No shell is
// involved, so arguments need no quoting.
bool xdotool(const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>("xdotool")};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                    &error)) {
    g_printerr("xdotool could not run: %s\n", error->message);
    g_error_free(error);
    return false;
  }
  return g_spawn_check_wait_status(status, nullptr);
}

KeyPresses::KeyPresses(GtkWidget* widget) : widget_(widget), controller_(gtk_event_controller_key_new()) {
  // The capture phase runs before the widget's own handling, so keys it consumes are counted too.
  gtk_event_controller_set_propagation_phase(controller_, GTK_PHASE_CAPTURE);
  g_signal_connect(controller_, "key-pressed", G_CALLBACK(&KeyPresses::pressed), this);
  gtk_widget_add_controller(widget_, controller_);
}

// Removing the controller also ends the signal connection, which holds a bare pointer to this
// object.
KeyPresses::~KeyPresses() { gtk_widget_remove_controller(widget_, controller_); }

gboolean KeyPresses::pressed(GtkEventControllerKey*, guint, guint, GdkModifierType, KeyPresses* self) {
  ++self->count_;
  // FALSE lets the key go on to the widget.
  return FALSE;
}

RealInput::RealInput(const Window& window) {
  gtk::WindowCanvas* canvas = canvasOf(window);
  if (canvas == nullptr) return;
  canvas_ = gtk::GObjectRef<GtkWidget>::retain(canvas->widget());
  xid_ = xidOf(canvas->widget());
  offset_ = inSurface(canvas->widget(), {0, 0}).value_or(Point{});
  if (!xid_.empty()) xdotool({"windowfocus", "--sync", xid_});
  GtkRoot* root = gtk_widget_get_root(canvas->widget());
  if (root != nullptr && GTK_IS_WINDOW(root)) {
    // xdotool returns when the X server has moved the focus, but GTK learns of it only when its
    // loop turns. Keys typed after this find the window active.
    waitFor([root] { return gtk_window_is_active(GTK_WINDOW(root)); });
  }
}

// Appends one move to a command being built, so that moves and clicks can share a process. With an
// offset of (14, 12), the point (10.4, 20.6) becomes 24 and 33. Without an X window it appends
// nothing and returns false.
bool RealInput::toWindow(Point point, std::vector<std::string>& arguments) const {
  if (xid_.empty()) return false;
  const long x = std::lround(point.x + offset_.x), y = std::lround(point.y + offset_.y);
  arguments.push_back("mousemove");
  // xdotool's wait for the pointer to move waits on (for seconds) where it has nowhere to go.
  if (!pointerAt(x, y)) arguments.push_back("--sync");
  arguments.insert(arguments.end(), {"--window", xid_, std::to_string(x), std::to_string(y)});
  return true;
}

// Compares in surface coordinates rounded as in toWindow. When the position cannot be had, it
// answers false and the move is made with --sync.
bool RealInput::pointerAt(long x, long y) const {
  GtkNative* native = gtk_widget_get_native(canvas_.get());
  GdkSurface* surface = native != nullptr ? gtk_native_get_surface(native) : nullptr;
  if (surface == nullptr) return false;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_surface_get_display(surface)));
  double px = 0, py = 0;
  return pointer != nullptr && gdk_surface_get_device_position(surface, pointer, &px, &py, nullptr) &&
         std::lround(px) == x && std::lround(py) == y;
}

bool RealInput::moveTo(Point point) {
  std::vector<std::string> arguments;
  return toWindow(point, arguments) && xdotool(arguments);
}

// Acts wherever the pointer is, so call moveTo first.
bool RealInput::press(int button) { return xdotool({"mousedown", std::to_string(button)}); }

bool RealInput::release(int button) { return xdotool({"mouseup", std::to_string(button)}); }

bool RealInput::click(Point point, int button) {
  std::vector<std::string> arguments;
  if (!toWindow(point, arguments)) return false;
  arguments.insert(arguments.end(), {"click", std::to_string(button)});
  return xdotool(arguments);
}

bool RealInput::doubleClick(Point point) {
  std::vector<std::string> arguments;
  if (!toWindow(point, arguments)) return false;
  arguments.insert(arguments.end(), {"click", "--repeat", "2", "--delay", "50", "1"});
  return xdotool(arguments);
}

bool RealInput::drag(Point from, Point to, int steps) {
  std::vector<std::string> arguments;
  if (!toWindow(from, arguments)) return false;
  arguments.insert(arguments.end(), {"mousedown", "1"});
  for (int i = 1; i <= steps; ++i) {
    // From x 0 to 100 in 4 steps the moves go to 25, 50, 75 and 100; the last has t = 1 and lands
    // on `to`. With no steps the button is released where it was pressed.
    double t = static_cast<double>(i) / steps;
    toWindow({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, arguments);
  }
  arguments.insert(arguments.end(), {"mouseup", "1"});
  return xdotool(arguments);
}

// Keys go to whatever window has the X focus, which the constructor gave to this one. Modifiers
// held down are lifted for the time of the command, so they do not mix in.
bool RealInput::key(const std::string& combination) { return xdotool({"key", "--clearmodifiers", combination}); }

bool RealInput::clickDialogButton(GtkWindow* dialog, const std::string& label) {
  GtkWidget* button = findButton(GTK_WIDGET(dialog), label);
  if (button == nullptr) return false;
  // The centre needs a laid-out button: before that its width is 0. A button of 80 by 34 is
  // clicked at (40, 17) of its own coordinates.
  if (!waitFor([button] { return gtk_widget_get_mapped(button) && gtk_widget_get_width(button) > 0; })) return false;
  std::optional<Point> center =
      inSurface(button, {gtk_widget_get_width(button) / 2.0, gtk_widget_get_height(button) / 2.0});
  // The id is taken from the button, as a dialog has an X window of its own.
  std::string xid = xidOf(button);
  if (!center || xid.empty()) return false;
  xdotool({"windowfocus", "--sync", xid});
  return xdotool({"mousemove", "--sync", "--window", xid, number(center->x), number(center->y), "click", "1"});
}

}  // namespace kui::testing
