// The welcome window: a KTWindow of 320 by 460 points that shows one step of the welcome flow at a
// time (welcome_window_controller.h). Titled, closable and miniaturisable, never resized; its
// buttons 5 points apart and no title until a step asks for one. It is kept when closed: its
// controller shows it again, with the same steps, for the next step.
//
// Title: a step without a title shows none; showsTitle() records whether the title bar shows the
// title set, and a hidden title is drawn as "".
//
// Ownership: the welcome window controller owns the window. Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/controls/kt_window.h"

namespace kestrun {

class WelcomeWindow : public KTWindow {
 public:
  static constexpr double kWidth = 320;
  static constexpr double kHeight = 460;
  static constexpr uint64_t kStyleMask =
      kui::kWindowStyleTitled | kui::kWindowStyleClosable | kui::kWindowStyleMiniaturizable;
  static constexpr double kButtonSeparation = 5;
  static constexpr double kFullScreenButtonMargin = 65;

  WelcomeWindow();

  // The title the window holds, whether shown or not.
  const std::string& wantedTitle() const { return wantedTitle_; }
  void setTitle(std::string title) override;
  bool showsTitle() const { return showsTitle_; }
  void setShowsTitle(bool shows);

  bool canBecomeKeyWindow() const override { return true; }

 private:
  std::string wantedTitle_;
  bool showsTitle_ = false;
};

}  // namespace kestrun
