/*
 * Turns an Error into text; without a described text the stream form names domain and code twice,
 * as in "net 5: net error 5".
 */
#include "ui/kit/error.h"

#include <ostream>

namespace kui {

std::string Error::description() const {
  auto found = info.find(kDescriptionKey);
  if (found != info.end()) return found->second;
  return domain + " error " + std::to_string(code);
}

std::ostream& operator<<(std::ostream& out, const Error& error) {
  return out << error.domain << " " << error.code << ": " << error.description();
}

}  // namespace kui
