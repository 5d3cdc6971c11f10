// EditSignatureCellView: one signature editor, the label "Signature" beside an editable page that
// holds the signature's HTML (SignatureWebView in a scroll view, at least 240 high).
//
// The page is built from the script overrides, the signature script and the compose style sheet
// (EmailWebCodeManager) around an editable element with the id "content". The page's own scripts
// are off, so the inline script and the key-up attribute of the page stay inert: the overrides and
// the signature script run as user scripts of the "kestrun" world, where the signature script
// attaches its own key-up handler and posts the content's HTML to this view's message handler
// after each change and after each setText.
//
// Text. The editor holds the signature of one account ("" the common one), given with setText,
// or holds none yet: it waits for a text (new, or after waitForText). Evaluations in the page
// answer only asynchronously, so text() answers a kept copy:
//   waiting, or loading (first load not finished): the text last given to setText (none: "");
//   loaded: the text last given, until the page reports HTML that differs from what it showed for
//   that text (a change by the user); then the page's HTML as last reported.
// The page may write a given text in another spelling (innerHTML); a signature the user has not
// changed therefore still reads back exactly as it was given, so that saving stores nothing.
// setText while loading only remembers the text; the first finished load gives it to the page.
// Later loads change nothing.
//
// Requests of the page: "kestrun:" URLs are parsed and handled (the instruction
// "text_did_change" is recognised and needs no work) and never navigate; "about:blank" is
// allowed; every other navigation is ignored, so links in a signature never open. Sub-resources
// load from "http", "https" and "data" URLs only.
//
// Ownership: made with std::make_shared; owns its page, whose delegate it is, and clears that and
// its message handler when it goes. Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/ks_view.h"
#include "app/controls/labels.h"
#include "app/controls/scroll_views.h"
#include "app/controls/script_world.h"
#include "app/preferences/signature_web_view.h"
#include "ui/kit/clock.h"
#include "ui/kit/web_view.h"

namespace kestrun {

class EditSignatureCellView : public KSView, private kui::WebViewDelegate {
 public:
  // The message handler the signature script posts the content's HTML to.
  static constexpr const char* kMessageHandler = "signature";
  static constexpr double kMinimumPageHeight = 240;
  static constexpr kui::Duration kPageAnswerWait = std::chrono::seconds(2);

  explicit EditSignatureCellView(const kui::Rect& frame);
  ~EditSignatureCellView() override;
  EditSignatureCellView(const EditSignatureCellView&) = delete;
  EditSignatureCellView& operator=(const EditSignatureCellView&) = delete;

  // The signature as the editor holds it (see the top of this file).
  std::string text() const;
  // Shows `text`, the signature of `accountID` ("" the common one).
  void setText(const std::string& text, const std::string& accountID);
  // The account whose signature the editor holds; none while it waits for a text.
  const std::optional<std::string>& account() const { return account_; }
  // Until the next setText the editor holds no account's text: nothing in it is committed, and
  // keys typed on it wait for that text.
  void waitForText();
  // Puts the default signature into the editor for the account it holds; stores nothing, and does
  // nothing while the editor waits.
  void resetSignature();
  // Asks the page for its text once, so that the letters typed last, which the page reports only
  // later, are not lost.
  // Answer: the page's when it differs from what the page showed for the text given, else text()
  // as it was at this call. Never editor state read later: the editor may show another text by
  // then. A read changes nothing in the editor.
  // Timing: `done` runs at once when the page has not shown the text given last (still loading,
  // or a setText not yet reported), else when the page answers (asked once it has handled the
  // keys typed before, which the question would overtake), or kPageAnswerWait after the question
  // without an answer. It never runs while the editor waits (account() is none): there is nothing to read.
  // Ownership and thread: holds the editor and its page until it ends; main thread.
  void readPage(std::function<void(const std::string& text)> done);

  // A click or key on the editor puts the caret into the page (where the page had it, else at the
  // end); the key goes into the page as typed, once the page shows the text given last (and not
  // before a text has been given). Tab, shift-Tab and Escape go on up the responder chain instead.
  void mouseDown(const kui::Event& event) override;
  bool keyDown(const kui::Event& event) override;

  // The parts of a "kestrun://a/b" URL ({"a", "b"}); none for a URL of another scheme.
  static std::optional<std::vector<std::string>> parseKestrunURL(const std::string& url);
  void handleKestrunRequestWithInstruction(const std::string& instruction,
                                           const std::vector<std::string>& arguments);

  const std::shared_ptr<SignatureWebView>& webView() const { return webView_; }
  const std::shared_ptr<KTLabel>& label() const { return label_; }
  bool hasLoaded() const { return hasLoaded_; }

  // Lays out the label and scroll view, then the page: as wide as the scroll view's content and at
  // least kMinimumPageHeight high.
  void layout() override;

 private:
  void loadPage();
  void givePageText(const std::string& text);
  void focusPage();
  // Types the keys kept until the page showed the text given last.
  void giveKeptKeys();
  void pageReported(const jsonette::Json& body);

  // kui::WebViewDelegate
  kui::NavigationPolicy decidePolicyForNavigationAction(kui::WebView& view,
                                                        const kui::NavigationAction& action) override;
  void didFinishLoad(kui::WebView& view, bool mainFrame) override;
  bool performDrop(kui::WebView& view, const kui::DraggingInfo& info) override;

  std::shared_ptr<KTLabel> label_;
  std::shared_ptr<SignatureWebView> webView_;
  std::shared_ptr<KSScrollView> scrollView_;
  bool hasLoaded_ = false;
  int pendingTexts_ = 0;  // texts given to the page that it has not yet reported taking
  std::vector<kui::Event> keptKeys_;  // keys typed before the page showed the text given last
  std::optional<std::string> account_;  // whose text the editor holds; none while it waits
  std::optional<std::string> initialSignatureAfterLoad_;  // the text last given to setText
  std::optional<std::string> shownHTML_;    // the page's HTML right after it took that text
  std::optional<std::string> changedHTML_;  // the page's HTML once the user changed it
};

}  // namespace kestrun
