/*
 * Takes a file into a compose view's message: it is measured against the limit, handed to
 * LibKestrun for staging, and its URL is noted in paths_. Refusals leave through refusalAlert_
 * together with an empty result, so a caller has to test the result before asking for markup. The
 * markup functions and storePasted are static and don't touch paths_: a pasted file is written to
 * disk and its path returned, and it gets into paths_ only if that path then goes through upload.
 */
#include "app/compose/compose_attachments.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "app/bridge/file_types.h"
#include "app/bridge/lib_kestrun.h"
#include "app/compose/compose_editor_text.h"
#include "app/controls/attachment_validator.h"
#include "ui/kit/bundle.h"
#include "ui/kit/log.h"

namespace kestrun {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kBytesPerMB = 1048576;
constexpr int32_t kGmailEmailType = 1;
constexpr char kUploadsFolder[] = "uploads";

// 25 MB when every primary account is Gmail (also when there is none), else 20 MB.
uint64_t attachmentSizeLimitInMB() {
  for (const EmailAccount& account : LibKestrun::allPrimaryEmailAccounts()) {
    if (account.emailType() != kGmailEmailType) return 20;
  }
  return 25;
}

std::string lastPathComponent(const std::string& path) { return fs::path(path).filename().string(); }

// The page's URL of an uploaded file: its link is the stored path, already escaped.
std::string attachmentURL(const AttachmentDescriptor& info) { return "file://" + info.attachmentLink; }

// The close control of an attachment in the page.
const std::string& attachmentCloseIcon() {
  // Built on the first call and kept for the life of the program. A failed load is kept too: the
  // empty string is returned from then on and the error is logged once.
  static const std::string icon = [] {
    std::shared_ptr<const kui::Bundle> bundle = kui::Bundle::main();
    std::optional<std::string> path =
        bundle ? bundle->pathForResource("attachment-close-icon", "png") : std::nullopt;
    std::string url = path ? dataURLOfPNG(*path) : std::string();
    if (url.empty()) kui::Log::error("attachment-close-icon.png is missing from the bundle");
    return url;
  }();
  return icon;
}

// The name a pasted file is stored under: its proposed name's last component with blanks made
// "_"; a name without a stem of its own ("unknown", as pictures without a file come, or nothing
// usable) becomes a new unique id with the proposed extension.
std::string pastedFileName(const std::string& preferredFilename) {
  std::string name = preferredFilename;
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  // Keeps what follows the last slash, so that the file lands directly in the uploads folder. "a/b
  // c.txt" is "a/b_c.txt" by now and becomes "b_c.txt"; a name ending in a slash becomes empty and
  // gets an id below.
  if (const size_t slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
  std::string stem = fs::path(name).stem().string();
  for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The stem was lowercased for this test only, so "Unknown.png" matches too while an ordinary
  // name keeps its case. "." and ".." are tested by name because the library returns them whole as
  // their own stem, not as an empty one.
  if (stem == "unknown" || stem.empty() || name == "." || name == "..") {
    const std::string extension = pathExtension(name);
    return LibKestrun::generateUniqueID() + (extension.empty() ? "" : "." + extension);
  }
  return name;
}

// Writes the bytes to `path` through a file beside it renamed over it; the error, or nothing.
std::optional<std::string> writeAtomically(const std::string& path, const std::string& bytes) {
  // Lies in the target's own folder so that the rename stays within one file system and swaps the
  // whole file in at once. The unique id keeps two writes to one name from sharing a temporary
  // file.
  const std::string temporary = path + "." + LibKestrun::generateUniqueID() + ".tmp";
  {
    // The stream lives in this inner block so that it is closed before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out.is_open()) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush forces buffered bytes out while the result can still be tested; a full disk would
    // otherwise show up only in the destructor, which reports nothing.
    if (!out.is_open() || !out.flush()) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return "cannot write " + path;
    }
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) {
    // The removal's own error is dropped so that the caller hears why the rename failed.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return path + ": " + error.message();
  }
  return std::nullopt;
}

}  // namespace

