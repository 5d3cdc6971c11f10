// EmailBodyWebView: the HTML body of one e-mail, shown by the expanded e-mail cell of the
// conversation (which takes it from EmailWebViewCache or makes it) and by the full-body window.
//
// The page. The web view inside runs none of the page's own scripts. What the page loads is the
// e-mail's HTML followed by the empty marker element "lastItemMarker", with the attachments
// folder as its base URL; the application's part of the page comes in beside it, where nothing in
// the e-mail can run, remove or imitate it: three user scripts of the isolated world "kestrun"
// (the globals globalAccountID, globalEmailID, sizeLimit and attachmentMimeTypeIcons, the MIME
// table of EmailWebCodeManager; the attachment icon variables; the body script) and the body
// style sheet as a user style sheet. Each display replaces them.
//
// Page to view. The body script posts to the message handler "kestrun" of its world, either a
// request text "kestrun://instruction/argument/..." (parseKestrunURL, then
// handleKestrunRequestWithInstruction) or {"height": value}, the document's height, which the view
// keeps for bodyHeight(). No other script can reach that handler. A kestrun: navigation (a link,
// frame or refresh in the e-mail) is therefore never a request: it is refused and logged.
//
// View to page. Script calls (autoDownloadAttachments, the attachment functions) are evaluated in
// the world "kestrun" with JSON string arguments (BodyPage).
//
// The page's reach. Top-level and frame navigations: "about:blank" and the view's own load of the
// page load; a regular file under the attachments folder loads when the user clicked it (no
// folder, whose listing would show); a web or mail link leaves the page only when the user
// clicked it (web links to the browser, behind this window with Command held; mail links to the
// body delegate); everything else is refused and logged "possible malicious url requested at
// <url>". Sub-resources load from http(s) and data URLs and from the attachments folder, in an
// ephemeral network session (the view's own, or its related view's) that keeps no cookies, storage
// or cache beyond the views that share it and sends no Referer;
// for an e-mail in spam nothing remote loads at all, since a remote load would confirm the address
// to its sender.
//
// Ownership: made with std::make_shared, held by its host or the cache; the body delegate is held
// weakly. The view owns its web view and its attachment half (EmailBodyAttachments); a download
// in flight holds the view until its last block has run. Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/script_world.h"
#include "app/conversation/body_load_rules.h"
#include "app/conversation/body_page.h"
#include "app/conversation/email_body_attachments.h"
#include "app/conversation/email_body_view_delegate.h"
#include "ui/kit/view.h"
#include "ui/kit/web_view.h"

