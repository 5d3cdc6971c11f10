// ComposeView's side of the compose page: loading it, the calls into it, the natives behind them
// (signatures, the quoted or forwarded content and its download), what the page may load and where
// it may go.
#include <fstream>
#include <iterator>
#include <utility>

#include "app/bridge/date_text.h"
#include "app/bridge/lib_kestrun.h"
#include "app/compose/compose_editor_text.h"
#include "app/compose/compose_view.h"
#include "app/controls/attachment_validator.h"
#include "app/controls/string_helpers.h"
#include "app/controls/url_escaping.h"
#include "ui/kit/bundle.h"
#include "ui/kit/log.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

// The page's scripts in the order they run (the bridge, the editor's base, the main script) and its
// style sheet, by their names in the bundle.
struct PageResource {
  const char* name;
  const char* type;
};
constexpr PageResource kPageScripts[] = {{"WebViewBridge.js", "txt"}, {"compose-base.min", "js"}, {"compose.min.js", "txt"}};
constexpr PageResource kPageStyleSheet = {"compose.css", "txt"};

std::optional<std::string> bundleText(const PageResource& resource) {
  std::shared_ptr<const kui::Bundle> bundle = kui::Bundle::main();
  std::optional<std::string> path = bundle ? bundle->pathForResource(resource.name, resource.type) : std::nullopt;
  if (!path) return std::nullopt;
  std::ifstream file(*path, std::ios::binary);
  if (!file.is_open()) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return text;
}

// A folder's URL as the validator compares it (symbolic links resolved), ending in "/"; nothing
// for a path it cannot read.
std::optional<std::string> folderURL(const std::string& path) {
  std::optional<std::string> url = KTAttachmentValidator::normalizedURL(fileURLWithPath(path, true));
  if (url && !url->ends_with('/')) *url += '/';
  return url;
}

}  // namespace

// Loading.

void ComposeView::loadComposePage() {
  kui::WebView& page = composeWebView_->webView();
  std::optional<std::string> html = bundleText({kPageName, "html"});
  if (!html) {
    kui::Log::error(std::string(kPageName) + ".html is missing from the bundle");
    pageLoad_.lost();
    return;
  }
  for (const PageResource& resource : kPageScripts) {
    std::optional<std::string> script = bundleText(resource);
    if (!script) {
      kui::Log::error(std::string(resource.name) + "." + resource.type + " is missing from the bundle");
      pageLoad_.lost();
      return;
    }
    page.addUserScript({std::move(*script), kScriptWorld, kui::UserScriptInjectionTime::kAtDocumentEnd, true});
  }
  if (std::optional<std::string> css = bundleText(kPageStyleSheet)) page.addUserStyleSheet({std::move(*css), true});
  applyResourceFilter();
  // The bundle's folder is the base: the page's relative addresses are the bundle's files.
  std::string baseURL = folderURL(kui::Bundle::main()->resourceDirectory()).value_or("about:blank");
  pageLoad_.expectOwnLoad(baseURL);
  page.loadHTML(*html, baseURL);
}

// What the page may load: data URLs, the web unless the message quotes or forwards an e-mail in
// spam (nothing remote loads for it here either, as in its own view), and the files the validator
// accepts for the compose page: those of the bundle and of the attachments and uploads folders (the
// validator's own folders), and this message's attachments, each where its path leads.
void ComposeView::applyResourceFilter() {
  kui::SubresourceRules rules;
  rules.allowedSchemePrefixes = {"data"};
  if (!answersEmailInSpam()) rules.allowedSchemePrefixes.emplace_back("http");
  if (std::shared_ptr<const KTAttachmentValidator> validator = KTAttachmentValidator::shared()) {
    rules.allowedURLPrefixes.push_back(validator->attachmentBaseURL());
    std::vector<std::string> folders;
    if (std::shared_ptr<const kui::Bundle> bundle = kui::Bundle::main()) folders.push_back(bundle->resourceDirectory());
    if (std::optional<std::string> uploads = LibKestrun::uploadsDirectory()) folders.push_back(*uploads);
    for (const std::string& folder : folders) {
      if (std::optional<std::string> url = folderURL(folder)) rules.allowedURLPrefixes.push_back(*url);
    }
    for (const std::string& attachment : attachments_.paths()) {
      if (validator->isValidResourceURL(attachment, attachments_.paths()))
        rules.allowedURLPrefixes.push_back(attachment);
    }
    // A file is asked for again where its path leads, so a link in an allowed folder is judged by
    // its target.
    rules.allowsFile = [validator, attachments = attachments_.paths()](const std::string& url) {
      return validator->isValidResourceURL(url, attachments);
    };
  }
  composeWebView_->webView().setSubresourceRules(rules);
}

