// A field for a secret (a password): edited as any field, but its text never leaves it except
// through stringValue(): it is drawn as one "•" per character, assistive technologies read no
// value, copy and cut take nothing, and nothing the kit logs holds it.
//
// Threads: main thread only.
#pragma once

#include "ui/kit/text_field.h"

namespace kui {

class SecureTextField : public TextField {
 public:
  using TextField::TextField;

  std::optional<std::string> accessibilityValue() const override { return std::nullopt; }

 protected:
  AttributedText displayedText() const override;
  bool allowsCopy() const override { return false; }
};

}  // namespace kui
