/*
 * Keeps the settings in memory as the members of one JSON object, loaded once by the constructor
 * and written back whole after a change. The typed readers go through valueForKey(), which copies
 * the value out under the mutex, so they convert it without holding the lock. set() and remove()
 * alter the map and call write() under that same lock, so the file follows the order of the
 * changes. standard() shares one such object through a process-wide slot.
 */
#include "ui/kit/defaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ui/kit/log.h"
#include "ui/kit/process_slot.h"

namespace kui {

namespace fs = std::filesystem;

namespace {

Error makeError(Defaults::ErrorCode code, const std::string& path, std::string description) {
  Error error{Defaults::kErrorDomain, code, {}};
  error.info[Defaults::kPathKey] = path;
  error.info[Error::kDescriptionKey] = std::move(description);
  return error;
}

// Writes all of `text` to a new file and flushes it to the disk; false with errno set on failure.
bool writeFileSynced(const std::string& path, const std::string& text) {
  // Truncating clears what an interrupted earlier write may have left under this name. A file
  // created here is readable and writable by its owner only.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t written = 0;
  while (written < text.size()) {
    // A write may take fewer bytes than asked: if 60 of 100 go through, the next round sends 40
    // from offset 60. A call interrupted by a signal is simply repeated.
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close() can overwrite errno, which the caller turns into the error's text.
      int saved = errno;
      ::close(fd);
      errno = saved;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return false;
  }
  // A failing close counts as a failed write, since some file systems report errors only then.
  return ::close(fd) == 0;
}

// Makes the rename durable; a failure here loses nothing already written, so it is not reported.
void syncDirectory(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

ProcessSlot<Defaults>& standardSlot() {
  static auto* const slot = new ProcessSlot<Defaults>;  // never destroyed: read from any thread
  return *slot;
}

}  // namespace

Defaults::Defaults(std::string directory, std::string fileName)
    : directory_(std::move(directory)), path_(directory_ + "/" + fileName) {
  // Needs no lock: no other thread can hold the object while it is being constructed.
  load();
}

std::string Defaults::standardDirectory() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // With "/cfg" the result is "/cfg/kestrun"; "cfg" or an empty value fails the slash test and
  // falls through to HOME.
  if (config != nullptr && config[0] == '/') return std::string(config) + "/kestrun";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.config/kestrun";
}

std::shared_ptr<Defaults> Defaults::standard() {
  if (std::shared_ptr<Defaults> current = standardSlot().get()) return current;
  // Made under a lock of its own, so that two first callers share one object.
  static auto* const making = new std::mutex;  // never destroyed, as the slot
  std::lock_guard<std::mutex> lock(*making);
  // Looked up again because another thread may have filled the slot while this one waited for the
  // lock.
  if (std::shared_ptr<Defaults> current = standardSlot().get()) return current;
  auto made = std::make_shared<Defaults>(standardDirectory());
  standardSlot().set(made);
  return made;
}

void Defaults::setStandard(std::shared_ptr<Defaults> defaults) { standardSlot().set(std::move(defaults)); }

void Defaults::load() {
  std::error_code exists_error;
  // A missing file is the normal first start: the settings are empty and loadError() stays unset.
  if (!fs::exists(path_, exists_error)) return;
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    loadError_ = makeError(kUnreadable, path_, "The settings file " + path_ + " cannot be read: " +
                                                    std::strerror(errno) + ".");
    Log::error(loadError_->description());
    return;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string parse_error;
  jsonette::Json parsed = jsonette::Json::parse(text, parse_error);
  // Valid JSON that is not an object, such as [1], is also treated as damaged, because values_
  // needs members by key.
  if (parse_error.empty() && parsed.is_object()) {
    values_ = parsed.object_items();
    return;
  }
  // Damaged: keep it for whoever wants to look, under the first free name.
  std::string moved = path_ + ".damaged";
  // With ".damaged" and ".damaged-2" both taken, the loop ends at ".damaged-3", so earlier damaged
  // files are not overwritten.
  for (int n = 2; fs::exists(moved, exists_error); ++n) moved = path_ + ".damaged-" + std::to_string(n);
  std::string reason = parse_error.empty() ? "it holds no JSON object" : parse_error;
  if (std::rename(path_.c_str(), moved.c_str()) == 0) {
    loadError_ = makeError(kDamaged, path_, "The settings file " + path_ + " was damaged (" + reason +
                                                "); it was moved to " + moved + " and the settings start empty.");
    loadError_->info[kMovedToKey] = moved;
  } else {
    loadError_ = makeError(kDamaged, path_, "The settings file " + path_ + " was damaged (" + reason +
                                                ") and could not be moved aside: " + std::strerror(errno) + ".");
  }
  Log::error(loadError_->description());
}

std::optional<Error> Defaults::write() const {
  std::error_code error;
  fs::create_directories(directory_, error);
  if (error) {
    return makeError(kUnwritable, path_, "The settings folder " + directory_ + " cannot be made: " + error.message() + ".");
  }
  // In the same directory as the target, because a rename cannot cross file systems.
  std::string temporary = path_ + ".new";
  // The order matters: the rename runs only once the new contents are fully on disk, so a failed
  // write leaves the old file in place.
  if (!writeFileSynced(temporary, jsonette::Json(values_).dump()) ||
      std::rename(temporary.c_str(), path_.c_str()) != 0) {
    // Saved before unlink(), which may change errno while clearing away the temporary file.
    int saved = errno;
    ::unlink(temporary.c_str());
    return makeError(kUnwritable, path_, "The settings file " + path_ + " cannot be written: " +
                                             std::strerror(saved) + ".");
  }
  syncDirectory(directory_);
  return std::nullopt;
}

std::optional<Error> Defaults::set(const std::string& key, jsonette::Json value) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[key] = std::move(value);
  std::optional<Error> error = write();
  if (error) Log::error(error->description());
  return error;
}

