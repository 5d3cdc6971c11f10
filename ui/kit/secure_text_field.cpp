#include "ui/kit/secure_text_field.h"

namespace kui {

AttributedText SecureTextField::displayedText() const {
  std::string value = stringValue();
  std::string bullets;
  // One bullet per character, whatever its length in bytes.
  for (size_t at = 0; at < value.size(); ++at) {
    if ((static_cast<unsigned char>(value[at]) & 0xC0) != 0x80) bullets += "\u2022";
  }
  return AttributedText(bullets, textAttributes());
}

}  // namespace kui
