#include "app/preferences/edit_signature_cell_view.h"

#include <algorithm>
#include <map>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/palette.h"
#include "app/controls/string_helpers.h"
#include "app/controls/typography.h"
#include "app/conversation/email_web_code_manager.h"
#include "ui/kit/key_bindings.h"
#include "ui/kit/run_loop.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

constexpr char kKestrunScheme[] = "kestrun";
constexpr char kAboutBlank[] = "about:blank";

// The page's inline script and key-up attribute stay inert (page scripts are off); they are kept
// so that the page is the same document whichever way its scripts run.
std::string pageHTML(const std::string& overrides, const std::string& script, const std::string& css) {
  return "<html><head><script type=\"text/javascript\"> " + overrides + " " + script +
         "</script><style type=\"text/css\">" + css +
         "</style></head><body><div id=\"content\" class=\"content\" contenteditable=\"true\" "
         "onkeyup=\"textDidChange(event)\"></div></body></html>";
}

}  // namespace

EditSignatureCellView::EditSignatureCellView(const kui::Rect& frame)
    : KSView(frame),
      label_(std::make_shared<KTLabel>()),
      webView_(std::make_shared<SignatureWebView>()),
      scrollView_(std::make_shared<KSScrollView>()) {
  label_->setVCentered(false);
  label_->setFont(PellavineFont::h3());
  label_->setTextColor(PellavineColor::kestrunDarkestGrayColor());
  label_->setStringValue("Signature");

  kui::WebView& page = webView_->webView();
  page.setDelegate(this);
  // The handler lives in the page, which this view owns; it goes in the destructor.
  page.addMessageHandler(kMessageHandler, kScriptWorld, [this](const jsonette::Json& body) { pageReported(body); });

  scrollView_->setDocumentView(webView_);
  scrollView_->setHasVerticalScroller(true);
  scrollView_->setScrollerStyle(kui::ScrollerStyle::kOverlay);
  scrollView_->setScrollerKnobStyle(kui::ScrollerKnobStyle::kDark);

  label_->setTranslatesAutoresizingMaskIntoConstraints(false);
  scrollView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(label_);
  addSubview(scrollView_);
  const std::map<std::string, kui::View*> views{{"label", label_.get()}, {"scrollView", scrollView_.get()}};
  addVisualConstraints("V:|-(8)-[label]", 0, {}, views);
  addVisualConstraints("V:|-(12)-[scrollView]-(8)-|", 0, {}, views);
  addVisualConstraints("H:|-(14)-[label]|", 0, {}, views);
  addVisualConstraints("H:|-(106)-[scrollView]-(16)-|", 0, {}, views);
  loadPage();
}

EditSignatureCellView::~EditSignatureCellView() {
  kui::WebView& page = webView_->webView();
  page.removeMessageHandler(kMessageHandler, kScriptWorld);
  page.setDelegate(nullptr);
}

void EditSignatureCellView::loadPage() {
  const std::string* script = EmailWebCodeManager::signatureJavascript();
  const std::string* css = EmailWebCodeManager::composeCSS();
  const std::string& overrides = EmailWebCodeManager::javascriptOverrides();
  kui::WebView& page = webView_->webView();
  page.setSubresourceRules({{"http:", "https:", "data:"}, {}});
  for (const std::string* source : {&overrides, script}) {
    if (source) page.addUserScript({*source, kScriptWorld, kui::UserScriptInjectionTime::kAtDocumentEnd, true});
  }
  page.loadHTML(pageHTML(overrides, script ? *script : "", css ? *css : ""), "");
}

// Text.

std::string EditSignatureCellView::text() const {
  if (changedHTML_) return *changedHTML_;
  return initialSignatureAfterLoad_.value_or("");
}

void EditSignatureCellView::setText(const std::string& text, const std::string& accountID) {
  account_ = accountID;
  initialSignatureAfterLoad_ = text;
  changedHTML_.reset();
  shownHTML_.reset();
  if (hasLoaded_) givePageText(text);
}

void EditSignatureCellView::waitForText() { account_.reset(); }

void EditSignatureCellView::givePageText(const std::string& text) {
  ++pendingTexts_;
  std::weak_ptr<kui::View> weak = weak_from_this();
  webView_->webView().evaluate("setText(\"" + encodedURLParameterString(text) + "\")", kScriptWorld,
                               [weak, this](const kui::WebResult& result) {
                                 // A script that failed posts nothing: the page holds no newer text.
                                 if (!weak.lock() || result.ok() || pendingTexts_ == 0) return;
                                 if (--pendingTexts_ == 0) giveKeptKeys();
                               });
}

void EditSignatureCellView::pageReported(const jsonette::Json& body) {
  if (!body["html"].is_string()) return;
  const std::string& html = body["html"].string_value();
  const std::string& event = body["event"].string_value();
  if (event == "setText") {
    if (pendingTexts_ > 0) --pendingTexts_;
    if (pendingTexts_ == 0) {
      shownHTML_ = html;
      changedHTML_.reset();
      giveKeptKeys();
    }
  } else if (event == "textDidChange" && pendingTexts_ == 0) {
    // A change reported before the page took the latest text belongs to the text it replaced.
    if (shownHTML_ && html == *shownHTML_) {
      changedHTML_.reset();
    } else {
      changedHTML_ = html;
    }
  }
}

