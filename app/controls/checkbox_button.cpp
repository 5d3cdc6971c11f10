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

}  // namespace kestrun
