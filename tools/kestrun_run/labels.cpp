/*
 * Builds fonts and labels for the card: font fixes the family, and label sets frame, font and
 * centring in one call.
 */
#include "labels.h"

namespace kestrun_run {

kui::Font font(double size, int weight) { return kui::Font{"Helvetica Neue", size, weight, 0}; }

std::shared_ptr<kui::Label> label(const kui::Rect& frame, const std::string& text, const kui::Font& font) {
  auto made = kui::Label::labelWithString(text);
  made->setFrame(frame);
  made->setFont(font);
  made->setVerticallyCentered(true);
  return made;
}

}  // namespace kestrun_run
