/*
 * Keeps a control's settings and sends its action through the shared application.
 */
#include "ui/kit/control.h"

#include "ui/kit/application.h"

namespace kui {

void Control::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  setNeedsDisplay();
}

void Control::setFont(const Font& font) {
  font_ = font;
  // The font affects the natural size as well as the look; alignment needs only a redraw.
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void Control::setAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  setNeedsDisplay();
}

bool Control::sendAction() {
  // No action or a disabled control ends here.
  if (action_.empty() || !enabled_) return false;
  return Application::shared().sendAction(action_, target_, this);
}

}  // namespace kui
