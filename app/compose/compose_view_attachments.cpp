// ComposeView's attachments and paste: the file chooser, the size check and the upload of each
// file, the markup that shows an attachment in the page, image URLs, and the paste of HTML, file
// and URL lists and rich text with embedded files.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "app/bridge/file_types.h"
#include "app/bridge/lib_kestrun.h"
#include "app/compose/compose_editor_text.h"
#include "app/compose/compose_helper.h"
#include "app/compose/compose_view.h"
#include "app/compose/compose_windows_controller.h"
#include "app/controls/attachment_validator.h"
#include "ui/kit/alert.h"
#include "ui/kit/bundle.h"
#include "ui/kit/file_panel.h"
#include "ui/kit/log.h"

namespace kestrun {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kBytesPerMB = 1048576;
constexpr int32_t kGmailEmailType = 1;
constexpr auto kFileChooserDelay = std::chrono::milliseconds(100);
constexpr char kUploadsFolder[] = "uploads";
constexpr char kEmptySpan[] = "<span></span>";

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

// The image tag of an uploaded picture, every value escaped.
std::string imageTag(const AttachmentDescriptor& info) {
  return "<img id=\"" + escapedHTML(info.attachmentID) + "\" class=\"image-attachment\" src=\"" +
         escapedHTML(attachmentURL(info)) + "\" data-filename=\"" + escapedHTML(info.attachmentFilename) +
         "\" data-size=\"" + std::to_string(info.filesize) + "\" data-mime=\"" + escapedHTML(info.fileMimeType) +
         "\" data-src=\"" + escapedHTML(info.attachmentSrc) + "\"/>";
}

// The close control of an attachment in the page.
const std::string& attachmentCloseIcon() {
  static const std::string icon = [] {
    std::shared_ptr<const kui::Bundle> bundle = kui::Bundle::main();
    std::optional<std::string> path = bundle ? bundle->pathForResource("attachment-close-icon", "png") : std::nullopt;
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
  if (const size_t slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
  std::string stem = fs::path(name).stem().string();
  for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (stem == "unknown" || stem.empty() || name == "." || name == "..") {
    const std::string extension = pathExtension(name);
    return LibKestrun::generateUniqueID() + (extension.empty() ? "" : "." + extension);
  }
  return name;
}

// Writes the bytes to `path` through a file beside it renamed over it; the error, or nothing.
std::optional<std::string> writeAtomically(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + "." + LibKestrun::generateUniqueID() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out.is_open()) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.is_open() || !out.flush()) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return "cannot write " + path;
    }
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return path + ": " + error.message();
  }
  return std::nullopt;
}

}  // namespace

// The attach button and the open panel.

void ComposeView::fileChooserHandler() {
  // The chooser must not open under a dimmed screen: the backdrop goes at once.
  if (auto windows = ComposeWindowsController::createdComposeWindowsController()) windows->stopModalImmediately();
  fileChooserTimer_ = kui::Timer::scheduled(kFileChooserDelay, false, [this] { openFileChooser(); });
}

void ComposeView::openFileChooser() {
  std::shared_ptr<kui::OpenPanel> panel = kui::OpenPanel::create();
  panel->setCanChooseFiles(true);
  panel->setCanChooseDirectories(false);
  panel->setAllowsMultipleSelection(true);
  std::weak_ptr<ComposeView*> lifetime = lifetime_;
  std::weak_ptr<kui::OpenPanel> weakPanel = panel;
  panel->begin([lifetime, weakPanel](int64_t response) {
    std::shared_ptr<ComposeView*> view = lifetime.lock();
    std::shared_ptr<kui::OpenPanel> chosen = weakPanel.lock();
    if (!view || !chosen || response != kui::kModalResponseOK) return;
    (*view)->populateComposeViewWithAttachmentFilenames(chosen->urls());
  });
}

// Files.

std::optional<AttachmentDescriptor> ComposeView::uploadAttachment(const std::string& path, bool copy) {
  const std::optional<std::string> emailID = draft_ ? draft_->eventualEmailId() : std::nullopt;
  if (!emailID) {
    kui::Log::error("Cannot attach " + path + " without a draft");
    return std::nullopt;
  }
  const uint64_t limit = attachmentSizeLimitInMB();
  // The size of what the upload will read: a link counts as the file it leads to.
  std::error_code error;
  const uintmax_t read = fs::file_size(fs::path(path).lexically_normal(), error);
  const uint64_t size = error ? 0 : read;
  if (size > limit * kBytesPerMB) {
    showAlert(kui::localized("Attachment Size Error"), "Unable to upload the file (" + lastPathComponent(path) +
                                           ") because it exceeds the maximum file size (" + std::to_string(limit) +
                                           "MB).",
              kui::AlertStyle::kWarning);
    return std::nullopt;
  }
  AttachmentDescriptor info;
  try {
    info = LibKestrun::uploadFile(path, baseAccountID(), *emailID, copy);
  } catch (const AttachmentFileException& failure) {
    kui::Log::error("Cannot attach " + path + ": " + failure.name() + " " + failure.what());
    showAlert(kui::localized("Attachment Error"), "Unable to attach the file (" + lastPathComponent(path) + ").",
              kui::AlertStyle::kWarning);
    return std::nullopt;
  }
  if (std::optional<std::string> url = KTAttachmentValidator::normalizedURL(attachmentURL(info))) {
    if (std::find(attachmentPaths_.begin(), attachmentPaths_.end(), *url) == attachmentPaths_.end()) {
      attachmentPaths_.push_back(*url);
      applyResourceFilter();
    }
  }
  return info;
}

