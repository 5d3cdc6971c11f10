// A window with a title bar of its own instead of the window system's: a title bar of any height
// with a vertical gradient, a separator line along its bottom, the title centred in it, and the
// window buttons (close, minimise, zoom) drawn from images, at margins the window sets. A press on
// the title bar away from the buttons moves the window; the close button closes it (performClose),
// minimise miniaturizes it and zoom toggles full screen.
//
// Layout: the window's frame view (kui::Window::setFrameView) covers the whole frame: the title bar
// across the top titleBarHeight() points and, below it, the content view. Window coordinates are
// the frame view's, so they count the title bar in. Growing the title bar keeps the content where
// it is on screen and grows the frame upwards.
//
// Active look: the window's title bar and buttons show their active look while the window is
// main; a button shows its active-but-not-key image while the window is main but not key.
//
// Buttons of one group identifier light up together while the pointer is over any of them.
//
// Ownership: the window owns its frame view, title bar and buttons. They may outlive it (the
// accessors hand them out): they reach the window through kui::View::window(), which the kit
// clears when the window goes, and then draw, lay out and act on nothing. Threads: main thread
// only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/controls/named_images.h"
#include "ui/kit/color.h"
#include "ui/kit/font.h"
#include "ui/kit/view.h"
#include "ui/kit/window.h"

namespace kestrun {

// A title-bar button: one image per state of the button and its window.
class TitleBarWindowButton : public kui::View {
 public:
  TitleBarWindowButton(kui::Size size, std::string groupID);
  ~TitleBarWindowButton() override;

  const std::string& groupID() const { return groupID_; }
  void setActiveImage(ImageRef image) { active_ = std::move(image); }
  void setInactiveImage(ImageRef image) { inactive_ = std::move(image); }
  void setRolloverImage(ImageRef image) { rollover_ = std::move(image); }
  void setPressedImage(ImageRef image) { pressed_ = std::move(image); }
  void setActiveNotKeyWindowImage(ImageRef image) { activeNotKey_ = std::move(image); }
  void setAction(std::function<void()> action) { action_ = std::move(action); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }

  // The image the button shows now: pressed over rollover over the window's state.
  ImageRef currentImage() const;
  bool isRollover() const { return isRollover_; }
  void setRollover(bool rollover);

  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;
  void mouseDown(const kui::Event& event) override;
  void mouseDragged(const kui::Event& event) override;
  void mouseUp(const kui::Event& event) override;
  void mouseEntered(const kui::Event& event) override;
  void mouseExited(const kui::Event& event) override;

 private:
  // Sets the rollover of every button of the group in the same title bar.
  void setGroupRollover(bool rollover);
  bool contains(const kui::Event& event) const;

  std::string groupID_;
  ImageRef active_, inactive_, rollover_, pressed_, activeNotKey_;
  std::function<void()> action_;
  bool enabled_ = true;
  bool isRollover_ = false;
  bool isPressed_ = false;
  uint64_t trackingArea_ = 0;
};

// The title bar: gradient, separator, title and buttons; a press elsewhere drags the window. It
// draws and lays out for the title-bar window it is in, and does nothing outside one.
class TitleBarView : public kui::View {
 public:
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;
  void layout() override;
  void mouseDown(const kui::Event& event) override;
};

class TitleBarWindow : public kui::Window {
 public:
  // `contentRect` is where the content below the title bar lies, in global points.
  TitleBarWindow(const kui::Rect& contentRect, uint64_t styleMask);

  const std::shared_ptr<TitleBarView>& titleBarView() const { return titleBar_; }
  void setTitle(std::string title) override;

  double titleBarHeight() const override { return titleBarHeight_; }
  void setTitleBarHeight(double height) override;

