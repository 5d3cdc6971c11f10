/*
 * Switches off a text field's editing, selection, bezel, border and background; the default
 * constructor delegates, so both constructors apply this.
 */
#include "ui/kit/label.h"

namespace kui {

Label::Label() : Label(Rect()) {}

Label::Label(const Rect& frame) : TextField(frame) {
  setEditable(false);
  setSelectable(false);
  setBezeled(false);
  setBordered(false);
  setDrawsBackground(false);
}

std::shared_ptr<Label> Label::labelWithString(std::string text) {
  auto label = std::make_shared<Label>();
  label->setStringValue(std::move(text));
  return label;
}

}  // namespace kui
