// The base of every preferences pane. A pane builds its view (a KSView with its sections as
// subviews) in init() and installs it with setView(); before that view() is null. Panes are made
// with make<Pane>(), which runs init() once the pane is owned by its shared pointer. The
// window controller makes a pane anew each time its sidebar row is chosen and, before it replaces
// the pane and when the window closes, sends commitChanges() and then tearDown(), with nothing in
// between, after which it lets the pane go: a pane is never shown twice.
//
// Ownership: made with std::make_shared; the pane owns its view. Threads: main thread only.
#pragma once

#include <memory>

#include "ui/kit/view_controller.h"

namespace kestrun {

class PreferencePaneViewController : public kui::ViewController {
 public:
  template <class Pane>
  static std::shared_ptr<Pane> make() {
    auto pane = std::make_shared<Pane>();
    pane->init();
    return pane;
  }

  // Builds the pane: its view, its listeners.
  virtual void init() {}
  // Builds nothing: a pane's view comes from init().
  virtual void loadView() {}
  // Writes edits not yet written (changed times, a signature being typed) to the core.
  virtual void commitChanges() {}
  // Stops listening to the core and ends live queries.
  virtual void tearDown() {}

  // The wheel over a pane's tables scrolls the window's scroll view: handed to the view's
  // superview, the box.
  void scrollWheel(const kui::Event& event) override;
};

}  // namespace kestrun
