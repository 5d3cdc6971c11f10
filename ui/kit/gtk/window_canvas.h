// A kit window inside GTK: its canvas (canvas.h), on which its view tree is drawn, the native
// widgets of its editing and web views over it (native_child.h), and GTK's input made the kit's
// events. A window host (a GtkWindow, window_host.h) or a popover host holds one.
//
// Frames. Anything that may change a kit window (an event, run-loop work, a web view's callback)
// asks for a frame. In the frame clock's update phase the canvas lays the window out, places its
// native widgets, matches GTK's focus with the kit's first responder, works out what is dirty
// (damage.h) and asks GTK to draw. The canvas is cut into tiles, each the render nodes of the
// tree's drawing within it (snapshot_draw_context.h: GTK's own nodes, vector drawing, so any scale
// factor is honoured); a frame records again only the tiles the dirty rectangles touch and hands
// GTK the others' nodes unchanged. GTK's renderer compares a recorded tile's nodes with the last
// ones and redraws only what differs, as it does for its own widgets, rather than sending the
// window's pixels. While layers animate or scroll
// momentum runs, each frame asks for the next; then the canvas rests.
//
// Size. A size GTK gives the canvas (the user resized the window) becomes the kit window's
// content size; a content size the kit sets is asked of the window host (resizeRequest).
//
// Events, in window coordinates, to the kit window's sendEvent:
// - mouse buttons, moves and drags with click counts by GTK's double-click settings; a press on
//   a native widget stays the widget's, unless the kit draws one of its views over the widget there
//   (native_covers.h: a control floating over a page), which the canvas draws over the natives and
//   whose presses, moves and scrolls are the kit's. A press the kit turns into a window drag
//   (Window::performWindowDrag) is handed to the window system, which moves the window.
// - edges: a resizable window that GTK does not decorate (one that draws its own title bar) has no
//   frame to grab, so the canvas gives it resize edges of its own. Within kResizeMargin of the
//   window's edges the pointer shows the edge's resize cursor, and a primary press there is not
//   the kit's: the window hears beginLiveResize and the window system resizes it (the new size
//   comes back as any resize does). Full screen and maximized windows have no edges.
// - scrolls: wheel steps as lines, smooth deltas as points, a touchpad gesture's begin and end as
//   phases, and momentum made after it (scroll_momentum.h). Over a native widget that scrolls
//   itself (a text view, a web page taller than its view) the widget scrolls instead.
// - a drag the kit begins for other programs (AppServices::beginDrag during a mouse drag) starts
//   once the pointer passes GTK's drag threshold; its end is a mouse up for the kit.
// - keys (attachKeys): internal/native_keys.h says which keys a native widget gets first. Every other
//   key goes to the kit's key window (this window, or a window shown above it) and GTK does
//   nothing more with it; a key a native widget declines goes to the kit after it (a page answers
//   later, in order: the keys wait in the engine, which hands a declined press back through the
//   window, the same event, which the canvas hears once). An editable page gets every
//   key first, so that a key equivalent acts on the page only after the keys typed before it.
// - a press on an editable page, where the kit too finds the page (a view that keeps the keyboard
//   while its page loads is left to decide), holds the keys typed after it (their states are drawn
//   in window_canvas_held_keys.cpp):
//   why: the engine handles the press in the page's process later than keys typed after it,
//     which would go in at the old caret, or nowhere. Every such press holds, the first that
//     focuses the page and each later one that may move the caret.
//   start: the page takes GTK's focus before the press reaches it; the canvas goes from idle to
//     holding, and each press while holding adds one report to wait for, named by the press's
//     point in the window's surface (GtkWebView::whenPressHandled).
//   meanwhile: the key downs and ups that would go to the page are kept, in order.
//   reports: a report names its press by its point. The page handles its presses in order, so a
//     report ends the wait for its press and for those before it, which raise no report (a press
//     on the scroll bar). A report that names no press waited for (one whose wait had ended, as
//     the window lost the keyboard) ends no later wait, unless a later press was at its point
//     (within a pixel), where it put the caret alike.
//   asking: kHeldKeysBound after the last press without its report, the canvas asks the page how
//     many of the pointer's events it handled (GtkWebView::whenPageAnswers), and asks again until
//     two answers in a row are none: the engine sends a page one event at a time, and a busy page
//     may not have had the press yet. (The page acknowledges an event at the update its answer
//     waits for, and the engine sends the next event after that: one answer of none tells nothing
//     of the event sent then. Measured: with one answer of none, about one run in eight of a busy
//     page's test let the keys go before the press.) The pointer moving over the page keeps the
//     answers coming, and the keys waiting, until it rests or the cap.
//   end: the report of its last press; a second answer of none in a row (logged); the cap
//     (logged): kHeldKeysCap - kHeldKeysBound after the first question, so kHeldKeysCap after the
//     last press unless the canvas's loop was held up (a long task of the program's). Held up
//     past the bound, the canvas asks late and the page still gets its time to answer; held up
//     more than kHeldKeysBound past the cap, the cap comes late and gives the page
//     kHeldKeysCap - kHeldKeysBound once more (once a press, logged when it ends the wait);
//     the window losing the keyboard (logged when keys were kept); or a key the input method
//     takes (a plain key that types nothing and asks for no command: it and what follows go their
//     usual way). Ending early would let the keys reach the page before the press, and go in at
//     the old caret or nowhere.
//   release: the kept keys go one at a time, in order, the holding kept until the last has gone,
//     so that keys typed meanwhile (in a loop a key runs) queue behind them. A key equivalent
//     (command, control or function flags), Tab, shift-Tab, Escape and every key up go to the
//     window as any key; every other key goes into the page as a key the kit hands it
//     (interpretKeyEvents), each with the modifiers of its time. When the page has gone meanwhile,
//     its kept keys are dropped (logged), at once as the next key comes. The canvas is idle again;
//     the next keys go their usual way.
// - modifiers: a flags changed as a modifier key goes down or up, before any event whose modifiers
//   differ from those the window heard last (but a key that comes late, handed back by a page or
//   held for a press: it carries the modifiers of its time, and no flags changed), and with none
//   held when the window loses the keyboard.
//
// Focus. A native widget that leaves the window gives GTK's focus back to the canvas first.
// GTK's focus follows the kit's first responder at once (firstResponderChanged), not at the
// next frame, so that a key typed right after the change reaches the new first responder: the
// native widget it needs is made then if it is not there yet (the frame places it), and takes the
// focus now, or as it maps when it is not mapped yet. Each frame checks the match again.
// After the kit has handled an event the native text widgets show the kit's model again, so that
// the next key finds them in step.
//
// Threads: main thread only.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/event.h"
#include "ui/kit/gtk/canvas.h"
#include "ui/kit/gtk/damage.h"
#include "ui/kit/gtk/gobject_ref.h"
#include "ui/kit/gtk/handed_back.h"
#include "ui/kit/gtk/image_store.h"
#include "ui/kit/gtk/native_child.h"
#include "ui/kit/gtk/native_covers.h"
#include "ui/kit/gtk/scroll_momentum.h"
#include "ui/kit/gtk/text_node_cache.h"
#include "ui/kit/window.h"

