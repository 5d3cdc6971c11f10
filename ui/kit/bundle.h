// The application's bundle: its identifier and version strings, the folder of its resources, and
// the table of the texts shown to the user. Texts are looked up with the English text as the key;
// a key the table lacks is its own text, so the application shows English rather than nothing.
//
// A strings file is one JSON object from key to text. A file that cannot be parsed, or holds
// anything but strings, is refused with an error naming it; the bundle then has no table.
//
// Threads: a Bundle is immutable once made; the process's bundle (setMain) may be read from any
// thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "ui/kit/error.h"

namespace kui {

struct BundleInfo {
  std::string identifier;
  std::string shortVersion;  // the version the user sees ("2.1")
  std::string version;       // the build ("2104")
  std::string resourceDirectory;
};

class Bundle {
 public:
  using StringTable = std::unordered_map<std::string, std::string>;
  static constexpr const char* kErrorDomain = "kui.bundle";
  enum ErrorCode : int64_t { kUnreadableStrings = 1, kDamagedStrings = 2 };

  explicit Bundle(BundleInfo info, StringTable strings = {});

  // The process's bundle, or null before one is set.
  static std::shared_ptr<const Bundle> main();
  static void setMain(std::shared_ptr<const Bundle> bundle);

  // Reads a strings file.
  static std::variant<StringTable, Error> loadStrings(const std::string& path);

  const std::string& identifier() const { return info_.identifier; }
  const std::string& shortVersion() const { return info_.shortVersion; }
  const std::string& version() const { return info_.version; }
  const std::string& resourceDirectory() const { return info_.resourceDirectory; }

  // The path of "<name>.<type>" (or of `name` when `type` is empty) in the resource folder, when
  // such a file is there. A name that climbs out of the folder ("..") finds nothing.
  std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const;

  // The table's text for `key`, else `key` itself.
  const std::string& localizedString(const std::string& key) const;

 private:
  BundleInfo info_;
  StringTable strings_;
};

// The main bundle's text for `key`; `key` itself without a main bundle.
std::string localized(const std::string& key);

}  // namespace kui