std::optional<Error> Defaults::remove(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Removing an absent key succeeds without touching the disk, so it creates no file either.
  if (values_.erase(key) == 0) return std::nullopt;
  std::optional<Error> error = write();
  if (error) Log::error(error->description());
  return error;
}

jsonette::Json Defaults::valueForKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = values_.find(key);
  // An absent key gives a JSON null, which is neither boolean, number nor string, so the typed
  // readers reach their fallback.
  return found == values_.end() ? jsonette::Json() : found->second;
}

// A key stored with a JSON null therefore counts as absent.
bool Defaults::hasKey(const std::string& key) const { return !valueForKey(key).is_null(); }

bool Defaults::boolForKey(const std::string& key, bool fallback) const {
  jsonette::Json value = valueForKey(key);
  if (value.is_bool()) return value.bool_value();
  // A stored 1 or 0.5 reads as true and 0 as false; a string such as "true" gives the fallback.
  if (value.is_number()) return value.number_value() != 0;
  return fallback;
}

int64_t Defaults::integerForKey(const std::string& key, int64_t fallback) const {
  jsonette::Json value = valueForKey(key);
  if (value.is_bool()) return value.bool_value() ? 1 : 0;
  if (value.is_number()) return value.int64_value();
  return fallback;
}

double Defaults::doubleForKey(const std::string& key, double fallback) const {
  jsonette::Json value = valueForKey(key);
  if (value.is_bool()) return value.bool_value() ? 1 : 0;
  if (value.is_number()) return value.number_value();
  return fallback;
}

std::optional<std::string> Defaults::stringForKey(const std::string& key) const {
  jsonette::Json value = valueForKey(key);
  // Numbers and booleans are not turned into text; they give no value.
  if (!value.is_string()) return std::nullopt;
  return value.string_value();
}

jsonette::Json Defaults::objectForKey(const std::string& key) const { return valueForKey(key); }

}  // namespace kui
