/*
 * Shows a text link whose look lives in its attributed title. fillTitle() builds that title;
 * changeColor() edits a copy and stores it back, which enableButton() and disableButton() use to
 * match the colour to the state. The colour is not kept apart from the title, so filling again
 * brings back the given or default attributes.
 */
#include "app/controls/link_button.h"

#include "app/controls/palette.h"
#include "app/controls/typography.h"

namespace kestrun {

KTLinkButton::KTLinkButton() {
  // A borderless button of the default type draws nothing different while pressed.
  setBordered(false);
}

const kui::TextAttributes& KTLinkButton::defaultTitleAttributes() {
  static const kui::TextAttributes attributes = KestrunTextAttributes::dictionaryWithFont(
      PellavineFont::h3(), kui::TextAlignment::kRight, PellavineColor::kestrunBlueColor());
  return attributes;
}

void KTLinkButton::fillTitle(const std::string& title, const std::optional<kui::TextAttributes>& attributes) {
  plainTitle_ = title;
  setAttributedTitle(kui::AttributedText(title, attributes.value_or(defaultTitleAttributes())));
}

void KTLinkButton::changeColor(const kui::Color& color) {
  if (!plainTitle_ || !attributedTitle()) return;
  kui::AttributedText recoloured = *attributedTitle();
  // Only the colour is set in the change, so the font and alignment stay as filled.
  kui::TextAttributes colour;
  colour.foregroundColor = color;
  recoloured.addAttributes({0, recoloured.length()}, colour);
  setAttributedTitle(std::move(recoloured));
}

void KTLinkButton::enableButton(KTLinkButton& button) {
  button.setEnabled(true);
  button.changeColor(PellavineColor::kestrunBlueColor());
}

void KTLinkButton::disableButton(KTLinkButton& button) {
  button.setEnabled(false);
  button.changeColor(PellavineColor::kestrunDarkGrayColor());
}

}  // namespace kestrun
