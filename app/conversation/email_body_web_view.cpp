#include "app/conversation/email_body_web_view.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/attachment_validator.h"
#include "app/controls/undo_manager.h"
#include "app/controls/url_escaping.h"
#include "app/conversation/body_load_rules.h"
#include "app/conversation/body_size_bound.h"
#include "app/conversation/email_web_code_manager.h"
#include "ui/kit/app_services.h"
#include "ui/kit/event.h"
#include "ui/kit/log.h"
#include "ui/kit/main_queue.h"

namespace kestrun {

namespace {

constexpr const char* kLastItemMarker = "<div id='lastItemMarker' style='margin:0; padding:0'></div>";
constexpr const char* kKestrunURI = "kestrun://";
// The page asks for its end-of-load steps again this long after it reports a new height.
constexpr kui::Duration kHeightUpdateDelay = std::chrono::milliseconds(100);

// The context menu's items that would take the page elsewhere: opening a link or an image in a
// new window, downloading the linked file, stop and reload.
constexpr int kDroppedMenuTags[] = {kui::kContextMenuOpenLinkInNewWindow, kui::kContextMenuDownloadLinkToDisk,
                                    kui::kContextMenuOpenImageInNewWindow, kui::kContextMenuStop,
                                    kui::kContextMenuReload};

// The instructions that download an attachment, with the type of download each asks for.
struct DownloadInstruction {
  const char* instruction;
  unsigned downloadType;
};
constexpr DownloadInstruction kDownloads[] = {
    {"attachment_download", EmailBodyAttachments::kReceivedAttachment},
    {"s3_download", EmailBodyAttachments::kSentAttachment},
    {"harnvik_download", EmailBodyAttachments::kHarnvikAttachment},
};

// A text read as a boolean: true when, after blanks, an optional sign and leading zeros, it
// begins with Y, T (either case) or a digit 1 to 9.
bool boolValue(const std::string& text) {
  size_t at = text.find_first_not_of(" \t\n\r");
  if (at == std::string::npos) return false;
  if (text[at] == '+' || text[at] == '-') ++at;
  while (at < text.size() && text[at] == '0') ++at;
  if (at == text.size()) return false;
  char c = text[at];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// A reported height as a number: a JSON number, or a text that is one number whole; anything
// else, and anything not finite, reads 0.
double heightValue(const jsonette::Json& value) {
  double height = 0;
  if (value.is_number()) {
    height = value.number_value();
  } else if (value.is_string() && !value.string_value().empty()) {
    const std::string& text = value.string_value();
    char* end = nullptr;
    double parsed = std::strtod(text.c_str(), &end);
    if (end == text.c_str() + text.size()) height = parsed;
  }
  return std::isfinite(height) ? height : 0;
}

// The globals the body script reads, the ids as string literals so that nothing in them is code,
// and the table from MIME type to icon variable that picks the attachment cards' icons.
std::string globalsScript(const std::string& accountID, const std::string& emailID) {
  const EmailWebCodeManager::Table& types = EmailWebCodeManager::mimeTypeMapping();
  jsonette::Json::object icons;
  for (const auto& [type, variable] : types) icons.emplace(type, variable);
  return "var globalAccountID = " + jsonette::Json(accountID).dump() +
         "; var globalEmailID = " + jsonette::Json(emailID).dump() +
         "; var sizeLimit = 1024*1024*100; var attachmentMimeTypeIcons = " + jsonette::Json(icons).dump() +
         ";";
}

// Whether a navigation's URL is a regular file under the attachments folder. Nothing else there is
// a page: a folder would show its listing, and a missing file has nothing to show.
bool isAttachmentFile(const std::string& url) {
  std::shared_ptr<const KTAttachmentValidator> validator = KTAttachmentValidator::shared();
  if (!validator || !validator->isValidAttachmentURL(url)) return false;
  std::optional<std::string> path = pathFromFileURL(url);
  struct stat status;
  return path && ::stat(path->c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

std::shared_ptr<kui::WebView> EmailBodyWebView::makeEngineView(std::shared_ptr<kui::WebView> relatedView) {
  kui::WebView::Configuration configuration;
  configuration.javaScriptEnabled = false;
  configuration.ephemeral = true;  // a remote image leaves no cookie, storage or cache behind
  configuration.relatedView = std::move(relatedView);
  return kui::WebView::make(configuration);
}

EmailBodyWebView::EmailBodyWebView(std::shared_ptr<kui::WebView> relatedView)
    : webView_(makeEngineView(std::move(relatedView))) {
  webView_->setDelegate(this);
  webView_->setDownloadDelegate(this);
  // The handler lives in the web view, which this view owns; it goes in the destructor.
  webView_->addMessageHandler(kMessageHandler, kScriptWorld, [this](const jsonette::Json& body) { handleMessage(body); });
  addSubview(webView_);
}

EmailBodyWebView::~EmailBodyWebView() {
  kui::MainQueue::cancelAll(this);
  webView_->removeMessageHandler(kMessageHandler, kScriptWorld);
  webView_->setDelegate(nullptr);
  webView_->setDownloadDelegate(nullptr);
}

// Display.

void EmailBodyWebView::displayEmailConversation(const std::string& html, const std::string& accountID,
                                                const std::string& emailID, std::optional<size_t> maxBytes) {
  // A view kept by the cache shows the e-mail again: its page stays unless the e-mail has moved
  // into or out of spam since. The store is read before anything changes: a read that throws
  // leaves the view as it was, to load at the next display, not named for a page it never loaded.
  // The exception goes on to the caller: the table's binding, or the preloader, which leaves the
  // e-mail to its next display. With no core installed (at quit) the spam state is unknown, and the
  // view stays as it was in the same way: no page loads under rules that may be the wrong ones.
  if (!LibKestrun::isInstalled()) return;
  const bool inSpam = isEmailInSpam(emailID);
  if (emailID_ == emailID && inSpam == pageInSpam_ && !loadFailed_) return;
  emailID_ = emailID;
  loadFailed_ = false;
  pageFinished_ = false;
  accountID_ = accountID;
  reportedHeight_ = nullptr;  // the new page reports its own; until then the height is 500

  webView_->removeAllUserScripts();
  webView_->removeAllUserStyleSheets();
  std::vector<std::string> scripts = {globalsScript(accountID, emailID),
                                      EmailWebCodeManager::attachmentIconFilenames()};
  if (const std::string* body = EmailWebCodeManager::bodyJavascript()) scripts.push_back(*body);
  for (std::string& source : scripts) {
    webView_->addUserScript({std::move(source), kScriptWorld, kui::UserScriptInjectionTime::kAtDocumentEnd, true});
  }
  if (const std::string* css = EmailWebCodeManager::bodyCSS()) webView_->addUserStyleSheet({*css, true});

  pageInSpam_ = inSpam;
  std::string baseURL = applyBodySubresourceRules(*webView_, !pageInSpam_);
  ownLoad_.expect(baseURL);
  pageURL_ = baseURL.empty() ? "about:blank" : baseURL;
  bool cut = false;
  std::string text = maxBytes ? boundedBodyHTML(html, *maxBytes, &cut) : html;
  if (cut) {
    kui::Log::info("e-mail " + emailID + ": its body of " + std::to_string(html.size()) +
                   " bytes is shown cut to its first " + std::to_string(*maxBytes) +
                   " bytes at most, under a notice; its own window shows it whole");
  }
  text += kLastItemMarker;
  webView_->loadHTML(text, baseURL);
}

void EmailBodyWebView::stopLoading() {
  webView_->stopLoading();
  // A page that never finished would stay unfinished: taken from the cache, a view showing its
  // e-mail is not loaded anew.
  if (emailID_ && !pageFinished_) loadFailed_ = true;
}

bool EmailBodyWebView::isSpam() const { return emailID_ && isEmailInSpam(*emailID_); }

void EmailBodyWebView::resizeSubviewsWithOldSize(kui::Size oldSize) {
  webView_->setFrame(bounds());
  // The engine tells a page laid out at no width nothing when it gets one: no resize event, no
  // resized box. The page is told here, and measures again at its new width.
  if (hasLoaded_ && oldSize.width != bounds().width()) callPageFunction("viewResized", {});
}

// Height.

double EmailBodyWebView::bodyHeight() const {
  if (!hasLoaded_) return kDefaultHeight;
  double height = heightValue(reportedHeight_);
  return height < kMinimumHeight ? kDefaultHeight : std::min(height, kMaxBodyViewHeight);
}

void EmailBodyWebView::loadDidFinish() {
  hasLoaded_ = true;
  std::shared_ptr<EmailBodyViewDelegate> delegate = bodyDelegate();
  if (!delegate) return;
  autoDownloadIfShown();
  delegate->handleHeightChange();
}

void EmailBodyWebView::autoDownloadIfShown() {
  if (bodyDelegate() && window() != nullptr && !isSpam()) autoDownloadAttachments(kAutoDownloadSize);
}

void EmailBodyWebView::viewDidMoveToWindow() {
  if (hasLoaded_) autoDownloadIfShown();
}

void EmailBodyWebView::autoDownloadAttachments(int32_t size) {
  callPageFunction("autoDownloadAttachments", {std::to_string(size)});
}

// Requests of the page.

void EmailBodyWebView::handleMessage(const jsonette::Json& body) {
  if (body.is_string()) {
    if (std::optional<std::vector<std::string>> components = parseKestrunURL(body.string_value())) {
      handleKestrunRequestWithInstruction(components->front(), *components);
    }
  } else if (body.is_object() && body.object_items().count("height") != 0) {
    reportedHeight_ = body["height"];
  }
}

std::optional<std::vector<std::string>> EmailBodyWebView::parseKestrunURL(const std::string& url) {
  if (!url.starts_with(kKestrunURI)) {
    kui::Log::error("url " + url + " does not start with KESTRUN_URI");
    return std::nullopt;
  }
  std::vector<std::string> components;
  size_t start = std::char_traits<char>::length(kKestrunURI);
  for (;;) {
    size_t slash = url.find('/', start);
    components.push_back(url.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return components;
}

void EmailBodyWebView::handleKestrunRequestWithInstruction(const std::string& instruction,
                                                           const std::vector<std::string>& arguments) {
  if (arguments.empty()) return;
  if (instruction == "update_height") {
    // Reports that come faster than the delay (an animated height) make one follow-up, not one each.
    if (heightUpdatePending_) return;
    heightUpdatePending_ = true;
    kui::MainQueue::performAfter(kHeightUpdateDelay, [this] {
      heightUpdatePending_ = false;
      loadDidFinish();
    }, this);
    return;
  }
  performAttachmentRequest(instruction, arguments);
}

void EmailBodyWebView::performAttachmentRequest(const std::string& instruction,
                                                const std::vector<std::string>& arguments) {
  // Every attachment request names the account, the e-mail, the attachment and its file name.
  if (arguments.size() < 5) return;
  // The page asks only for the attachments of the e-mail it shows. A request naming another one
  // did not come from our script's own fields, so it is refused. The script escapes the ids.
  if (percentUnescape(arguments[1]) != accountID_ || percentUnescape(arguments[2]) != emailID_) {
    logRefusedBodyURL(kKestrunURI + instruction + "/" + arguments[1] + "/" + arguments[2]);
    return;
  }
  const std::string& accountID = accountID_;
  const std::string& emailID = *emailID_;
  const std::string& attachmentID = arguments[3];

  if (instruction == "check_download") {
    std::vector<std::string> pairs(arguments.begin() + 3, arguments.end());
    attachments_.checkForDownloadedAttachmentsForAccountID(page(), accountID, emailID, pairs);
    return;
  }
  // Only the file name is decoded, after the URL was split: an escaped "/" stays inside the name,
  // where the attachment half refuses it.
  std::optional<std::string> fileName = percentUnescape(arguments[4]);
  if (!fileName) return;
  auto download = std::find_if(std::begin(kDownloads), std::end(kDownloads),
                               [&](const DownloadInstruction& d) { return instruction == d.instruction; });
  if (download != std::end(kDownloads)) {
    bool isImage = arguments.size() > 5 && boolValue(arguments[5]);
    attachments_.downloadAttachmentWithAccountID(page(), accountID, emailID, attachmentID, *fileName, isImage,
                                                 download->downloadType);
  } else if (instruction == "open_file") {
    attachments_.openFile(accountID, emailID, attachmentID, *fileName);
  } else if (instruction == "save") {
    attachments_.save(page(), accountID, emailID, attachmentID, *fileName);
  } else if (instruction == "preview") {
    attachments_.preview(accountID, emailID, attachmentID, *fileName);
  }
  // "harnvik_link" and anything unknown: nothing.
}

// The page.

std::shared_ptr<BodyPage> EmailBodyWebView::page() {
  return std::shared_ptr<BodyPage>(shared_from_this(), static_cast<BodyPage*>(this));
}

void EmailBodyWebView::callPageFunction(const std::string& name, const std::vector<std::string>& args) {
  webView_->evaluate(pageFunctionCall(name, args), kScriptWorld, nullptr);
}

KTUndoManager& EmailBodyWebView::undoManagerForWebView() {
  if (!undoManager_) undoManager_ = std::make_unique<KTUndoManager>();
  return *undoManager_;
}

// The engine.

kui::NavigationPolicy EmailBodyWebView::decidePolicyForNavigationAction(kui::WebView& /*view*/,
                                                                        const kui::NavigationAction& action) {
  const std::string& url = action.url;
  if (ownLoad_.allows(action)) return kui::NavigationPolicy::kAllow;
  // A link to a place in the e-mail itself ("#part") only scrolls the page: the engine asks for
  // it as a navigation to the page's address with that fragment.
  if (action.isMainFrame && url.size() > pageURL_.size() && url.starts_with(pageURL_) &&
      url[pageURL_.size()] == '#') {
    return kui::NavigationPolicy::kAllow;
  }
  // Links leave the page only when the user clicked them; a frame or a refresh of the e-mail that
  // reaches out by itself is refused. Only the web's own schemes go to the browser: the desktop
  // would hand any other (say "httpx:") to whatever program claims it.
  if (url.starts_with("http:") || url.starts_with("https:")) {
    if (!action.isUserGesture) {
      logRefusedBodyURL(url);
    } else {
      bool behind = (action.modifierFlags & kui::kCommandKeyMask) != 0;
      if (!kui::AppServices::shared()->openURL(url, !behind)) kui::Log::warning("Could not open " + url);
    }
    return kui::NavigationPolicy::kIgnore;
  }
  if (url.starts_with("mailto:")) {
    if (!action.isUserGesture) {
      logRefusedBodyURL(url);
    } else if (std::shared_ptr<EmailBodyViewDelegate> delegate = bodyDelegate()) {
      delegate->handleEmailURLClicked(url);
    }
    return kui::NavigationPolicy::kIgnore;
  }
  // The page's requests come through the message handler only; a kestrun: URL in the e-mail is
  // someone else's.
  if (url.starts_with("kestrun")) {
    logRefusedBodyURL(url);
    return kui::NavigationPolicy::kIgnore;
  }
  // A cached file opens only on a click: a frame or a refresh of the e-mail would otherwise turn
  // a file the engine cannot show into a download, and a save panel nobody asked for.
  if (action.isUserGesture && isAttachmentFile(url)) return kui::NavigationPolicy::kAllow;
  logRefusedBodyURL(url);
  return kui::NavigationPolicy::kIgnore;
}

void EmailBodyWebView::didStartProvisionalLoad(kui::WebView& /*view*/, bool mainFrame) {
  ownLoad_.didStartProvisionalLoad(mainFrame);
}

void EmailBodyWebView::didFinishLoad(kui::WebView& /*view*/, bool mainFrame) {
  pageFinished_ = pageFinished_ || mainFrame;
  loadDidFinish();
}

// A page that will not load still ends: its host lays out with the default height, and whoever
// waits for the page to settle hears of it. A load that a newer one of the view cancelled is not
// the page's end: the newer load is.
void EmailBodyWebView::didFailLoad(kui::WebView& /*view*/, const kui::Error& /*error*/) {
  if (webView_->isLoading()) return;
  loadFailed_ = true;
  if (std::shared_ptr<EmailBodyViewDelegate> delegate = bodyDelegate()) delegate->handleHeightChange();
}

void EmailBodyWebView::webProcessDidTerminate(kui::WebView& view) { didFailLoad(view, kui::Error()); }

std::vector<kui::ContextMenuItem> EmailBodyWebView::contextMenuItems(
    kui::WebView& /*view*/, const std::vector<kui::ContextMenuItem>& defaults) {
  std::vector<kui::ContextMenuItem> kept;
  std::copy_if(defaults.begin(), defaults.end(), std::back_inserter(kept), [](const kui::ContextMenuItem& item) {
    return std::find(std::begin(kDroppedMenuTags), std::end(kDroppedMenuTags), item.tag) == std::end(kDroppedMenuTags);
  });
  return kept;
}

void EmailBodyWebView::decideDestination(kui::WebView& /*view*/, const kui::WebDownload& download,
                                         std::function<void(std::optional<std::string>)> answer) {
  attachments_.decideDestination(page(), download.id, download.suggestedFilename, std::move(answer));
}

void EmailBodyWebView::didFail(kui::WebView& /*view*/, const kui::WebDownload& download,
                               const kui::Error& error) {
  attachments_.didFail(download.id, error);
}

}  // namespace kestrun
