// ComposeView's attachments and paste: the file chooser, the files attached in the page (checked,
// uploaded and shown by ComposeAttachments), image URLs, and the paste of HTML, file and URL lists
// and rich text with embedded files.
#include <cctype>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "app/bridge/file_types.h"
#include "app/compose/compose_editor_text.h"
#include "app/compose/compose_helper.h"
#include "app/compose/compose_view.h"
#include "app/compose/compose_windows_controller.h"
#include "ui/kit/file_panel.h"
#include "ui/kit/log.h"

namespace kestrun {

namespace fs = std::filesystem;

namespace {

constexpr auto kFileChooserDelay = std::chrono::milliseconds(100);
// Stands in for a pasted attachment that yields no picture, so the list sent to the page keeps one
// entry per attachment.
constexpr char kEmptySpan[] = "<span></span>";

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
  // The panel may answer after the view is gone, so the handler holds only a weak link to it. The
  // panel is held weakly too, since a handler owning the panel that stores it could keep both
  // alive.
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
  // An upload is filed under the id the draft's e-mail will have, so without a draft nothing can
  // be attached.
  const std::optional<std::string> emailID = draft_ ? draft_->eventualEmailId() : std::nullopt;
  if (!emailID) {
    kui::Log::error("Cannot attach " + path + " without a draft");
    return std::nullopt;
  }
  // The path list only grows, so a different size after the upload means a new file joined it. The
  // page's resource filter must then be renewed before the page is given markup that loads the
  // file.
  const size_t known = attachments_.paths().size();
  std::optional<AttachmentDescriptor> info = attachments_.upload(path, copy, *emailID, baseAccountID());
  if (attachments_.paths().size() != known) applyResourceFilter();
  return info;
}

// Pictures and other files are gathered apart and sent in one call. A folder, a.png and b.pdf give
// the markup of a.png under "attachments" and that of b.pdf under "attachFooter"; the folder is
// passed over. A file that is left out does not stop the rest.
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
  return ComposeAttachments::html(info, isImage);
}

void ComposeView::populateComposeViewWithImageUrls(const std::vector<std::string>& urls) {
  std::string html;
  for (const std::string& url : urls) {
    if (url.empty()) continue;
    std::string extension = pathExtension(url);
    // tolower is undefined for negative values, hence the cast to unsigned char for bytes above
    // 127.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The test looks for the name anywhere in the extension, so an extension such as "PNG?w=40",
    // lowered first, still counts as a picture.
    const bool isImage = extension.find("jpg") != std::string::npos || extension.find("jpeg") != std::string::npos ||
                         extension.find("png") != std::string::npos || extension.find("gif") != std::string::npos;
    html += isImage ? "<span><img src=\"" + escapedHTML(url) + "\"></span><br>" : "<span>" + escapedHTML(url) + "</span><br>";
  }
  if (!html.empty()) sanitizeAndPaste(html, true, std::nullopt);
}

// Paste.

bool ComposeView::handlePaste(const kui::DragPayload& payload, bool sanitize) {
  // Wrapping the payload as a pasteboard gives drops the same order of kinds as a paste.
  return handlePaste(kui::Pasteboard::withPayload(payload), sanitize);
}

// The first kind present wins and the rest are ignored. True means the paste was taken here, even
// when every file in it was left out, so the editor does not paste the same content again.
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

  // Only the first rich text is pasted; further ones are ignored.
  const kui::AttributedText& text = pasteboard.attributedStrings.front();
  // Entries follow the order of the attachments in the text, failures included. With three
  // pictures of which the second is refused, the list is picture, empty span, picture.
  jsonette::Json::array replacementImages;
  for (const kui::TextAttachment& attachment : ComposeHelper::attachmentsFromAttributedString(text)) {
    const std::optional<std::string> path = ComposeAttachments::storePasted(attachment);
    if (!path) {
      replacementImages.emplace_back(kEmptySpan);
      continue;
    }
    // No copy is asked for, because storePasted has already written the file.
    std::optional<AttachmentDescriptor> info = uploadAttachment(*path, false);
    if (!info) {
      std::error_code ignored;
      fs::remove(*path, ignored);  // refused: nothing took the file
    }
    // Only a picture gets markup here; a refused file and a file of any other kind both leave the
    // empty span.
    replacementImages.emplace_back(info && info->isImageAttachment
                                       ? "<span>" + ComposeAttachments::imageTag(*info) + "</span><br>"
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
  // False here leaves the paste to the editor, both when the clipboard cannot be had yet and when
  // it holds no kind handled above.
  return pasteboard && handlePaste(*pasteboard, true);
}

void ComposeView::sanitizeAndPaste(const std::string& html, bool sanitize,
                                   const std::optional<jsonette::Json::object>& data) {
  jsonette::Json::object params{{"html", html}, {"shouldSanitize", sanitize}};
  if (data) {
    // The extra entries are written last, so one named "html" or "shouldSanitize" would replace
    // the value set above.
    for (const auto& [key, value] : *data) params[key] = value;
  }
  callJSFunctionWithName("sanitizeAndPaste", params);
}

// Drops onto the editor.

bool ComposeView::performDrop(kui::WebView& /*view*/, const kui::DraggingInfo& info) {
  return composeWebView_->performDragOperation(info);
}

}  // namespace kestrun
