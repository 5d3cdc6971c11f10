// A failure handed to a caller: the area it comes from, a code within that area and details by
// name. What the user may read is under kDescriptionKey. Plain value; any thread.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

namespace kui {

struct Error {
  static constexpr const char* kDescriptionKey = "description";

  std::string domain;
  int64_t code = 0;
  std::map<std::string, std::string> info;

  // The described text, else "<domain> error <code>".
  std::string description() const;

  bool operator==(const Error&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Error& error);

}  // namespace kui