namespace kestrun {

class KTUndoManager;

class EmailBodyWebView : public kui::View,
                         public BodyPage,
                         private kui::WebViewDelegate,
                         private kui::WebDownloadDelegate {
 public:
  // The name of the message handler of the application's scripts (in kScriptWorld).
  static constexpr const char* kMessageHandler = "kestrun";
  // The height of a page that has not loaded or reported less than kMinimumHeight.
  static constexpr double kDefaultHeight = 500;
  static constexpr double kMinimumHeight = 10;
  // The size up to which the page fetches attachments by itself, 3 MiB.
  static constexpr int32_t kAutoDownloadSize = 3 * 1024 * 1024;

  // `relatedView`, when given, is the engine's view whose web process and network session this
  // view's shares (EmailWebViewCache::relatedWebView); without one the view has both of its own.
  explicit EmailBodyWebView(std::shared_ptr<kui::WebView> relatedView = nullptr);
  ~EmailBodyWebView() override;
  // An engine's view configured as a body view's own (the page's scripts off, an ephemeral network
  // session unless `relatedView` lends its own).
  static std::shared_ptr<kui::WebView> makeEngineView(std::shared_ptr<kui::WebView> relatedView);

  // Loads the e-mail unless the view already shows `emailID` loaded in the e-mail's present spam
  // state (a view taken from the cache keeps its page); `emailID` becomes the view's. A page loaded
  // before its e-mail moved into or out of spam loads again under the rules of its new state: the
  // remote pictures it showed go, and nothing loads under the old rules meanwhile. A page stopped
  // before it finished, or that failed, loads again. With `maxBytes`, a longer `html` shows only
  // its beginning, under a notice (boundedBodyHTML), which is logged.
  void displayEmailConversation(const std::string& html, const std::string& accountID,
                                const std::string& emailID, std::optional<size_t> maxBytes = std::nullopt);

  // Stops the page's loading. A page stopped before it finished stays in this view, its e-mail's,
  // and loads again at the view's next display: in the same web process, where a new view might
  // start a process of its own.
  void stopLoading();
  // Whether the next display loads the page again: its load was stopped or failed.
  bool needsLoad() const { return loadFailed_; }

  // The height the host gives the view: kDefaultHeight until a frame has finished loading, then
  // the height the page reported, read as a number, or kDefaultHeight when that is below
  // kMinimumHeight or not a number; at most kMaxBodyViewHeight, within which a taller page
  // scrolls.
  double bodyHeight() const;

  // Calls the page's autoDownloadAttachments("<size>").
  void autoDownloadAttachments(int32_t size);

  // The components of a "kestrun://" text split at each "/", none decoded, empty ones kept;
  // component 0 is the instruction. Nothing, logged, for another text.
  static std::optional<std::vector<std::string>> parseKestrunURL(const std::string& url);
  // Performs one request of the page; `arguments` are the components, the instruction first.
  void handleKestrunRequestWithInstruction(const std::string& instruction,
                                           const std::vector<std::string>& arguments);

  const std::optional<std::string>& emailID() const { return emailID_; }
  void setEmailID(std::optional<std::string> emailID) { emailID_ = std::move(emailID); }
  std::shared_ptr<EmailBodyViewDelegate> bodyDelegate() const { return bodyDelegate_.lock(); }
  void setBodyDelegate(std::weak_ptr<EmailBodyViewDelegate> delegate) { bodyDelegate_ = std::move(delegate); }
  // Whether any frame has finished loading; never false again once true.
  bool hasLoaded() const { return hasLoaded_; }
  // Whether the page's load has come to an end, loaded or failed (its process gone included):
  // a failed page reports no height and keeps kDefaultHeight until it is loaded again.
  bool hasSettled() const { return hasLoaded_ || loadFailed_; }

  // The undo manager the page's editing uses: the view's own, made at the first request.
  KTUndoManager& undoManagerForWebView();

  // The engine's view, filling this one; a host stops its loading before letting go.
  kui::WebView& webView() const { return *webView_; }
  EmailBodyAttachments& attachments() { return attachments_; }

  // The engine's view fills this one exactly. Autoresizing would keep it so only by adding up size
  // changes, and a host laying itself out before it has a width gives this view a frame narrower
  // than nothing, which the engine's view, clamped at 0, would never make up for. A loaded page
  // whose width changed is asked to report its height again (viewResized()).
  void resizeSubviewsWithOldSize(kui::Size oldSize) override;

  // BodyPage.
  void callPageFunction(const std::string& name, const std::vector<std::string>& args) override;
  kui::Window* window() const override { return kui::View::window(); }

  // A loaded page that comes into a window fetches its attachments then (see loadDidFinish).
  void viewDidMoveToWindow() override;

 private:
  // The end of a load, after each finished frame and each height update: the page may fetch its
  // attachments, and the host lays itself out. Only a page in a window fetches: one loaded off
  // screen, ahead of the reader, fetches nothing until a row shows it.
  void loadDidFinish();
  // The page fetches its attachments when it has a host, shows in a window and is not in spam.
  void autoDownloadIfShown();
  void handleMessage(const jsonette::Json& body);
  // Whether the e-mail on display lies in a conversation in spam.
  bool isSpam() const;
  std::shared_ptr<BodyPage> page();
  void performAttachmentRequest(const std::string& instruction, const std::vector<std::string>& arguments);

  // kui::WebViewDelegate.
  kui::NavigationPolicy decidePolicyForNavigationAction(kui::WebView& view,
                                                        const kui::NavigationAction& action) override;
  void didStartProvisionalLoad(kui::WebView& view, bool mainFrame) override;
  void didFinishLoad(kui::WebView& view, bool mainFrame) override;
  void didFailLoad(kui::WebView& view, const kui::Error& error) override;
  void webProcessDidTerminate(kui::WebView& view) override;
  std::vector<kui::ContextMenuItem> contextMenuItems(kui::WebView& view,
                                                     const std::vector<kui::ContextMenuItem>& defaults) override;
  // kui::WebDownloadDelegate.
  void decideDestination(kui::WebView& view, const kui::WebDownload& download,
                         std::function<void(std::optional<std::string>)> answer) override;
  void didFail(kui::WebView& view, const kui::WebDownload& download, const kui::Error& error) override;

  std::shared_ptr<kui::WebView> webView_;
  EmailBodyAttachments attachments_;
  std::optional<std::string> emailID_;
  std::string accountID_;  // the account of the e-mail on display
  bool pageInSpam_ = false;  // the e-mail's spam state when its page was loaded
  std::weak_ptr<EmailBodyViewDelegate> bodyDelegate_;
  bool hasLoaded_ = false;
  // The last load failed, was stopped before it finished or its process ended; the next display
  // loads again.
  bool loadFailed_ = false;
  bool pageFinished_ = false;  // the main frame of the last load has finished
  bool heightUpdatePending_ = false;  // an "update_height" follow-up is scheduled
  BodyOwnLoad ownLoad_;  // the page's own load, asked for by the display and not started yet
  // The address of the page on display: the base URL of the last own load, "about:blank" without
  // one. A link to a place in the e-mail itself ("#part") is this address with a fragment.
  std::string pageURL_ = "about:blank";
  jsonette::Json reportedHeight_;  // the page's last {"height": ...} value; null before
  std::unique_ptr<KTUndoManager> undoManager_;
};

}  // namespace kestrun