namespace kui::gtk {

// How close to a window's edge, in points, a press resizes it; a corner takes presses this close
// to one edge and kResizeCorner to the other, so that it is easy to grab.
constexpr double kResizeMargin = 4;
constexpr double kResizeCorner = 16;
// How long, in milliseconds, the keys typed after a press on an editable page wait for the page to
// report the press before the canvas asks the page whether it has caught up...
constexpr guint kHeldKeysBound = 500;
// ...and how long, in milliseconds, they wait at most after the last press while the window's
// loop runs freely: the page has kHeldKeysCap - kHeldKeysBound from the first question to answer,
// and that once more when the loop stood past it (at most 2 * kHeldKeysCap - kHeldKeysBound of the
// loop's running time).
constexpr guint kHeldKeysCap = 5000;
static_assert(kHeldKeysCap > kHeldKeysBound);
// The edge or corner of a window of `size` that resizes it from `point` (in the window's
// coordinates); none further in.
std::optional<GdkSurfaceEdge> resizeEdgeAt(Size size, Point point);
// The name of the cursor shown over an edge.
const char* resizeCursorName(GdkSurfaceEdge edge);

class WindowCanvas : public CanvasClient {
 public:
  struct Callbacks {
    // Kit code ran: every canvas should look for changes (the backend asks them all for a frame).
    std::function<void()> activity;
    // The kit window's content size changed: the host makes its GTK window that size.
    std::function<void(Size)> resizeRequest;
  };

