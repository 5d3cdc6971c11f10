// A label: a text field that only shows its text (not editable, not selectable, no bezel, border
// or background), with the field's attributed text, line spacing, truncation, vertical centring
// and intrinsic size (text_field.h). A label may still be made editable.
//
// Threads: main thread only.
#pragma once

#include "ui/kit/text_field.h"

namespace kui {

class Label : public TextField {
 public:
  Label();
  explicit Label(const Rect& frame);
  // A label showing `text`.
  static std::shared_ptr<Label> labelWithString(std::string text);
};

}  // namespace kui
