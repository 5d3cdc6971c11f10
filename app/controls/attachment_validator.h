// KTAttachmentValidator: decides which file URLs a web view may load. The conversation's body web
// view may load only files under the attachments folder; the compose web view also files of the
// application bundle, of the uploads folder and the attachments of the message being composed.
// Every refusal is logged as an error, "possible malicious url requested: <url>".
//
// A URL is compared in its normalised form: a file URL's path has its symbolic links resolved on
// the longest prefix that exists and its "." and ".." segments removed, so neither a ".." nor a
// link leads out of a folder unseen. Every prefix ends with "/", so a sibling folder whose name
// begins like an allowed one stays outside. Any other URL (a web address) is kept as it is and
// matches no prefix. A file URL that a web view would read otherwise than the validator (one with
// a raw backslash or control character, or an escaped zero byte) is refused.
//
// The folders are given when the validator is made: the bundle's resource folder, the caches
// directory (whose "Attachments" folder holds downloaded attachments) and the uploads folder.
// Immutable once made; the web views ask on the main thread.
//
// The process's validator (shared()) is made on first use from the application's folders and kept;
// tests put their own in its place. shared() and setShared() may be called from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrun {

class KTAttachmentValidator {
 public:
  struct Folders {
    std::string bundle;
    std::string caches;
    std::string uploads;
  };

  explicit KTAttachmentValidator(const Folders& folders);

  // The process's validator over the main bundle's resource folder, Api::applicationCachesDirectory()
  // and its "uploads" folder; made at the first call that finds both folders (a bundle without a
  // resource folder has none), null until then. Kept as made: the folders do not move in a run.
  static std::shared_ptr<const KTAttachmentValidator> shared();
  // Replaces it; null lets the next shared() make it again.
  static void setShared(std::shared_ptr<const KTAttachmentValidator> validator);

  // The attachments folder's URL, "file://<caches>/Attachments/"; also the body web view's base.
  const std::string& attachmentBaseURL() const { return attachmentBaseURL_; }

  // For the body web view: only files under the attachments folder.
  bool isValidAttachmentURL(const std::string& url) const;
  // For the compose web view: files of the bundle, the attachments folder or the uploads folder,
  // or one of `attachments` (URL strings of the message's attachments).
  bool isValidResourceURL(const std::string& url, const std::vector<std::string>& attachments) const;

  // The URL as the validator compares it; nothing for a "file:" URL whose path cannot be read
  // (a bad escape, a host) or could be read two ways, which is refused.
  static std::optional<std::string> normalizedURL(const std::string& url);

  // The error every refusal logs; also for callers that refuse a URL before it reaches a test here.
  static void logRefusal(const std::string& url);

 private:
  static bool hasPrefix(const std::string& text, const std::string& prefix);

  std::string bundlePrefix_;
  std::string attachmentBaseURL_;
  std::string uploadsPrefix_;
};

}  // namespace kestrun