  WindowCanvas(const std::shared_ptr<Window>& window, ImageStore& images, Callbacks callbacks);
  ~WindowCanvas();
  WindowCanvas(const WindowCanvas&) = delete;
  WindowCanvas& operator=(const WindowCanvas&) = delete;

  GtkWidget* widget() const { return canvas_.get(); }
  std::shared_ptr<Window> window() const { return window_.lock(); }

  void requestFrame();
  // The kit window's first responder changed: GTK's focus follows now.
  void firstResponderChanged();
  // Call before taking `leaving` out of the window: GTK moves its focus off a widget taken out
  // only later, if ever, and sends the keys in between to it, out of the window's reach. When
  // GTK's focus is `leaving` or inside it the canvas takes it (the window itself when the canvas
  // cannot); true when it did.
  bool takeFocusFrom(GtkWidget* leaving);
  // Handles the keys that reach `root` (the GtkWindow or GtkPopover that holds the canvas).
  void attachKeys(GtkWidget* root);
  // Frames drawn so far (tests wait for the next one).
  uint64_t framesDrawn() const { return framesDrawn_; }
  // Whether everything changed so far is drawn and no frame is asked for.
  bool isSettled() const { return tickId_ == 0 && dirty_.empty(); }
  // The native widgets, for tests.
  const std::vector<std::unique_ptr<NativeChild>>& natives() const { return natives_; }
  // The key events held for a press on a page now (tests wait for keys to be held).
  size_t heldKeyEvents() const { return held_ ? held_->keys.size() : 0; }

  // CanvasClient.
  void canvasSnapshot(GtkWidget* canvas, GtkSnapshot* snapshot) override;
  void canvasMeasure(GtkOrientation orientation, int* minimum, int* natural) override;
  void canvasAllocate(GtkWidget* canvas, int width, int height) override;
  void canvasSnapshotOver(GtkWidget* canvas, GtkSnapshot* snapshot) override;
  bool canvasCovers(double x, double y) override;

 private:
  // The frame's work; true while another frame is needed.
  bool sync();
  void syncNatives(Window& window);
  // Makes the native widgets that views of the window need and have not; true when it made one.
  bool addNatives(Window& window);
  // Makes the native widget `view` needs, unless it has one; true when it made it.
  bool addNative(const std::shared_ptr<View>& view);
  void syncFocus(Window& window);
  void repaint(Window& window, int width, int height);
  // A new node of the tree's drawing within the tile at `column`, `row`.
  GskRenderNode* recordTile(Window& window, int column, int row);
  // Sends an event to a kit window and brings everything up to date with it. An event whose
  // modifiers differ from those the window heard last is preceded by a flags changed.
  void deliver(Window& target, const Event& event);
  // Sends a key later than it came: one a page declined, handed back after the keys that followed
  // it, or one held for a press. The modifiers' changes since were reported as they
  // happened, so its own flags, those of its time, are not reported again (a Ctrl already let go
  // would seem held for good); after it the current flags are those held now again.
  void deliverLate(Window& target, const Event& event);
  // Tells the window of the modifiers `event` carries unless it heard them last.
  void reportFlagsOf(Window& target, const Event& event);
  // Holds the keys for `page`, just pressed at `point` in the window's surface, until it reports
  // the press.
  void holdKeysFor(const std::shared_ptr<View>& page, Point point);
  // The page reported its press at `point`.
  void pressReported(Point point);
  // Asks the page of the holding whether it has caught up.
  void askPage();
  // The page answered that it handled `events` of the pointer's events since its last answer.
  void pageAnswered(int events);
  // Whether the keys that reach `focused` are held; the holding of a page that has gone ends here.
  bool holdsKeysOf(NativeChild* focused);
  // Ends the holding: the held keys go, in order, or nowhere when the page has gone.
  void releaseHeldKeys();
  // Whether a held key goes to the window, not into the page: Tab, shift-Tab, Escape.
  static bool isWindowsKey(const Event& key);
  // Whether a key down ends the holding rather than wait: one the input method takes.
  static bool endsHolding(const Event& key, guint keyval);
  static gboolean onHeldKeysBound(gpointer self);
  // Sets the cap kHeldKeysCap - kHeldKeysBound from now; `bound` holds no live source then (the
  // bound's or the cap's own, running).
  void armCap();
  static gboolean onHeldKeysCap(gpointer self);
  // Brings everything up to date after the kit handled input.
  void afterKit();
  // Tells the window of the modifiers held once a modifier key went down or up.
  void modifierKeyChanged(Window& window, guint keyval, guint keycode, GdkModifierType state, bool pressed);
  Point canvasPoint(GdkEvent* event) const;
  // A GDK event's time (milliseconds) as the kit's timestamp (seconds).
  static double seconds(uint32_t millis) { return millis / 1000.0; }
  // Hands a window drag begun by `press` to the window system.
  void beginMove(Window& window, GdkEvent* press);
  // The resize edge under the pointer of `event`, when the window has edges of the canvas's.
  std::optional<GdkSurfaceEdge> resizeEdgeOf(GdkEvent* event) const;
  // Shows the edge's resize cursor over the canvas, or the default one.
  void showResizeCursor(std::optional<GdkSurfaceEdge> edge);
  // Hands a resize from `edge`, begun by `press`, to the window system.
  void beginResize(Window& window, GdkSurfaceEdge edge, GdkEvent* press);
  // The kit window that keys go to, and the native widget that has GTK's focus in it.
  std::shared_ptr<Window> keyTarget() const;
  NativeChild* focusedNative() const;
  NativeChild* nativeAt(Point point) const;

