// The application's settings: typed values by key, kept in one JSON object in a file under a
// directory given at start (standardDirectory() in the program).
//
// Every change rewrites the file atomically (a new file beside it, flushed, then renamed over it),
// so a crash leaves the old or the new settings, never a mixture. A file that cannot be parsed, or
// that holds no JSON object, is renamed "<file>.damaged" (or "<file>.damaged-2", ... when that name
// is taken) and the settings start empty; loadError() reports it and the log says so. A file that
// cannot be read at all is left alone and reported the same way. A change that cannot be written
// stays in memory, and the call answers the error.
//
// Reading a key as another type than it holds gives the fallback, except that numbers and booleans
// read as each other (true is 1, a number is true when it is not 0).
//
// standard() is the process's settings (the platform's standard user defaults), made on first use
// over standardDirectory(); a test sets its own with setStandard.
//
// Threads: any thread; `mutex_` guards the values and the file.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "jsonette/json.h"
#include "ui/kit/error.h"

namespace kui {

class Defaults {
 public:
  static constexpr const char* kErrorDomain = "kui.defaults";
  enum ErrorCode : int64_t { kDamaged = 1, kUnreadable = 2, kUnwritable = 3 };
  static constexpr const char* kPathKey = "path";
  static constexpr const char* kMovedToKey = "movedTo";

  // Reads `<directory>/<fileName>` when it exists; nothing is created until the first change.
  explicit Defaults(std::string directory, std::string fileName = "defaults.json");

  // $XDG_CONFIG_HOME/kestrun, else $HOME/.config/kestrun (XDG's rule for a relative or empty value).
  static std::string standardDirectory();

  // The process's settings: the ones set last, else new ones over standardDirectory(), made once.
  static std::shared_ptr<Defaults> standard();
  // Null lets the next standard() make new ones over standardDirectory().
  static void setStandard(std::shared_ptr<Defaults> defaults);

  const std::string& path() const { return path_; }
  // Why the file was not loaded, when it was not.
  const std::optional<Error>& loadError() const { return loadError_; }

  bool hasKey(const std::string& key) const;
  bool boolForKey(const std::string& key, bool fallback = false) const;
  int64_t integerForKey(const std::string& key, int64_t fallback = 0) const;
  double doubleForKey(const std::string& key, double fallback = 0) const;
  std::optional<std::string> stringForKey(const std::string& key) const;
  // Any stored value; null when absent.
  jsonette::Json objectForKey(const std::string& key) const;

  // Each stores the value and writes the file; the error when the file could not be written.
  std::optional<Error> setBool(const std::string& key, bool value) { return set(key, value); }
  std::optional<Error> setInteger(const std::string& key, int64_t value) {
    return set(key, static_cast<long long>(value));
  }
  std::optional<Error> setDouble(const std::string& key, double value) { return set(key, value); }
  std::optional<Error> setString(const std::string& key, const std::string& value) { return set(key, value); }
  std::optional<Error> setObject(const std::string& key, const jsonette::Json& value) { return set(key, value); }
  std::optional<Error> remove(const std::string& key);

 private:
  std::optional<Error> set(const std::string& key, jsonette::Json value);
  void load();
  // The caller holds mutex_.
  std::optional<Error> write() const;
  jsonette::Json valueForKey(const std::string& key) const;

  const std::string directory_;
  const std::string path_;
  std::optional<Error> loadError_;
  mutable std::mutex mutex_;
  jsonette::Json::object values_;  // guarded by mutex_
};

}  // namespace kui