void EditSignatureCellView::readPage(std::function<void(const std::string& text)> done) {
  // The text is taken now: by the time the page answers, the editor may show another account's.
  // A page that has not shown the text given last holds nothing of the user's to read.
  if (!account_) return;
  std::string kept = text();
  if (!hasLoaded_ || pendingTexts_ > 0) {
    done(kept);
    return;
  }
  // Whichever comes first, the answer or the end of the wait, finishes the read; the other finds
  // it finished.
  struct Read {
    std::shared_ptr<EditSignatureCellView> editor;
    std::function<void(const std::string&)> done;
    std::string kept;
    std::optional<std::string> shown;
    kui::TimerId bound = 0;
  };
  auto read = std::make_shared<Read>();
  read->editor = std::static_pointer_cast<EditSignatureCellView>(shared_from_this());
  read->done = std::move(done);
  read->kept = std::move(kept);
  read->shown = shownHTML_;
  auto finish = [](const std::shared_ptr<Read>& r, const std::optional<std::string>& html) {
    if (!r->editor) return;
    r->editor.reset();
    if (r->bound != 0) kui::RunLoop::main()->cancel(r->bound);
    // The page's spelling of the text it was given is no change of the user's.
    const bool changed = html && !(r->shown && *html == *r->shown);
    std::function<void(const std::string&)> done = std::move(r->done);
    done(changed ? *html : r->kept);
  };
  // The script runs after every text given before it, and goes once the page has the keys typed
  // before (it would overtake those on their way): the answer is the page as it was read. The wait
  // for the answer is timed from the question: a page still taking its keys is answering.
  webView_->webView().whenKeysHandled([read, finish] {
    if (!read->editor) return;
    read->bound =
        kui::RunLoop::main()->performAfter(kPageAnswerWait, [read, finish] { finish(read, std::nullopt); });
    read->editor->webView_->webView().evaluate(
        "getText()", kScriptWorld, [read, finish](const kui::WebResult& result) {
          finish(read, result.ok() && result.value.is_string()
                           ? std::optional<std::string>(result.value.string_value())
                           : std::nullopt);
        });
  });
}

void EditSignatureCellView::resetSignature() {
  if (account_) setText(LibKestrun::getDefaultEmailSignature(), *account_);
}

// Input.

void EditSignatureCellView::mouseDown(const kui::Event& /*event*/) { focusPage(); }

bool EditSignatureCellView::keyDown(const kui::Event& event) {
  // Tab, shift-Tab and Escape move along the key loop or reach the window: they are not typing.
  const kui::KeyBinding binding = kui::keyBindingForEvent(event);
  if (binding.command && (*binding.command == "insertTab" || *binding.command == "insertBacktab" ||
                          *binding.command == "cancelOperation")) {
    return KSView::keyDown(event);
  }
  focusPage();
  // The key that brought the keyboard here is the first of what the user types: it goes into the
  // page too, ahead of the keys that reach the page itself from now on. The text given last would
  // replace it in a page that has not shown that text yet: it waits for it.
  if (!account_ || !hasLoaded_ || pendingTexts_ > 0) {
    keptKeys_.push_back(event);
  } else {
    webView_->webView().interpretKeyEvents(event);
  }
  return true;
}

void EditSignatureCellView::giveKeptKeys() {
  // A page that still waits for its text would lose them to it.
  if (!account_) return;
  std::vector<kui::Event> keys = std::move(keptKeys_);
  keptKeys_.clear();
  for (const kui::Event& key : keys) webView_->webView().interpretKeyEvents(key);
}

void EditSignatureCellView::focusPage() {
  if (kui::Window* window = this->window()) window->makeFirstResponder(&webView_->webView());
  webView_->webView().evaluate("becomeFirstResponder()", kScriptWorld, nullptr);
}

// Requests of the page.

std::optional<std::vector<std::string>> EditSignatureCellView::parseKestrunURL(const std::string& url) {
  const std::string prefix = std::string(kKestrunScheme) + "://";
  if (!url.starts_with(prefix)) return std::nullopt;
  std::vector<std::string> parts;
  size_t start = prefix.size();
  while (true) {
    const size_t slash = url.find('/', start);
    parts.push_back(url.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// "text_did_change" is the only instruction a page sends, and it needs no work: the page's
// changes reach the kept text through the message handler. Other instructions are dropped.
void EditSignatureCellView::handleKestrunRequestWithInstruction(const std::string& /*instruction*/,
                                                                const std::vector<std::string>& /*arguments*/) {}

kui::NavigationPolicy EditSignatureCellView::decidePolicyForNavigationAction(kui::WebView& /*view*/,
                                                                             const kui::NavigationAction& action) {
  if (action.url.starts_with(kKestrunScheme)) {
    if (std::optional<std::vector<std::string>> parts = parseKestrunURL(action.url); parts && !parts->empty()) {
      handleKestrunRequestWithInstruction(parts->front(), *parts);
    }
    return kui::NavigationPolicy::kIgnore;
  }
  // The page's own load; links in a signature never open.
  return action.url == kAboutBlank ? kui::NavigationPolicy::kAllow : kui::NavigationPolicy::kIgnore;
}

void EditSignatureCellView::didFinishLoad(kui::WebView& /*view*/, bool mainFrame) {
  if (!mainFrame || hasLoaded_) return;
  hasLoaded_ = true;
  // Keys typed before any text was given wait for it.
  if (account_) givePageText(*initialSignatureAfterLoad_);
}

bool EditSignatureCellView::performDrop(kui::WebView& /*view*/, const kui::DraggingInfo& info) {
  webView_->performDragOperation(info);
  return true;  // the page's own drop handling never sees a drop
}

// Layout.

void EditSignatureCellView::layout() {
  KSView::layout();
  const kui::Size visible = scrollView_->contentSize();
  webView_->setFrame({0, 0, visible.width, std::max(kMinimumPageHeight, visible.height)});
}

}  // namespace kestrun