  static gboolean tick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
  static gboolean onPointer(GtkEventControllerLegacy* controller, GdkEvent* event, WindowCanvas* self);
  static gboolean onEdgePointer(GtkEventControllerLegacy* controller, GdkEvent* event, WindowCanvas* self);
  // Gives an editable page that is pressed the keyboard before the press reaches it.
  static gboolean onNativePress(GtkEventControllerLegacy* controller, GdkEvent* event, WindowCanvas* self);
  static void onScrollBegin(GtkEventControllerScroll* controller, WindowCanvas* self);
  static gboolean onScroll(GtkEventControllerScroll* controller, double dx, double dy, WindowCanvas* self);
  static void onScrollEnd(GtkEventControllerScroll* controller, WindowCanvas* self);
  static void onDecelerate(GtkEventControllerScroll* controller, double vx, double vy, WindowCanvas* self);
  static gboolean onKeyCaptured(GtkEventControllerKey* controller, guint keyval, guint keycode,
                                GdkModifierType state, WindowCanvas* self);
  // A key press heard in the capture phase, once: true when the kit took it, false when it goes on
  // to GTK's focus widget; `passed` is then the kit's key when the widget has it first.
  gboolean captureKey(GtkEventControllerKey* controller, guint keyval, guint keycode, GdkModifierType state,
                      std::optional<Event>& passed);
  static gboolean onKeyDeclined(GtkEventControllerKey* controller, guint keyval, guint keycode,
                                GdkModifierType state, WindowCanvas* self);
  static void onKeyReleased(GtkEventControllerKey* controller, guint keyval, guint keycode, GdkModifierType state,
                            WindowCanvas* self);
  static gboolean onModifiers(GtkEventControllerKey* controller, GdkModifierType state, WindowCanvas* self);
  static void onKeyFocusLeft(GtkEventControllerFocus* controller, WindowCanvas* self);
  static void onScaleChanged(GObject* canvas, GParamSpec*, WindowCanvas* self);
  static GdkContentProvider* onDragPrepare(GtkDragSource* source, double x, double y, WindowCanvas* self);
  static void onDragEnd(GtkDragSource* source, GdkDrag* drag, gboolean deleteData, WindowCanvas* self);

  std::optional<Event> keyEventOf(GtkEventControllerKey* controller, EventType type, guint keyval, guint keycode,
                                  GdkModifierType state);
  void sendScroll(Event event);

  std::weak_ptr<Window> window_;
  ImageStore& images_;
  Callbacks callbacks_;
  GObjectRef<GtkWidget> canvas_;
  Signals signals_;
  guint tickId_ = 0;
  uint64_t framesDrawn_ = 0;

