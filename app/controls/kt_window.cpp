/*
 * Styles a title bar window as it is constructed: colours, button images, margins and title look.
 * Background and separator are linked: setBackgroundColor() recolours both title bar gradients,
 * then runs setHasSeparator() again with the stored flag. The buttons come from one factory that
 * looks up their images by key and state.
 */
#include "app/controls/kt_window.h"

#include "app/bridge/lib_kestrun.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"

namespace kestrun {
namespace {

std::string imageName(const std::string& key, const char* state) { return "tl-mav-" + key + "-" + state; }

}  // namespace

KTWindow::KTWindow(const kui::Rect& contentRect, uint64_t styleMask)
    : TitleBarWindow(contentRect, styleMask) {
  // During construction the virtual calls in here reach KTWindow's own versions, even when a
  // subclass is being built.
  styleWindow();
}

void KTWindow::styleWindow() {
  setBackgroundColor(kui::Color::white());
  setTitleBarHeight(kTitleBarHeight);
  // One ID goes to every button made here, which puts them in the same group.
  const std::string group = Api::generateUniqueID();
  setCloseButton(createWindowButtonWithKey("close", group));
  setMinimizeButton(createWindowButtonWithKey("min", group));
  if ((styleMask() & kui::kWindowStyleResizable) != 0)
    setZoomButton(createWindowButtonWithKey("full", group));
  setTrafficLightLeftMargin(25);
  setTrafficLightSeparation(7);
  setFullScreenButtonHorizontalMargin(69);
  setFullScreenButtonTopMargin(25);
  setFullScreenButtonOnRight(true);
  setHasSeparator(false);
  setTitleFont(PellavineFont::composerTitleFont());
  setTitleTextColor(PellavineColor::kestrunDarkestGrayColor());
}

void KTWindow::setBackgroundColor(const kui::Color& color) {
  kui::Window::setBackgroundColor(color);
  setTitleBarGradient(true, {color, color});
  setTitleBarGradient(false, {color, color});
  // Must follow the base call: a hidden separator is painted in what backgroundColor() returns,
  // and without this step it would keep the old colour and show as a line.
  setHasSeparator(hasSeparator_);
}

void KTWindow::setHasSeparator(bool hasSeparator) {
  hasSeparator_ = hasSeparator;
  const kui::Color& line = hasSeparator ? PellavineColor::kestrunLightGrayColor() : backgroundColor();
  setBaselineSeparatorColor(true, line);
  setBaselineSeparatorColor(false, line);
}

std::shared_ptr<TitleBarWindowButton> KTWindow::createWindowButtonWithKey(const std::string& key,
                                                                          const std::string& groupID) {
  // An image that is not found gives the button a zero size.
  ImageRef normal = PellavineImage::imageNamed(imageName(key, "default"));
  auto button = std::make_shared<TitleBarWindowButton>(normal ? normal->size : kui::Size{}, groupID);
  button->setActiveImage(normal);
  button->setInactiveImage(normal);
  button->setRolloverImage(PellavineImage::imageNamed(imageName(key, "hover")));
  button->setPressedImage(PellavineImage::imageNamed(imageName(key, "active")));
  button->setActiveNotKeyWindowImage(normal);
  return button;
}

std::shared_ptr<kui::View> KTWindow::fullScreenButtonToLayout() {
  // Made on the first request and kept, so later layouts get the same view.
  if (!standardFullScreenButton_) {
    standardFullScreenButton_ = std::make_shared<TitleBarWindowButton>(kui::Size{14, 14}, "");
    standardFullScreenButton_->setHidden(true);
    standardFullScreenButton_->setEnabled(false);
  }
  return standardFullScreenButton_;
}

void KTWindow::animateIn() { makeKeyAndOrderFront(); }

}  // namespace kestrun
