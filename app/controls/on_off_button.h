// An image button with two pictures chosen by its state: the active image while on, the inactive
// image while off, and the pressed image (the alternate image) while the mouse holds it down. The
// picture follows the state after every setState() and after every click; setting an image shows
// at the next of those.
//
// Borderless, untitled, laid out by constraints. The picture is drawn centred at its own size and
// at full strength also while the button is disabled: a bar that disables a choice still shows
// it plainly. A click runs as KTButton's (the action, then the click notification); the picture is
// brought up to date at its end.
//
// Threads: main thread only.
#pragma once

#include "app/controls/discoverable_button.h"
#include "ui/kit/image.h"

namespace kestrun {

class KTOnOffButton : public KTDiscoverableButton {
 public:
  KTOnOffButton() : KTOnOffButton(kui::Rect()) {}
  explicit KTOnOffButton(const kui::Rect& frame);

  const kui::Image& activeImage() const { return activeImage_; }
  void setActiveImage(const kui::Image& image) { activeImage_ = image; }
  const kui::Image& inactiveImage() const { return inactiveImage_; }
  void setInactiveImage(const kui::Image& image) { inactiveImage_ = image; }
  const kui::Image& pressedImage() const { return alternateImage(); }
  void setPressedImage(const kui::Image& image) { setAlternateImage(image); }

  void setState(int state) override;
  void updateImageBasedOnState();

  void mouseUp(const kui::Event& event) override;
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

 private:
  kui::Image activeImage_;
  kui::Image inactiveImage_;
};

}  // namespace kestrun