bool ComposeView::answersEmailInSpam() const {
  if (!baseEmailID_) return false;
  std::optional<Email> base = LibKestrun::emailWithID(*baseEmailID_);
  return base && base->isInSpam();
}

kui::NavigationPolicy ComposeView::decidePolicyForNavigationAction(kui::WebView& /*view*/,
                                                                   const kui::NavigationAction& action) {
  // The page's own load, once; anything else would replace the page and lose the message.
  return action.isMainFrame && pageLoad_.takeOwnLoad(action.url) ? kui::NavigationPolicy::kAllow
                                                                 : kui::NavigationPolicy::kIgnore;
}

// Calls.

void ComposeView::callJSFunctionWithName(const std::string& name,
                                         const std::optional<jsonette::Json::object>& params) {
  jsonette::Json::object message{{"functionName", name}};
  if (params) message.emplace("params", *params);
  bridge_->send(message);
}

std::string ComposeView::signatureForAccount(const std::string& accountID) const {
  return LibKestrun::getEmailSignatureToInsertInEmailForAccount(
      LibKestrun::hasAccountSpecificSignatures() ? accountID : std::string());
}

void ComposeView::populateSignature() {
  std::string signature = signatureForAccount(baseAccountID());
  replaceNewlineWithHTMLBreaks(signature);
  callJSFunctionWithName("appendSignature", jsonette::Json::object{{"signatureText", signature},
                                                                   {"showForwarded", true},
                                                                   {"autoRevealForwardedText", false}});
}

void ComposeView::populateComposeViewWithDraft() {
  if (!draft_) return;
  std::optional<std::string> content = draft_->content();
  if (!content || content->empty()) return;
  // Until the page pushes, the body is the draft's: a draft saved before the page has loaded (or
  // when it never loads) keeps its content.
  frozenDraft_ = FrozenDraft{*content, draft_->isFullBody()};
  callJSFunctionWithName("unfreezeDraft", jsonette::Json::object{{"html", *content}, {"isFullBody", draft_->isFullBody()}});
}

void ComposeView::downloadFullbodyEmailIfExists(const Email& email) {
  if (email.hasFullBody()) {
    populateComposeViewWithForwardedContent(email, std::nullopt);
    return;
  }
  std::weak_ptr<ComposeView*> lifetime = lifetime_;
  const std::string emailID = email.emailID();
  LibKestrun::downloadFullbodyForAccountID(
      baseAccountID(), emailID, emailConversationLength_,
      [lifetime, emailID](const std::string&) {
        std::shared_ptr<ComposeView*> view = lifetime.lock();
        if (!view) return;
        // The store holds the body now, with whether it is HTML. An e-mail gone meanwhile, or one
        // still without its body, is a failed download: the page would otherwise wait for ever.
        std::optional<Email> fresh = LibKestrun::emailWithID(emailID);
        if (fresh && fresh->hasFullBody()) {
          (*view)->populateComposeViewWithForwardedContent(*fresh, std::nullopt);
        } else {
          (*view)->fullBodyDownloadFailed();
        }
      },
      [lifetime](const std::string&) {
        if (std::shared_ptr<ComposeView*> view = lifetime.lock()) (*view)->fullBodyDownloadFailed();
      });
}

void ComposeView::fullBodyDownloadFailed() {
  kui::Log::warning("Cannot download full body in Compose");
  callJSFunctionWithName("showErrorWithRetry", std::nullopt);
}

