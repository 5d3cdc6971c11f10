#include "app/shell/welcome/welcome_window.h"

#include <utility>

#include "app/controls/palette.h"

namespace kestrun {

WelcomeWindow::WelcomeWindow() : KTWindow(kui::Rect{0, 0, kWidth, kHeight}, kStyleMask) {
  setTrafficLightSeparation(kButtonSeparation);
  setFullScreenButtonHorizontalMargin(kFullScreenButtonMargin);
  setShowsTitle(false);
  setBackgroundColor(PellavineColor::welcomeViewBackgroundColor());
  setHasSeparator(false);
  // Closing only hides it: the controller keeps its steps and shows the same window again.
  setReleasedWhenClosed(false);
}

void WelcomeWindow::setTitle(std::string title) {
  wantedTitle_ = std::move(title);
  KTWindow::setTitle(showsTitle_ ? wantedTitle_ : std::string());
}

void WelcomeWindow::setShowsTitle(bool shows) {
  showsTitle_ = shows;
  KTWindow::setTitle(showsTitle_ ? wantedTitle_ : std::string());
}

}  // namespace kestrun
