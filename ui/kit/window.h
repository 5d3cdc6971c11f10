// A window: a content view with a first responder, the routing of events, the tracking areas of
// its views, the end of the responder chain (the window, then its window controller), and the
// window's place among the others, kept as data that a backend mirrors (internal/presenter.h).
//
// Geometry: frame() is in global flipped points (screen.h) and holds the system title bar (22
// points for a titled window, 0 without a title or with a title bar of the window's own, see Own
// title bar below) above the content; the content view has the content size. setFrame holds the
// size within minSize and maxSize. center() puts the window in the middle of its screen's visible
// frame; cascadeTopLeftFromPoint places windows one after another down and to the right
// (kCascadeOffset), starting over at the visible frame's top left when a window would leave it.
// A sheet hangs below titleBarHeight(), the system's title bar or the window's own.
//
// Order: orderFront and makeKeyAndOrderFront put the window in front of the visible windows of
// its level (Application::orderedWindows); orderOut takes it off screen, and when it was key or
// main those parts go to the frontmost visible window that can take them. Child windows stay
// above their parent and move with it. A sheet (beginSheet) is a child shown over its parent
// until endSheet, which answers the sheet's completion with the return code; a sheet closed as a
// window (close) ends with kModalResponseCancel, and a parent closed ends its sheet with
// kModalResponseStop.
//
// Own title bar: a window that draws its own title bar (setDrawsOwnTitleBar) gets none from the
// window system: no decoration and no system title bar (the kit's system title bar height is 0),
// so its content area covers the whole frame; the other style bits still hold. Such a window
// usually sets a frame view (setFrameView): the top of its view tree, covering the content area,
// which draws the title bar and holds the content view as a subview that it places in its
// layout(). The frame view is drawn, hit and laid out as the content view is without one, and
// window coordinates are then the frame view's. A press that the title bar leaves to the window
// is handed to performWindowDrag, which moves the window with the pointer until the button goes
// up: the backend hands the move to the window system; headless, each drag moves the frame so
// that the pressed point stays under the pointer.
//
// Closing: performClose asks the delegate (windowShouldClose) and closes only on its yes; close
// tells the delegate and observers (windowWillClose, kWindowWillCloseNotification), then orders
// the window out. Miniaturizing and full screen are kept as flags and told to the delegate.
//
// First responder: makeFirstResponder(r) asks the current first responder to resign (a refusal
// keeps it and answers false), then asks r whether it accepts and to become first responder; when
// r refuses either, or r is a view that is not (or, once the old one resigned, no longer) in this
// window, the window itself becomes first responder and the answer is false. Null names the
// window. A view that leaves the window while it (or a subview) is first responder hands the part
// to the window without being asked, and the old first responder then hears loseFirstResponder
// (an edited field ends its editing), before it leaves.
//
// Events (sendEvent):
// - Mouse down: to the frontmost view under the pointer (the window when none), which first becomes
//   first responder when it accepts to; when the old first responder, resigning, takes that view
//   out of the window, the window gets the click. Drags and the mouse up go to the view that got
//   the down.
// - Moves and drags update the tracking areas: their owners hear entered and exited, and moved
//   while the pointer is inside an area that asks for moves.
// - Scroll wheel: to the view under the pointer, and up the chain from there.
// - Key down: a key with command or control, and a function key (the arrows among them), is first
//   offered as a key equivalent: to the content view's tree, frontmost first, then to the
//   application's main menu; when no one claims it, it goes to the first responder and up the
//   chain. Any other key goes up the chain first and is offered as a key equivalent only when no
//   responder handled it, so typing stays in the control that takes it.
// - Key up and flags changed: to the first responder and up the chain.
// Every event updates Event::currentModifierFlags().
// The backend is told of every change of first responder (WindowChange::kFirstResponder), so that
// the window system's focus follows at once.
//
// Ownership: the window owns its content view; the window controller is held weakly. Windows are
// made with std::make_shared.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/kit/color.h"
#include "ui/kit/geometry.h"
#include "ui/kit/responder.h"
#include "ui/kit/screen.h"

