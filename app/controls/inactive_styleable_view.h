// A view that hears when its window becomes or stops being the main window, so that it can switch
// between an active and an inactive look (the sidebar, the thread toolbar).
//
// A subclass sets needInactiveStyling before the view enters a window (in its constructor): the
// view then observes that window's kWindowDidBecomeMainNotification and
// kWindowDidResignMainNotification while it is in it, and calls parentWindowDidBecomeMain() or
// parentWindowDidResignMain(). It stops observing when it leaves the window and when it goes.
//
// Threads: main thread only.
#pragma once

#include "ui/kit/view.h"

namespace kestrun {

class InactiveStyleableView : public kui::View {
 public:
  using kui::View::View;
  ~InactiveStyleableView() override;

  bool needInactiveStyling() const { return needInactiveStyling_; }
  void setNeedInactiveStyling(bool need) { needInactiveStyling_ = need; }

  void viewWillMoveToWindow(kui::Window* window) override;
  void viewDidMoveToWindow() override;

  void windowBecameMain() { parentWindowDidBecomeMain(); }
  void windowResignedMain() { parentWindowDidResignMain(); }

 protected:
  // Hooks for the look; empty here.
  virtual void parentWindowDidBecomeMain() {}
  virtual void parentWindowDidResignMain() {}

 private:
  bool needInactiveStyling_ = false;
};

}  // namespace kestrun