std::optional<AttachmentDescriptor> ComposeAttachments::upload(const std::string& path, bool copy,
                                                               const std::string& emailID,
                                                               const std::string& accountID) {
  const uint64_t limit = attachmentSizeLimitInMB();
  // The size of what the upload will read: a link counts as the file it leads to.
  std::error_code error;
  const uintmax_t read = fs::file_size(fs::path(path).lexically_normal(), error);
  // A file whose size cannot be read counts as 0 and passes the limit, which leaves it to
  // uploadFile to accept or refuse it.
  const uint64_t size = error ? 0 : read;
  // The limit itself is allowed: at 25 MB a file of 26,214,400 bytes passes and one of 26,214,401
  // is refused.
  if (size > limit * kBytesPerMB) {
    refusalAlert_(kui::localized("Attachment Size Error"),
                  "Unable to upload the file (" + lastPathComponent(path) +
                      ") because it exceeds the maximum file size (" + std::to_string(limit) + "MB).");
    return std::nullopt;
  }
  AttachmentDescriptor info;
  try {
    // The account comes before the e-mail here, the reverse of this method's own parameters. Both
    // are strings, so a swap would still compile.
    info = LibKestrun::uploadFile(path, accountID, emailID, copy);
  } catch (const AttachmentFileException& failure) {
    kui::Log::error("Cannot attach " + path + ": " + failure.name() + " " + failure.what());
    refusalAlert_(kui::localized("Attachment Error"),
                  "Unable to attach the file (" + lastPathComponent(path) + ").");
    return std::nullopt;
  }
  // The list holds normalized URLs, each once, so attaching the same stored file again adds
  // nothing. When no normalized URL comes back, the description is still returned but the list
  // stays as it was.
  if (std::optional<std::string> url = KTAttachmentValidator::normalizedURL(attachmentURL(info))) {
    if (std::find(paths_.begin(), paths_.end(), *url) == paths_.end()) paths_.push_back(*url);
  }
  return info;
}

std::string ComposeAttachments::imageTag(const AttachmentDescriptor& info) {
  // A file name may hold quotes or angle brackets, which would end the attribute early if left
  // unescaped; the size is a number and needs no escaping.
  return "<img id=\"" + escapedHTML(info.attachmentID) + "\" class=\"image-attachment\" src=\"" +
         escapedHTML(attachmentURL(info)) + "\" data-filename=\"" + escapedHTML(info.attachmentFilename) +
         "\" data-size=\"" + std::to_string(info.filesize) + "\" data-mime=\"" +
         escapedHTML(info.fileMimeType) + "\" data-src=\"" + escapedHTML(info.attachmentSrc) + "\"/>";
}

std::string ComposeAttachments::html(const AttachmentDescriptor& info, bool isImage) {
  if (isImage != info.isImageAttachment) {
    kui::Log::error("file " + info.toJson().dump() + " has image flag " +
                    std::to_string(info.isImageAttachment) + ", but flag " + std::to_string(isImage) +
                    " was passed in");
    return "";
  }
  // The break before the picture and the block with an empty line after it set it apart from the
  // text around it.
  if (isImage) return "<br>" + imageTag(info) + "<div><br></div>";
  return "<li class=\"item-attachment\" data-filename=\"" + escapedHTML(info.attachmentFilename) +
         "\" data-size=\"" + std::to_string(info.filesize) + "\" data-mime=\"" +
         escapedHTML(info.fileMimeType) + "\" data-src=\"" + escapedHTML(info.attachmentSrc) +
         "\"><span class=\"attachment-filetype\"><img src=\"" + escapedHTML(info.encodedIcon) +
         "\" /></span><span class=\"attachment-filename\">" + escapedHTML(info.displayFilename) +
         "</span><span class=\"attachment-size\">" + escapedHTML(info.filesizeWithFormat) +
         "</span><span class=\"ks-remove\"><img src=\"" + escapedHTML(attachmentCloseIcon()) +
         "\" /></span></li>";
}

std::optional<std::string> ComposeAttachments::storePasted(const kui::TextAttachment& attachment) {
  std::optional<std::string> failure;
  std::string path;
  if (!attachment.fileWrapper) {
    failure = "the attachment carries no file";
  } else {
    // The folder's exception and the write's returned error both end up in `failure`, so one place
    // below logs them. Exceptions of other types pass on to the caller.
    try {
      path = LibKestrun::validateAndCreateFolderIfNeeded(kUploadsFolder) + "/" +
             pastedFileName(attachment.fileWrapper->preferredFilename);
      failure = writeAtomically(path, attachment.fileWrapper->regularFileContents);
    } catch (const AttachmentFileException& folderFailure) {
      failure = folderFailure.what();
    }
  }
  if (failure) {
    kui::Log::error("Upload error: " + *failure);
    return std::nullopt;
  }
  return path;
}

}  // namespace kestrun
