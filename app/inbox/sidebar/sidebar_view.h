// The sidebar's background: the column behind the places, drawn white. It dims the whole sidebar
// (every subview with it) to kInactiveAlpha while its window is not the main window, and shows it
// whole again when the window becomes main.
//
// Threads: main thread only.
#pragma once

#include "app/controls/inactive_styleable_view.h"

namespace kestrun {

class SidebarView : public InactiveStyleableView {
 public:
  static constexpr double kActiveAlpha = 1.0;
  static constexpr double kInactiveAlpha = 0.6;

  // Hears its window's main-window changes from the time it enters one.
  SidebarView();

  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

 protected:
  void parentWindowDidBecomeMain() override;
  void parentWindowDidResignMain() override;
};

}  // namespace kestrun