namespace kui {

class DrawContext;
class View;
class Window;
class WindowController;
enum class WindowChange : int;

constexpr const char* kWindowDidBecomeKeyNotification = "WindowDidBecomeKey";
constexpr const char* kWindowDidResignKeyNotification = "WindowDidResignKey";
constexpr const char* kWindowDidBecomeMainNotification = "WindowDidBecomeMain";
constexpr const char* kWindowDidResignMainNotification = "WindowDidResignMain";
constexpr const char* kWindowWillCloseNotification = "WindowWillClose";
constexpr const char* kWindowDidMoveNotification = "WindowDidMove";
constexpr const char* kWindowDidResizeNotification = "WindowDidResize";
constexpr const char* kWindowDidMiniaturizeNotification = "WindowDidMiniaturize";
constexpr const char* kWindowDidDeminiaturizeNotification = "WindowDidDeminiaturize";

// The platform's style bits.
enum WindowStyleMask : uint64_t {
  kWindowStyleBorderless = 0,
  kWindowStyleTitled = 1,
  kWindowStyleClosable = 2,
  kWindowStyleMiniaturizable = 4,
  kWindowStyleResizable = 8,
  kWindowStyleFullSizeContentView = 1 << 15,
};

// The platform's window levels, front-most last.
enum WindowLevel : int {
  kNormalWindowLevel = 0,
  kFloatingWindowLevel = 3,
  kModalPanelWindowLevel = 8,
  kPopUpMenuWindowLevel = 101,
};

// The platform's answers of a modal session or sheet.
constexpr int64_t kModalResponseOK = 1;
constexpr int64_t kModalResponseCancel = 0;
constexpr int64_t kModalResponseStop = -1000;

// Told of a window's life; every method is optional. Not owned by the window.
class WindowDelegate {
 public:
  virtual bool windowShouldClose(Window& /*window*/) { return true; }
  virtual void windowWillClose(Window& /*window*/) {}
  virtual void windowDidBecomeKey(Window& /*window*/) {}
  virtual void windowDidResignKey(Window& /*window*/) {}
  virtual void windowDidBecomeMain(Window& /*window*/) {}
  virtual void windowDidResignMain(Window& /*window*/) {}
  virtual void windowDidMove(Window& /*window*/) {}
  virtual void windowDidResize(Window& /*window*/) {}
  virtual void windowWillMiniaturize(Window& /*window*/) {}
  virtual void windowWillStartLiveResize(Window& /*window*/) {}
  virtual void windowWillEnterFullScreen(Window& /*window*/) {}
  virtual void windowWillExitFullScreen(Window& /*window*/) {}

 protected:
  ~WindowDelegate() = default;
};

class Window : public Responder, public std::enable_shared_from_this<Window> {
 public:
  static constexpr double kTitleBarHeight = 22;
  static constexpr double kCascadeOffset = 20;

  explicit Window(Size contentSize = {});
  // A window whose content lies at `contentRect` (global points) with the given style.
  Window(const Rect& contentRect, uint64_t styleMask);
  ~Window() override;

  // Look and identity.
  const std::string& title() const { return title_; }
  virtual void setTitle(std::string title);
  // Whether the application's badge (AppServices::setBadgeLabel) follows the title where the
  // platform shows it there: only the window that stands for the application shows it.
  bool showsApplicationBadge() const { return showsApplicationBadge_; }
  void setShowsApplicationBadge(bool shows);
  uint64_t styleMask() const { return styleMask_; }
  void setStyleMask(uint64_t mask);
  // The title bar's height: the system's, or that of a title bar of the window's own (which lies
  // in the content area), as a subclass that draws one answers.
  virtual double titleBarHeight() const { return titleBarHeight_; }
  virtual void setTitleBarHeight(double height);
  bool drawsOwnTitleBar() const { return drawsOwnTitleBar_; }
  // Keeps the content's place on screen: the frame loses or regains the system title bar.
  void setDrawsOwnTitleBar(bool draws);
  const Color& backgroundColor() const { return backgroundColor_; }
  // Stored as it is: no redisplay is asked for.
  virtual void setBackgroundColor(const Color& color) { backgroundColor_ = color; }
  double alphaValue() const { return alpha_; }
  void setAlphaValue(double alpha);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }
  uint64_t collectionBehavior() const { return collectionBehavior_; }
  void setCollectionBehavior(uint64_t behavior) { collectionBehavior_ = behavior; }
  int animationBehavior() const { return animationBehavior_; }
  void setAnimationBehavior(int behavior) { animationBehavior_ = behavior; }
  bool isReleasedWhenClosed() const { return releasedWhenClosed_; }
  void setReleasedWhenClosed(bool released) { releasedWhenClosed_ = released; }