void ComposeView::populateComposeViewWithAttachmentFilenames(const std::vector<std::string>& paths) {
  std::string images;
  std::string files;
  for (const std::string& path : paths) {
    std::error_code error;
    if (fs::is_directory(path, error)) continue;
    std::optional<AttachmentDescriptor> info = uploadAttachment(path, true);
    if (!info) continue;
    const bool isImage = info->isImageAttachment;
    (isImage ? images : files) += generateAttachmentHTMLFromFileInfo(*info, isImage);
  }
  if (images.empty() && files.empty()) return;
  callJSFunctionWithName("populateAttachments", jsonette::Json::object{{"attachments", images}, {"attachFooter", files}});
}

std::string ComposeView::generateAttachmentHTMLFromFileInfo(const AttachmentDescriptor& info, bool isImage) const {
  if (isImage != info.isImageAttachment) {
    kui::Log::error("file " + info.toJson().dump() + " has image flag " + std::to_string(info.isImageAttachment) +
                    ", but flag " + std::to_string(isImage) + " was passed in");
    return "";
  }
  if (isImage) return "<br>" + imageTag(info) + "<div><br></div>";
  return "<li class=\"item-attachment\" data-filename=\"" + escapedHTML(info.attachmentFilename) + "\" data-size=\"" +
         std::to_string(info.filesize) + "\" data-mime=\"" + escapedHTML(info.fileMimeType) + "\" data-src=\"" +
         escapedHTML(info.attachmentSrc) + "\"><span class=\"attachment-filetype\"><img src=\"" +
         escapedHTML(info.encodedIcon) + "\" /></span><span class=\"attachment-filename\">" +
         escapedHTML(info.displayFilename) + "</span><span class=\"attachment-size\">" +
         escapedHTML(info.filesizeWithFormat) + "</span><span class=\"ks-remove\"><img src=\"" +
         escapedHTML(attachmentCloseIcon()) + "\" /></span></li>";
}

void ComposeView::populateComposeViewWithImageUrls(const std::vector<std::string>& urls) {
  std::string html;
  for (const std::string& url : urls) {
    if (url.empty()) continue;
    std::string extension = pathExtension(url);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool isImage = extension.find("jpg") != std::string::npos || extension.find("jpeg") != std::string::npos ||
                         extension.find("png") != std::string::npos || extension.find("gif") != std::string::npos;
    html += isImage ? "<span><img src=\"" + escapedHTML(url) + "\"></span><br>" : "<span>" + escapedHTML(url) + "</span><br>";
  }
  if (!html.empty()) sanitizeAndPaste(html, true, std::nullopt);
}

// Paste.

bool ComposeView::handlePaste(const kui::DragPayload& payload, bool sanitize) {
  return handlePaste(kui::Pasteboard::withPayload(payload), sanitize);
}

bool ComposeView::handlePaste(const kui::Pasteboard& pasteboard, bool sanitize) {
  if (!pasteboard.filenames.empty()) {
    populateComposeViewWithAttachmentFilenames(pasteboard.filenames);
    return true;
  }
  // A URL list beside HTML is the links of formatted text (a browser copies both): the HTML keeps
  // the formatting. Only a URL list alone is pasted as pictures and links.
  if (pasteboard.html) {
    sanitizeAndPaste(*pasteboard.html, sanitize, std::nullopt);
    return true;
  }
  if (!pasteboard.urls.empty()) {
    populateComposeViewWithImageUrls(pasteboard.urls);
    return true;
  }
  if (pasteboard.attributedStrings.empty()) return false;

  const kui::AttributedText& text = pasteboard.attributedStrings.front();
  jsonette::Json::array replacementImages;
  for (const kui::TextAttachment& attachment : ComposeHelper::attachmentsFromAttributedString(text)) {
    std::optional<std::string> failure;
    std::string path;
    if (!attachment.fileWrapper) {
      failure = "the attachment carries no file";
    } else {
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
      replacementImages.emplace_back(kEmptySpan);
      continue;
    }
    std::optional<AttachmentDescriptor> info = uploadAttachment(path, false);
    if (!info) {
      std::error_code ignored;
      fs::remove(path, ignored);  // refused: nothing took the file
    }
    replacementImages.emplace_back(info && info->isImageAttachment ? "<span>" + imageTag(*info) + "</span><br>"
                                                                   : std::string(kEmptySpan));
  }
  sanitizeAndPaste(ComposeHelper::htmlForAttributedString(text), sanitize,
                   jsonette::Json::object{{"replacementImages", replacementImages}});
  return true;
}

void ComposeView::handlePasteRetain(kui::Responder* sender) {
  std::optional<kui::Pasteboard> pasteboard = kui::Pasteboard::general();
  if (!pasteboard) {
    composeWebView_->webView().perform("paste", sender);  // the editor pastes the whole clipboard itself
    return;
  }
  handlePaste(*pasteboard, false);
}

bool ComposeView::doCommandBySelector(kui::WebView& /*view*/, const std::string& command) {
  if (command != "paste") return false;
  std::optional<kui::Pasteboard> pasteboard = kui::Pasteboard::general();
  return pasteboard && handlePaste(*pasteboard, true);
}

void ComposeView::sanitizeAndPaste(const std::string& html, bool sanitize,
                                   const std::optional<jsonette::Json::object>& data) {
  jsonette::Json::object params{{"html", html}, {"shouldSanitize", sanitize}};
  if (data) {
    for (const auto& [key, value] : *data) params[key] = value;
  }
  callJSFunctionWithName("sanitizeAndPaste", params);
}

// Drops onto the editor.

bool ComposeView::performDrop(kui::WebView& /*view*/, const kui::DraggingInfo& info) {
  return composeWebView_->performDragOperation(info);
}

}  // namespace kestrun
