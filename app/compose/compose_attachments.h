// ComposeAttachments: the files attached to one compose view's message. Each file is checked
// against the size limit and uploaded for the draft's future e-mail; the URLs of the uploaded files
// are what the compose page may load besides the web, data and the application's folders. That
// list only grows: a file removed in the page (its token's remove icon) stays on it. Also the
// markup that shows an attachment in the page, and the storing of the files pasted in rich text.
//
// Ownership: its ComposeView owns it and hears, through the function given, the alert of a file
// left out. Threads: main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/attachment_files.h"
#include "ui/kit/attributed_text.h"

namespace kestrun {

class ComposeAttachments {
 public:
  // Tells the user, in a warning alert, why a file was left out.
  using RefusalAlert = std::function<void(const std::string& message, const std::string& informativeText)>;

  explicit ComposeAttachments(RefusalAlert refusalAlert) : refusalAlert_(std::move(refusalAlert)) {}

  // The uploaded files, as absolute file URLs, in the order they came.
  const std::vector<std::string>& paths() const { return paths_; }

  // The size check and the upload of one file (copied when `copy`) for the e-mail `emailID` of the
  // account `accountID`. A file is at most 25 MB (of 1,048,576 bytes) when every primary account is
  // Gmail (or there is none), else 20 MB; a larger one gets the "Attachment Size Error" alert and
  // is left out, and one the bridge cannot stage gets an alert naming it. The uploaded file joins
  // paths(). Its description, or nothing when it was left out.
  std::optional<AttachmentDescriptor> upload(const std::string& path, bool copy, const std::string& emailID,
                                             const std::string& accountID);

  // The markup of one attachment, every value escaped; "" (logged) when `isImage` is not the
  // description's.
  static std::string html(const AttachmentDescriptor& info, bool isImage);
  // The image tag of an uploaded picture, every value escaped.
  static std::string imageTag(const AttachmentDescriptor& info);

  // Stores the file of an attachment pasted in rich text in the uploads folder (a picture named
  // "unknown" under a new id), replacing any file of that name; its path, or nothing (logged as an
  // "Upload error") when it carries no file or cannot be written.
  static std::optional<std::string> storePasted(const kui::TextAttachment& attachment);

 private:
  RefusalAlert refusalAlert_;
  std::vector<std::string> paths_;
};

}  // namespace kestrun
