/*
 * Keeps the check box's picture in step with its state; setCheckboxState() must store the state
 * first, because setSelected() reads it back to choose the picture.
 */
#include "app/controls/checkbox_button.h"

#include "app/controls/named_images.h"

namespace kestrun {

KTCheckboxButton::KTCheckboxButton(const kui::Rect& frame) : KTButton(frame) {
  setTitle("");
  setButtonType(kui::ButtonType::kSwitch);
}

void KTCheckboxButton::setSelected() {
  ImageRef image =
      PellavineImage::imageNamed(state() == kui::kOnState ? "settings-checked" : "settings-unchecked");
  setImage(image ? *image : kui::Image());
}

void KTCheckboxButton::setCheckboxState(KTCheckboxButton& button, bool state) {
  button.setState(state ? kui::kOnState : kui::kOffState);
  button.setSelected();
}

bool KTCheckboxButton::isOn(kui::Responder* sender) {
  // The cast also gives null for a null sender, which then counts as off.
  auto* button = dynamic_cast<kui::Button*>(sender);
  return button != nullptr && button->state() == kui::kOnState;
}

}  // namespace kestrun
