/*
 * Keeps a button's picture in step with its on or off state: setState() and mouseUp() let the base
 * class act first, then choose the image from the resulting state().
 */
#include "app/controls/on_off_button.h"

#include "app/controls/named_images.h"

namespace kestrun {

KTOnOffButton::KTOnOffButton(const kui::Rect& frame) : KTDiscoverableButton(frame) {
  // Momentary change shows the pressed image while the mouse is down.
  setButtonType(kui::ButtonType::kMomentaryChange);
  setBordered(false);
  setTitle("");
  setTranslatesAutoresizingMaskIntoConstraints(false);
}

void KTOnOffButton::setState(int state) {
  KTDiscoverableButton::setState(state);
  updateImageBasedOnState();
}

void KTOnOffButton::updateImageBasedOnState() {
  setImage(state() == kui::kOnState ? activeImage_ : inactiveImage_);
}

void KTOnOffButton::mouseUp(const kui::Event& event) {
  // The base handles the click first, so a state changed during it decides the picture.
  KTDiscoverableButton::mouseUp(event);
  updateImageBasedOnState();
}

void KTOnOffButton::drawRect(kui::DrawContext& context, const kui::Rect&) {
  const kui::Image& image = displayedImage();
  if (image.isValid()) PellavineImage::drawCenteredInRect(context, image, bounds());
}

}  // namespace kestrun