  // Drawing.
  DamageTracker damage_;
  std::vector<Rect> dirty_;  // window coordinates, since the last repaint
  // The tiles, row by row, of a canvas of tilesWidth_ x tilesHeight_ points; a tile's node is
  // null until it is recorded.
  using NodeRef = BoxedRef<GskRenderNode, gsk_render_node_ref, gsk_render_node_unref>;
  std::vector<NodeRef> tiles_;
  int tileColumns_ = 0;
  int tilesWidth_ = 0;
  int tilesHeight_ = 0;
  Size allocated_;
  TextNodeCache lines_;  // the lines of text the tiles show, kept across frames

  // Native widgets.
  std::vector<std::unique_ptr<NativeChild>> natives_;
  bool placing_ = false;
  // The kit's views over the native widgets, as the natives were last placed (native_covers.h).
  std::vector<NativeCover> covers_;

  // Pointer.
  bool pressedOnCanvas_ = false;
  int pressedButton_ = 0;
  uint32_t lastPressTime_ = 0;
  Point lastPressPoint_;
  int lastPressButton_ = 0;
  int clickCount_ = 0;
  Point pointer_;
  std::optional<GdkSurfaceEdge> cursorEdge_;  // the edge whose cursor the canvas shows

  // Scrolling.
  bool inGesture_ = false;
  bool gestureBegan_ = false;
  bool scrollOverNative_ = false;
  ScrollMomentum momentum_;

  // Keys.
  // The key presses the capture phase let go on to GTK's focus widget, each with the kit's key
  // when it went to a native widget first: a key the widget declines reaches the bubble phase
  // (onKeyDeclined), which sends it to the kit. A text field declines in the same dispatch; a page
  // answers later, one key after the other, and the engine hands a declined press back through the
  // window, the same event (cameBack): it was heard as it was pressed, and heard again a modifier
  // let go since would be reported held, and a key released since taken as still down. Past the
  // last kHandedBackKept presses (modifiers and keys the widgets took among them) a press that comes
  // back is heard as a new one.
  struct LetGo {
    std::optional<Event> passed;
    bool cameBack = false;
  };
  HandedBack<LetGo> letThrough_;
  // Set while holding, and while releasing the keys held.
  //   page: the editable page pressed;
  //   keys: the key events (downs and ups) meant for it since, oldest first;
  //   presses: the points of its presses not yet reported, oldest first (none while releasing);
  //   listener: the canvas's listener on the page;
  //   bound: the source of the bound, or of the cap while asking;
  //   capDue: when the cap is due (monotonic µs), and capDeferred, whether it was put off once;
  //   lastPress: when the last press came (monotonic µs);
  //   question: the number of the last question asked; a press or the release makes the answer
  //     to it void;
  //   answers, quietAnswers: the answers since the last press, and those of none in a row.
  struct HeldKeys {
    std::weak_ptr<View> page;
    std::vector<Event> keys;
    std::vector<Point> presses;
    uint64_t listener = 0;
    guint bound = 0;
    gint64 lastPress = 0;
    uint64_t question = 0;
    gint64 capDue = 0;
    bool capDeferred = false;
    int answers = 0;
    int quietAnswers = 0;
    // Milliseconds since the last press, and the end of a log line that lets the keys go.
    gint64 sinceLastPress() const { return (g_get_monotonic_time() - lastPress) / 1000; }
    std::string goingNow() const { return "the " + std::to_string(keys.size()) + " key events since go now"; }
  };
  // Shared with the page's answers, which find the holding they were asked for gone once it ends.
  std::shared_ptr<HeldKeys> held_;
  // The modifiers last told to the window. The window system does not tell every change (a release
  // goes to a widget taken out of the window meanwhile, or to another window): the next event that
  // carries other modifiers repairs it, and the window hears that none are held once it loses
  // the keyboard.
  uint64_t reportedFlags_ = 0;
  struct HeldKey {
    guint keycode;
    guint keyval;
  };
  // Keys pressed in the window and not yet released there; forgotten when the window loses the
  // keyboard, since their releases then go elsewhere.
  std::vector<HeldKey> keysDown_;
};

}  // namespace kui::gtk
