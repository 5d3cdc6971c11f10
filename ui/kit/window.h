// A window as the event and responder machinery needs it: a content view, a first responder, the
// routing of events, the tracking areas of its views and the end of the responder chain (the window,
// then its window controller).
//
// First responder: makeFirstResponder(r) asks the current first responder to resign (a refusal
// keeps it and answers false), then asks r whether it accepts and to become first responder; when
// r refuses either, the window itself becomes first responder and the answer is false. Null names
// the window. A view that leaves the window while it (or a subview) is first responder hands the
// part to the window without being asked.
//
// Events (sendEvent):
// - Mouse down: to the frontmost view under the pointer (the window when none), which first becomes
//   first responder when it accepts to. Drags and the mouse up go to the view that got the down.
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
//
// Ownership: the window owns its content view; the window controller is held weakly. Windows are
// made with std::make_shared.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <set>

#include "ui/kit/geometry.h"
#include "ui/kit/responder.h"

namespace kui {

class DrawContext;
class View;
class WindowController;

constexpr const char* kWindowDidBecomeKeyNotification = "WindowDidBecomeKey";
constexpr const char* kWindowDidResignKeyNotification = "WindowDidResignKey";
constexpr const char* kWindowDidBecomeMainNotification = "WindowDidBecomeMain";
constexpr const char* kWindowDidResignMainNotification = "WindowDidResignMain";

class Window : public Responder, public std::enable_shared_from_this<Window> {
 public:
  explicit Window(Size contentSize = {});
  ~Window() override;

  const std::shared_ptr<View>& contentView() const { return contentView_; }
  // The view is sized to the content size.
  void setContentView(std::shared_ptr<View> view);
  Size contentSize() const { return contentSize_; }
  void setContentSize(Size size);

  Responder* firstResponder() const { return firstResponder_; }
  virtual bool makeFirstResponder(Responder* responder);

  std::shared_ptr<WindowController> windowController() const { return windowController_.lock(); }
  void setWindowController(const std::shared_ptr<WindowController>& controller) { windowController_ = controller; }
  // The explicit next responder when one is set, else the window controller.
  Responder* nextResponder() const override;

  virtual void sendEvent(const Event& event);
  // The content view's tree, then the application's main menu.
  bool performKeyEquivalent(const Event& event) override;

  bool isKeyWindow() const;
  bool isMainWindow() const;
  // Told by the application when the window gains or loses key or main status.
  virtual void becomeKeyWindow() {}
  virtual void resignKeyWindow() {}
  virtual void becomeMainWindow() {}
  virtual void resignMainWindow() {}

  // Lays out the content view's tree where it needs it.
  void layoutIfNeeded();
  // Draws the content view's tree.
  void display(DrawContext& context);

 private:
  friend class View;

  // A view of this window is leaving it.
  void viewWillLeave(View& view);
  bool dispatchKeyDown(const Event& event);
  void updateTrackingAreas(const Event& event);
  View* viewAt(Point locationInWindow) const;

  Size contentSize_;
  std::shared_ptr<View> contentView_;
  Responder* firstResponder_;
  std::weak_ptr<WindowController> windowController_;
  std::weak_ptr<View> mouseDownView_;
  std::set<uint64_t> trackingAreasInside_;
};

// The controller of a window: the last responder of the window's chain.
class WindowController : public Responder, public std::enable_shared_from_this<WindowController> {
 public:
  const std::shared_ptr<Window>& window() const { return window_; }
  // Takes the window and becomes its controller.
  void setWindow(std::shared_ptr<Window> window);

 private:
  std::shared_ptr<Window> window_;
};

}  // namespace kui