  // Geometry.
  Rect frame() const;
  virtual void setFrame(const Rect& frame);
  void setFrameOrigin(Point origin) { setFrame(Rect(origin, frame().size)); }
  void setFrameTopLeftPoint(Point topLeft) { setFrameOrigin(topLeft); }
  Rect contentRectForFrameRect(const Rect& frame) const;
  Rect frameRectForContentRect(const Rect& content) const;
  Size minSize() const { return minSize_; }
  void setMinSize(Size size);
  Size maxSize() const { return maxSize_; }
  void setMaxSize(Size size);
  // The screen that holds most of the window, else the main screen.
  Screen screen() const;
  void center();
  // Moves the window's top left corner to `topLeft` (leaving it where it is for (0, 0)) and
  // answers where the next window's top left corner goes.
  Point cascadeTopLeftFromPoint(Point topLeft);
  // Between the window's coordinates (the content view's frame) and global points.
  Point convertPointToScreen(Point point) const;
  Point convertPointFromScreen(Point point) const;

  // Order.
  int level() const { return level_; }
  void setLevel(int level);
  bool isVisible() const { return visible_; }
  void orderFront();
  void orderOut();
  void makeKeyWindow();
  void makeMainWindow();
  void makeKeyAndOrderFront();
  virtual bool canBecomeKeyWindow() const;
  virtual bool canBecomeMainWindow() const;
  Window* parentWindow() const { return parent_; }
  std::vector<std::shared_ptr<Window>> childWindows() const;
  // Keeps `child` above this window; the child is held weakly and leaves when it goes.
  void addChildWindow(const std::shared_ptr<Window>& child);
  void removeChildWindow(Window& child);
  // The window this one stays in front of in the window system, without moving with it as a
  // child does (the GTK backend makes it the window's transient parent when the window is first
  // shown); held weakly, none once it has gone.
  std::shared_ptr<Window> transientParent() const { return transientParent_.lock(); }
  void setTransientParent(const std::shared_ptr<Window>& parent) { transientParent_ = parent; }

  // Sheets.
  void beginSheet(const std::shared_ptr<Window>& sheet, std::function<void(int64_t returnCode)> completion);
  void endSheet(Window& sheet, int64_t returnCode = kModalResponseStop);
  std::shared_ptr<Window> attachedSheet() const { return sheet_; }
  Window* sheetParent() const { return sheetParent_; }
  bool isSheet() const { return sheetParent_ != nullptr; }

  // Closing, miniaturizing, full screen.
  WindowDelegate* delegate() const { return delegate_; }
  void setDelegate(WindowDelegate* delegate) { delegate_ = delegate; }
  void performClose();
  virtual void close();
  void miniaturize();
  void deminiaturize();
  bool isMiniaturized() const { return miniaturized_; }
  void toggleFullScreen();
  bool isFullScreen() const { return fullScreen_; }
  // Tells the delegate that the user began resizing the window.
  void beginLiveResize();
  // Moves the window with the pointer from this mouse down on (see Own title bar above).
  void performWindowDrag(const Event& mouseDown);
  // Whether a window drag is under way, and its end (the backend ends it once the window system
  // has taken the move over).
  bool isDraggingWindow() const { return dragAnchor_.has_value(); }
  void endWindowDrag() { dragAnchor_.reset(); }

  const std::shared_ptr<View>& contentView() const { return contentView_; }
  // The view is sized to the content size, or placed by the frame view when there is one.
  void setContentView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& frameView() const { return frameView_; }
  // Puts the view under the content view (null takes it out; see Own title bar above).
  void setFrameView(std::shared_ptr<View> view);
  // The top of the view tree: the frame view, else the content view.
  const std::shared_ptr<View>& rootView() const { return frameView_ ? frameView_ : contentView_; }
  Size contentSize() const { return contentSize_; }
  void setContentSize(Size size);

