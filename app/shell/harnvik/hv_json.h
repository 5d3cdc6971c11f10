// A parsed JSON object of a reply, read by member: the few reads the account calls need.
// Immutable; any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

struct json_t;

namespace harnvik {

class HVJsonObject {
 public:
  // The object `text` holds; none when it is not JSON or not an object.
  static std::optional<HVJsonObject> parse(const std::string& text);

  // The member's text when it is a string.
  std::optional<std::string> string(const char* name) const;
  // True only for the member true.
  bool boolean(const char* name) const;
  // The member as text: a string as it stands, an integer in decimal; none for anything else.
  std::optional<std::string> stringValue(const char* name) const;

 private:
  explicit HVJsonObject(std::shared_ptr<json_t> object) : object_(std::move(object)) {}

  std::shared_ptr<json_t> object_;
};

}  // namespace harnvik
