// The application's window: a white window with a 64-point title bar of its own, close and
// minimise buttons and, when the window is resizable, a full-screen button, drawn from the
// bundle's "tl-mav-<key>-default", "-hover" and "-active" images; the title in the composer's
// title font and the darkest grey. The main, compose, preferences, welcome and full-body e-mail
// windows derive from it and set their title, background and separator after construction.
//
// The background colour is the title bar's too (its gradient, active and inactive, is that one
// colour), and the separator under the title bar follows it: with hasSeparator the line is
// kestrunLightGrayColor, without it the background colour, so that it disappears.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/controls/title_bar_window.h"

namespace kestrun {

class KTWindow : public TitleBarWindow {
 public:
  static constexpr double kTitleBarHeight = 64;

  KTWindow(const kui::Rect& contentRect, uint64_t styleMask);

  // Stores the colour without asking for a redisplay, then colours the title bar and its
  // separator after it.
  void setBackgroundColor(const kui::Color& color) override;
  bool hasSeparator() const { return hasSeparator_; }
  void setHasSeparator(bool hasSeparator);

  // One window button of the title bar, sized by its default image, in the group given.
  static std::shared_ptr<TitleBarWindowButton> createWindowButtonWithKey(const std::string& key,
                                                                         const std::string& groupID);

  // The title bar lays out only this window's own buttons: the separate full-screen button it
  // asks for is there, hidden and disabled.
  std::shared_ptr<kui::View> fullScreenButtonToLayout() override;

  // Makes the window key and puts it in front, at once.
  void animateIn();

 private:
  // The look, applied once by the constructor.
  void styleWindow();

  bool hasSeparator_ = false;
  std::shared_ptr<TitleBarWindowButton> standardFullScreenButton_;
};

}  // namespace kestrun