void ComposeView::retryFullBody() {
  if (!draft_ || !baseEmailID_ || draft_->type() == email_send_type::kNew) return;
  if (std::optional<Email> email = LibKestrun::emailWithID(*baseEmailID_)) downloadFullbodyEmailIfExists(*email);
}

void ComposeView::populateComposeViewWithForwardedContent(const Email& email,
                                                          const std::optional<std::string>& updatedFullBody) {
  if (!draft_) return;
  const int32_t type = draft_->type();
  if (type != email_send_type::kReply && type != email_send_type::kReplyAll && type != email_send_type::kForward) {
    return;
  }
  const std::string replyLine = email.generateReplyBodyText(KestrunUtilsDate::userPrefers24HourClock());
  const bool forward = type == email_send_type::kForward;
  std::string header = forward ? "Begin forwarded message:<br>" : replyLine + "<br>";
  std::string body = forward ? replyLine + "<br><br>" : std::string();
  const std::string& quoted = updatedFullBody ? *updatedFullBody : email.fullBody();
  if (email.fullBodyIsHTML()) {
    body += quoted;
  } else {
    // Text, not markup: "<b>" in a plain message is what its sender typed.
    std::string text = escapedHTML(quoted);
    replaceNewlineWithHTMLBreaks(text);
    body += text;
  }
  callJSFunctionWithName("populateForwarded", jsonette::Json::object{{"forwardedBody", std::move(body)},
                                                                     {"forwardHeaderText", header},
                                                                     {"signatureText", signatureForAccount(baseAccountID())},
                                                                     {"showForwarded", true},
                                                                     {"autoRevealForwardedText", forward}});
}

void ComposeView::focusComposer() {
  // The engine's view takes the keyboard: keys reach the page only while it is first responder.
  // Before the page has loaded it would decline them, so the editor's own view takes them then.
  if (kui::Window* window = this->window()) {
    if (bridge_->isPageLoaded() || pageLoad_.isLost()) {
      window->makeFirstResponder(&composeWebView_->webView());
    } else {
      composeWebView_->holdTyping();
    }
  }
  callJSFunctionWithName("focus", std::nullopt);
}

void ComposeView::handTypingToPage() {
  std::string typed = composeWebView_->takeHeldText();
  if (typed.empty()) return;
  if (!bridge_->isPageLoaded()) pageLoad_.queueTyping(typed);
  callJSFunctionWithName("insertText", jsonette::Json::object{{"text", std::move(typed)}});
}

void ComposeView::keepTypingInDraft() {
  std::string typed = pageLoad_.takeQueuedTyping() + composeWebView_->takeHeldText();
  if (typed.empty()) return;
  std::string html;
  for (char c : escapedHTML(typed)) html += c == '\n' ? std::string("<br>") : std::string(1, c);
  frozenDraft_.message = "<div>" + html + "</div>" + frozenDraft_.message;
  setDirty(true);
}

void ComposeView::pageLost(const std::string& why) {
  pageLoad_.lost();
  if (!composeWebView_->isHoldingTyping()) return;
  composeWebView_->stopHoldingTyping();
  keepTypingInDraft();
  kui::Log::error("The compose page " + why + ": what was typed while it loaded is kept in the draft");
}

void ComposeView::didFinishLoad(kui::WebView& /*view*/, bool mainFrame) {
  if (!mainFrame) return;
  pageLoad_.finished();
  if (!composeWebView_->isHoldingTyping()) return;
  // The keyboard first: the text goes where the page's focus, delivered before, put the caret.
  composeWebView_->stopHoldingTyping();
  handTypingToPage();
}

void ComposeView::didFailLoad(kui::WebView& /*view*/, const kui::Error& error) {
  if (!bridge_->isPageLoaded()) pageLost("did not load (" + error.description() + ")");
}

void ComposeView::webProcessDidTerminate(kui::WebView& /*view*/) { pageLost("lost its process"); }

}  // namespace kestrun
