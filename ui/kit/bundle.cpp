/*
 * Loads the table of user texts, looks texts up in it and finds resource files. loadStrings()
 * gives a table or an Error; a Bundle made with the table is published by setMain(), and
 * localized() reads it from there. A text lookup that fails gives the key back, and a missing
 * resource gives nullopt.
 */
#include "ui/kit/bundle.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "jsonette/json.h"
#include "ui/kit/process_slot.h"

namespace kui {

namespace {

ProcessSlot<const Bundle>& mainBundle() {
  static auto* const slot = new ProcessSlot<const Bundle>;  // never destroyed: lookups may run at exit
  return *slot;
}

Error stringsError(Bundle::ErrorCode code, const std::string& path, const std::string& why) {
  return Error{Bundle::kErrorDomain, code,
               {{"path", path}, {Error::kDescriptionKey, "The strings file " + path + " " + why}}};
}

}  // namespace

Bundle::Bundle(BundleInfo info, StringTable strings) : info_(std::move(info)), strings_(std::move(strings)) {}

std::shared_ptr<const Bundle> Bundle::main() { return mainBundle().get(); }

void Bundle::setMain(std::shared_ptr<const Bundle> bundle) { mainBundle().set(std::move(bundle)); }

std::variant<Bundle::StringTable, Error> Bundle::loadStrings(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return stringsError(kUnreadableStrings, path, std::string("cannot be read: ") + std::strerror(errno) + ".");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string parse_error;
  jsonette::Json parsed = jsonette::Json::parse(text, parse_error);
  if (!parse_error.empty()) return stringsError(kDamagedStrings, path, "is damaged: " + parse_error + ".");
  if (!parsed.is_object()) return stringsError(kDamagedStrings, path, "holds no JSON object.");
  StringTable table;
  for (const auto& [key, value] : parsed.object_items()) {
    // One bad value refuses the whole file, so a caller never gets half a table.
    if (!value.is_string()) return stringsError(kDamagedStrings, path, "has a value that is not text at \"" + key + "\".");
    table.emplace(key, value.string_value());
  }
  return table;
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type) const {
  std::string file = type.empty() ? name : name + "." + type;
  std::filesystem::path relative(file);
  if (file.empty() || relative.is_absolute()) return std::nullopt;
  // Compared part by part, so "a/../b" is refused while "a..b" is an ordinary name.
  for (const auto& part : relative) {
    if (part == "..") return std::nullopt;
  }
  std::string path = info_.resourceDirectory + "/" + file;
  std::error_code error;
  // With the error code overload a failed lookup counts as no file instead of throwing; a
  // directory is no match either.
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return path;
}

const std::string& Bundle::localizedString(const std::string& key) const {
  auto found = strings_.find(key);
  // A missing key returns a reference to the argument itself, so a caller must not pass a
  // temporary and keep the result.
  return found == strings_.end() ? key : found->second;
}

std::string localized(const std::string& key) {
  // Held for the whole lookup, so setMain() on another thread cannot free the table meanwhile; the
  // text is copied out on return.
  std::shared_ptr<const Bundle> bundle = Bundle::main();
  return bundle ? bundle->localizedString(key) : key;
}

}  // namespace kui