  Responder* firstResponder() const { return firstResponder_; }
  virtual bool makeFirstResponder(Responder* responder);
  // Moves the keyboard along the key view loop (View::nextKeyView) to the next view, or back to
  // the one before, that accepts it; false when none does.
  bool selectNextKeyView(View* from);
  bool selectPreviousKeyView(View* from);

  std::shared_ptr<WindowController> windowController() const { return windowController_.lock(); }
  void setWindowController(const std::shared_ptr<WindowController>& controller) { windowController_ = controller; }
  // The explicit next responder when one is set, else the window controller.
  Responder* nextResponder() const override;

  virtual void sendEvent(const Event& event);
  // Whether a key down meets the key equivalents before the responders: it carries command,
  // control or function flags.
  static bool meetsKeyEquivalentsFirst(const Event& event);
  // The content view's tree, then the application's main menu.
  bool performKeyEquivalent(const Event& event) override;

  bool isKeyWindow() const;
  bool isMainWindow() const;
  // Told by the application when the window gains or loses key or main status; they tell the
  // delegate.
  virtual void becomeKeyWindow();
  virtual void resignKeyWindow();
  virtual void becomeMainWindow();
  virtual void resignMainWindow();

  // Lays out the content view's tree where it needs it.
  void layoutIfNeeded();
  // Draws the content view's tree.
  void display(DrawContext& context);

 private:
  friend class View;

  // A view of this window is leaving it.
  void viewWillLeave(View& view);
  // Runs `route` with `event` as the application's current event and its modifiers as the current
  // ones; answers what `route` answers.
  bool routeAsCurrent(const Event& event, const std::function<bool()>& route);
  void dispatch(const Event& event);
  bool dispatchKeyEquivalent(const Event& event);
  bool dispatchKeyToResponders(const Event& event);
  void updateTrackingAreas(const Event& event);
  View* viewAt(Point locationInWindow) const;
  // Tells the backend of a change (internal/presenter.h).
  void changed(WindowChange change);
  void moveChildren(double dx, double dy);
  // The system title bar's height for the style.
  double systemTitleBarHeight(uint64_t styleMask) const;

  std::string title_;
  uint64_t styleMask_ = kWindowStyleTitled;
  double titleBarHeight_ = kTitleBarHeight;
  bool drawsOwnTitleBar_ = false;
  bool showsApplicationBadge_ = false;
  std::optional<Point> dragAnchor_;  // the pressed point, in window coordinates, while dragging
  Color backgroundColor_ = Color::white();
  double alpha_ = 1;
  bool opaque_ = true;
  uint64_t collectionBehavior_ = 0;
  int animationBehavior_ = 0;
  bool releasedWhenClosed_ = true;
  Point origin_;
  Size minSize_;
  Size maxSize_{1e9, 1e9};
  int level_ = kNormalWindowLevel;
  bool visible_ = false;
  bool miniaturized_ = false;
  bool fullScreen_ = false;
  WindowDelegate* delegate_ = nullptr;
  Window* parent_ = nullptr;
  std::vector<std::weak_ptr<Window>> children_;
  std::weak_ptr<Window> transientParent_;
  std::shared_ptr<Window> sheet_;
  Window* sheetParent_ = nullptr;
  std::function<void(int64_t)> sheetCompletion_;
  Size contentSize_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<View> frameView_;
  Responder* firstResponder_;
  std::weak_ptr<WindowController> windowController_;
  std::weak_ptr<View> mouseDownView_;
  std::set<uint64_t> trackingAreasInside_;
};

// Drops the window, and every window that has gone, from a list of weak windows.
void eraseWindow(std::vector<std::weak_ptr<Window>>& windows, const Window& window);

// The controller of a window: the last responder of the window's chain.
class WindowController : public Responder, public std::enable_shared_from_this<WindowController> {
 public:
  const std::shared_ptr<Window>& window() const { return window_; }
  // Takes the window and becomes its controller.
  void setWindow(std::shared_ptr<Window> window);
  // Makes the window key and puts it in front.
  virtual void showWindow();
  // Closes the window (Window::close).
  virtual void close();

 private:
  std::shared_ptr<Window> window_;
};

}  // namespace kui
