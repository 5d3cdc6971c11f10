#include "app/controls/attachment_validator.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/url_escaping.h"
#include "ui/kit/bundle.h"
#include "ui/kit/log.h"
#include "ui/kit/process_slot.h"

namespace kestrun {

namespace {

namespace fs = std::filesystem;

// The path with its links resolved as far as it exists and its dot segments removed; the path
// itself lexically normalised when the file system cannot be asked.
std::string resolvedPath(const std::string& path) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(fs::path(path), error);
  if (error) resolved = fs::path(path).lexically_normal();
  return resolved.generic_string();
}

std::string folderURL(const std::string& path) { return fileURLWithPath(resolvedPath(path), true); }

kui::ProcessSlot<const KTAttachmentValidator>& sharedSlot() {
  static auto* slot = new kui::ProcessSlot<const KTAttachmentValidator>();
  return *slot;
}

// Whether a web view could read the file URL differently from us: it takes a backslash for a "/"
// and drops tabs and line breaks (so "..\t" is ".."), and a zero byte ends the file name it opens.
bool isAmbiguousFileURL(const std::string& url, const std::string& path) {
  bool raw = std::any_of(url.begin(), url.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte == '\\' || byte < 0x20 || byte == 0x7F;
  });
  return raw || path.find('\0') != std::string::npos;
}

}  // namespace

KTAttachmentValidator::KTAttachmentValidator(const Folders& folders)
    : bundlePrefix_(folderURL(folders.bundle)),
      attachmentBaseURL_(folderURL(folders.caches + "/Attachments")),
      uploadsPrefix_(folderURL(folders.uploads)) {}

std::shared_ptr<const KTAttachmentValidator> KTAttachmentValidator::shared() {
  if (std::shared_ptr<const KTAttachmentValidator> validator = sharedSlot().get()) return validator;
  std::shared_ptr<const kui::Bundle> bundle = kui::Bundle::main();
  std::optional<std::string> caches = Api::applicationCachesDirectory();
  std::optional<std::string> uploads = Api::uploadsDirectory();
  // An empty folder would be the root: every file would pass as the bundle's.
  if (!bundle || bundle->resourceDirectory().empty() || !caches || !uploads) return nullptr;
  // Two threads that both find the slot empty make equal validators; either may stay.
  auto validator = std::make_shared<const KTAttachmentValidator>(
      Folders{bundle->resourceDirectory(), *caches, *uploads});
  sharedSlot().set(validator);
  return validator;
}

void KTAttachmentValidator::setShared(std::shared_ptr<const KTAttachmentValidator> validator) {
  sharedSlot().set(std::move(validator));
}

std::optional<std::string> KTAttachmentValidator::normalizedURL(const std::string& url) {
  std::optional<std::string> path = pathFromFileURL(url);
  if (!path) {
    if (url.size() >= 5 && std::equal(url.begin(), url.begin() + 5, "file:", [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
      return std::nullopt;
    }
    return url;
  }
  if (isAmbiguousFileURL(url, *path)) return std::nullopt;
  // What follows the path (a query or a fragment) is kept as it came.
  size_t tail = url.find_first_of("?#");
  std::string normalized = fileURLWithPath(resolvedPath(*path));
  if (tail != std::string::npos) normalized += url.substr(tail);
  return normalized;
}

bool KTAttachmentValidator::isValidAttachmentURL(const std::string& url) const {
  std::optional<std::string> normalized = normalizedURL(url);
  if (normalized && hasPrefix(*normalized, attachmentBaseURL_)) return true;
  logRefusal(normalized.value_or(url));
  return false;
}

bool KTAttachmentValidator::isValidResourceURL(const std::string& url,
                                               const std::vector<std::string>& attachments) const {
  std::optional<std::string> normalized = normalizedURL(url);
  if (normalized && (hasPrefix(*normalized, bundlePrefix_) || hasPrefix(*normalized, attachmentBaseURL_) ||
                     hasPrefix(*normalized, uploadsPrefix_) ||
                     std::find(attachments.begin(), attachments.end(), *normalized) != attachments.end())) {
    return true;
  }
  logRefusal(normalized.value_or(url));
  return false;
}

bool KTAttachmentValidator::hasPrefix(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

void KTAttachmentValidator::logRefusal(const std::string& url) {
  kui::Log::error("possible malicious url requested: " + url);
}

}  // namespace kestrun