  // Look of the title bar; set any time, drawn at the next display.
  const kui::Font& titleFont() const { return titleFont_; }
  void setTitleFont(kui::Font font);
  const kui::Color& titleTextColor() const { return titleTextColor_; }
  void setTitleTextColor(kui::Color color);
  // A window whose title bar holds a title control of its own (the compose window's) keeps its
  // title for the window system and does not draw it a second time.
  bool titleHidden() const { return titleHidden_; }
  void setTitleHidden(bool hidden);
  struct Gradient {
    kui::Color start;  // at the top
    kui::Color end;    // at the separator
  };
  const Gradient& titleBarGradient(bool active) const { return active ? activeGradient_ : inactiveGradient_; }
  void setTitleBarGradient(bool active, Gradient gradient);
  const kui::Color& baselineSeparatorColor(bool active) const {
    return active ? activeSeparator_ : inactiveSeparator_;
  }
  void setBaselineSeparatorColor(bool active, kui::Color color);

  // The window buttons; none shows no button there.
  const std::shared_ptr<TitleBarWindowButton>& closeButton() const { return close_; }
  void setCloseButton(std::shared_ptr<TitleBarWindowButton> button);
  const std::shared_ptr<TitleBarWindowButton>& minimizeButton() const { return minimize_; }
  void setMinimizeButton(std::shared_ptr<TitleBarWindowButton> button);
  const std::shared_ptr<TitleBarWindowButton>& zoomButton() const { return zoom_; }
  void setZoomButton(std::shared_ptr<TitleBarWindowButton> button);

  // Close, minimise and zoom from the left: the first `trafficLightLeftMargin` from the left edge,
  // `trafficLightSeparation` apart, centred on the title bar's height.
  double trafficLightLeftMargin() const { return trafficLightLeftMargin_; }
  void setTrafficLightLeftMargin(double margin);
  double trafficLightSeparation() const { return trafficLightSeparation_; }
  void setTrafficLightSeparation(double separation);
  // The full-screen button (fullScreenButtonToLayout): its right (or left) edge this far from the
  // window's right (or left) edge, and its top this far below the top.
  double fullScreenButtonHorizontalMargin() const { return fullScreenHorizontalMargin_; }
  void setFullScreenButtonHorizontalMargin(double margin);
  double fullScreenButtonTopMargin() const { return fullScreenTopMargin_; }
  void setFullScreenButtonTopMargin(double margin);
  bool fullScreenButtonOnRight() const { return fullScreenOnRight_; }
  void setFullScreenButtonOnRight(bool onRight);
  // The separate full-screen button that the title bar lays out by the margins above; none here.
  virtual std::shared_ptr<kui::View> fullScreenButtonToLayout() { return nullptr; }

  // The title bar follows the window's main status, the buttons its key status too.
  void becomeKeyWindow() override;
  void resignKeyWindow() override;
  void becomeMainWindow() override;
  void resignMainWindow() override;

 protected:
  // Puts the buttons and the full-screen button into the title bar again (after a change).
  void titleBarChanged();

 private:
  // Puts the button in the slot's place; a click on it does `act` to the window it is in.
  void replaceButton(std::shared_ptr<TitleBarWindowButton>& slot,
                     std::shared_ptr<TitleBarWindowButton> button, void (kui::Window::*act)());

  std::shared_ptr<TitleBarView> titleBar_;
  std::shared_ptr<kui::View> fullScreenButton_;  // the one in the title bar now
  double titleBarHeight_ = 0;
  kui::Font titleFont_;
  kui::Color titleTextColor_ = kui::Color::black();
  bool titleHidden_ = false;
  Gradient activeGradient_{kui::Color::white(), kui::Color::white()};
  Gradient inactiveGradient_{kui::Color::white(), kui::Color::white()};
  kui::Color activeSeparator_ = kui::Color::clear();
  kui::Color inactiveSeparator_ = kui::Color::clear();
  std::shared_ptr<TitleBarWindowButton> close_, minimize_, zoom_;
  double trafficLightLeftMargin_ = 0;
  double trafficLightSeparation_ = 0;
  double fullScreenHorizontalMargin_ = 0;
  double fullScreenTopMargin_ = 0;
  bool fullScreenOnRight_ = true;
};

}  // namespace kestrun
