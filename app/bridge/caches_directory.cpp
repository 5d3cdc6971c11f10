// The caches directory, where the core keeps everything it stores, and its reset.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/bridge/caches_directory.h"
#include "app/bridge/lib_kestrun.h"
#include "ui/kit/bundle.h"

namespace kestrun {

namespace fs = std::filesystem;

namespace {

// What reset asserts before it deletes anything.
const char kResetAssertion[] = "[cachePath rangeOfString:bundleName].location != NSNotFound";

std::string bundleIdentifier() {
  std::shared_ptr<const kui::Bundle> bundle = kui::Bundle::main();
  return bundle ? bundle->identifier() : "";
}

}  // namespace

bool isPlainFolderName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::optional<std::string> Api::applicationCachesDirectory() {
  if (!kui::Bundle::main()) return std::nullopt;
  std::string base;
  const char* caches = std::getenv("XDG_CACHE_HOME");
  if (caches != nullptr && caches[0] == '/') {
    base = caches;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return std::nullopt;
    base = std::string(home) + "/.cache";
  }
  return base + "/" + bundleIdentifier();
}

void LibKestrun::reset() {
  const std::optional<std::string> path = applicationCachesDirectory();
  if (!path) return;
  // The identifier must name one folder below the caches folder: an empty one, "." or a path would
  // make the whole caches folder, or one above it, the thing deleted.
  const std::string identifier = bundleIdentifier();
  if (!isPlainFolderName(identifier) || path->find(identifier) == std::string::npos)
    throw std::logic_error(kResetAssertion);
  std::error_code ignored;
  fs::remove_all(*path, ignored);
}

}  // namespace kestrun
