// FocusBackdropWindow: the dark, translucent cover behind a lone compose window, which fades away
// as soon as the user turns to anything else.
//
// The window system cannot place a window over the whole screen, so the backdrop is kept as data
// (the screen's frame, its level, its collection behaviour, its states) and shows as a dimming
// view, FocusBackdropView, laid over the content of the window it covers (the main window);
// compose windows stay above that window. The view's alpha is the backdrop's alpha.
//
// States: none -> fading in (fadeIn: 0.3 s ease-in to alpha 0.5) -> displayed (displaying(), when
// the fade-in has ended) -> fading out (fadeOut: 0.3 s ease-out to alpha 0; once only, a second
// request is ignored) -> faded (the delegate hears focusBackdropWindowDidFade and closes it). Any
// event that reaches the backdrop's view starts the fade-out and goes no further.
//
// Ownership: made with std::make_shared; the owner (the compose windows controller) closes it and
// lets it go. The view belongs to the covered window's view tree from orderFront until close. The
// delegate is not owned; a fade that ends after close tells no one. Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/kit/screen.h"
#include "ui/kit/view.h"
#include "ui/kit/window.h"

namespace kestrun {

class FocusBackdropWindow;

class FocusBackdropWindowDelegate {
 public:
  virtual void focusBackdropWindowDidFade() = 0;

 protected:
  ~FocusBackdropWindowDelegate() = default;
};

// The backdrop's content: fills what it draws with kestrunDarkestGrayColor; never first responder.
class FocusBackdropView : public kui::View {
 public:
  explicit FocusBackdropView(FocusBackdropWindow* backdrop) : backdrop_(backdrop) {}

  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;
  bool acceptsFirstResponder() const override { return false; }
  bool becomeFirstResponder() override { return false; }

  // Every event fades the backdrop and stops here.
  void mouseDown(const kui::Event& event) override;
  void mouseDragged(const kui::Event& event) override;
  void mouseUp(const kui::Event& event) override;
  void rightMouseDown(const kui::Event& event) override;
  void rightMouseUp(const kui::Event& event) override;
  void scrollWheel(const kui::Event& event) override;
  bool keyDown(const kui::Event& event) override;
  void keyUp(const kui::Event& event) override;

 private:
  friend class FocusBackdropWindow;
  void fadeBackdrop();

  FocusBackdropWindow* backdrop_;  // cleared by the backdrop when it closes
};

class FocusBackdropWindow : public std::enable_shared_from_this<FocusBackdropWindow> {
 public:
  static constexpr double kAlpha = 0.5;
  static constexpr double kFadeDuration = 0.3;
  // The platform's collection behaviour: transient, ignores cycle, full-screen auxiliary.
  static constexpr uint64_t kCollectionBehavior = 8 | 64 | 256;

  // Covers `screen`'s frame; its view dims `covered`'s content once ordered front (no window:
  // the backdrop is data only).
  FocusBackdropWindow(const kui::Screen& screen, FocusBackdropWindowDelegate* delegate,
                      std::weak_ptr<kui::Window> covered);
  ~FocusBackdropWindow();
  FocusBackdropWindow(const FocusBackdropWindow&) = delete;
  FocusBackdropWindow& operator=(const FocusBackdropWindow&) = delete;

  const kui::Rect& frame() const { return frame_; }
  int level() const { return kui::kNormalWindowLevel; }
  uint64_t collectionBehavior() const { return kCollectionBehavior; }
  bool isOpaque() const { return false; }
  bool isReleasedWhenClosed() const { return false; }
  // The alpha the backdrop is going to; presentedAlpha() is what shows now.
  double alphaValue() const { return view_->alpha(); }
  double presentedAlpha() const;
  bool displaying() const { return displaying_; }
  bool isFadingOut() const { return isFadingOut_; }
  bool isVisible() const { return view_->superview() != nullptr; }
  const std::shared_ptr<FocusBackdropView>& view() const { return view_; }

  // Lays the view over the covered window's content, in front of everything in it.
  void orderFront();
  void fadeIn();
  void fadeOut();
  // Takes the view away; no fade tells the delegate afterwards.
  void close();

 private:
  kui::Rect frame_;
  FocusBackdropWindowDelegate* delegate_;
  std::weak_ptr<kui::Window> covered_;
  std::shared_ptr<FocusBackdropView> view_;
  bool displaying_ = false;
  bool isFadingOut_ = false;
  bool closed_ = false;
};

}  // namespace kestrun
