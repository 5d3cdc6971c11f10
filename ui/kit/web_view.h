// A web view: a view that shows an HTML page. The application's pages (e-mail bodies, the compose
// editor, signatures, a provider's sign-in) are driven through this interface; the GTK backend
// fills it with WebKitGTK, the headless one records it (headless/recording_web_view.h).
//
// Scripts and worlds. A world is a named script context: "" is the page's own world, any other
// name an isolated world that the page's scripts cannot see (the application uses "kestrun").
// With javaScriptEnabled off (the default) the page's own scripts do not run; user scripts and
// evaluations run in their world all the same. User scripts run in every page loaded afterwards, at
// the document's start or end; user style sheets apply to every page loaded afterwards, beneath the
// page's own rules (a rule of the page wins over one of the same weight); message handlers receive what a script of their world posts
// (window.webkit.messageHandlers.<name>.postMessage(body)) as JSON; evaluate runs a script in a
// world and answers its result as JSON, or an error, once, on the main thread.
//
// The page's requests. Every navigation is offered to the delegate (decidePolicyForNavigationAction)
// with its URL, whether it is the main frame's, whether the user's gesture made it, the modifier
// keys held, and its type; an ignored navigation does not happen. Sub-resources load only when
// their URL begins with an allowed scheme prefix or URL prefix (setSubresourceRules; by default
// nothing is allowed), a local file only where its path leads into an allowed folder. A scheme
// handler answers the requests of its scheme ("kestrun:") itself.
//
// Downloads report to the download delegate: the destination, answered when the delegate knows it
// (a path, which replaces a file there; none cancels), progress, the end or the failure. The context menu's items pass through the delegate's filter. print() prints the
// page, through the backend's print dialog, or, while the process's print destination names a PDF
// file (setPrintDestination), into that file without asking; its `finished` runs once, on the main
// thread, when printing has ended (printed, cancelled in the dialog or failed), and not after the
// view has gone, so a caller that keeps the view until then keeps it exactly as long as printing
// needs it.
// contentHeight() is the height of the page's document, kept by the backend and announced
// to the delegate as it changes.
//
// Keys. A page that edits text (setEditable: an editor's page) takes every key that no key
// equivalent claims before the responder chain does, the caret keys among them; a page that only
// shows (the default) takes the plain keys only, and the window's command and arrow keys work while
// it has the keyboard (internal/native_keys.h). A page may take its keys later than its scripts' calls:
// whenKeysHandled runs its work once the page has taken every key given to it so far, so that a
// call made then (reading an editor before its window closes) finds every letter typed.
//
// Ownership: delegates are not owned; their owners clear them before they go. Web views are made by
// make(), through the process's factory (the recording one until a backend installs its own).
// Threads: main thread only; every callback runs on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jsonette/json.h"
#include "ui/kit/drag.h"
#include "ui/kit/error.h"
#include "ui/kit/view.h"

namespace kui {

// Declared alone: the keys a page takes are the backend's business (internal/native_keys.h, which
// the backends include), not the application's.
enum class NativeKeys;
class WebView;

enum class UserScriptInjectionTime : int { kAtDocumentStart = 0, kAtDocumentEnd = 1 };

struct UserScript {
  std::string source;
  std::string world;
  UserScriptInjectionTime injectionTime = UserScriptInjectionTime::kAtDocumentEnd;
  bool mainFrameOnly = true;

  bool operator==(const UserScript&) const = default;
};

// A style sheet of the application's, applied as the user's own (beneath the page's rules).
struct UserStyleSheet {
  std::string source;
  bool mainFrameOnly = true;

  bool operator==(const UserStyleSheet&) const = default;
};

// The platform's navigation types.
enum class NavigationType : int {
  kLinkActivated = 0,
  kFormSubmitted = 1,
  kBackForward = 2,
  kReload = 3,
  kFormResubmitted = 4,
  kOther = 5,
};

struct NavigationAction {
  std::string url;
  bool isMainFrame = true;
  bool isUserGesture = false;
  uint64_t modifierFlags = 0;
  NavigationType navigationType = NavigationType::kOther;
};

enum class NavigationPolicy : int { kAllow, kIgnore };

// What sub-resources may load: URLs that begin with one of the scheme prefixes ("http" takes
// https too) or that lie under one of the URL prefixes (a folder's file URL): the prefix itself
// or below it, never a sibling whose name begins the same, nor a path whose ".." segments
// (escaped or not) climb back out of it.
//
// A local file is decided by where its path leads as well, by a backend that reads files itself
// (gtk/local_files.h): it must lie, its symbolic links resolved, under one of the URL prefixes'
// folders (resolved too), and allowsFile, when set, is asked with that resolved file URL, on the
// main thread, and has the last word: the owner's own check of the file.
struct SubresourceRules {
  std::vector<std::string> allowedSchemePrefixes;
  std::vector<std::string> allowedURLPrefixes;
  std::function<bool(const std::string& url)> allowsFile = nullptr;

  // The URL as written (the first of the checks above, the only one for a URL of another scheme).
  bool allows(const std::string& url) const;
};

// The answer of an evaluation: the script's result as JSON, or the error that stopped it.
struct WebResult {
  jsonette::Json value;
  std::optional<Error> error;

  bool ok() const { return !error.has_value(); }
};

// What a scheme handler serves for a request.
struct SchemeResponse {
  int status = 200;
  std::string mimeType = "text/plain";
  std::string body;
};

// A response the page received, as the resource-load delegate sees it.
struct WebResponse {
  std::string url;
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The context menu's items, by the platform's tags.
enum ContextMenuTag : int {
  kContextMenuOpenLinkInNewWindow = 1,
  kContextMenuDownloadLinkToDisk = 2,
  kContextMenuCopyLinkToClipboard = 3,
  kContextMenuOpenImageInNewWindow = 4,
  kContextMenuDownloadImageToDisk = 5,
  kContextMenuCopyImageToClipboard = 6,
  kContextMenuCopy = 8,
  kContextMenuStop = 11,
  kContextMenuReload = 12,
  kContextMenuCut = 13,
  kContextMenuPaste = 14,
};

struct ContextMenuItem {
  int tag = 0;
  std::string title;

  bool operator==(const ContextMenuItem&) const = default;
};

struct WebDownload {
  uint64_t id = 0;
  std::string url;
  std::string suggestedFilename;
  std::string destination;
  int64_t received = 0;
  int64_t expected = -1;  // unknown
};

class WebViewDelegate {
 public:
  virtual NavigationPolicy decidePolicyForNavigationAction(WebView& /*view*/,
                                                           const NavigationAction& /*action*/) {
    return NavigationPolicy::kAllow;
  }
  virtual void didStartProvisionalLoad(WebView& /*view*/, bool /*mainFrame*/) {}
  virtual void didFinishLoad(WebView& /*view*/, bool /*mainFrame*/) {}
  virtual void didFailLoad(WebView& /*view*/, const Error& /*error*/) {}
  // The page's process ended (it crashed or was killed): the page and its scripts are gone until
  // the next load.
  virtual void webProcessDidTerminate(WebView& /*view*/) {}
  virtual void didReceiveResponse(WebView& /*view*/, const WebResponse& /*response*/) {}
  virtual void contentHeightDidChange(WebView& /*view*/, double /*height*/) {}
  virtual std::vector<ContextMenuItem> contextMenuItems(WebView& /*view*/,
                                                        const std::vector<ContextMenuItem>& defaults) {
    return defaults;
  }
  // A drop from another program onto the page; true takes it, false leaves it to the page.
  virtual bool performDrop(WebView& /*view*/, const DraggingInfo& /*info*/) { return false; }
  // An editing command ("copy", "cut", "paste", "selectAll", "undo", "redo") that reached the view
  // through the responder chain (a menu item or its key); true takes it, false lets the engine
  // perform it.
  virtual bool doCommandBySelector(WebView& /*view*/, const std::string& /*command*/) { return false; }

 protected:
  ~WebViewDelegate() = default;
};

class WebDownloadDelegate {
 public:
  // Where to save the download, answered once, now or later (a panel may ask the user first): a
  // path, where an existing file is replaced, or none, which cancels the download. An answer that
  // comes after the view has gone does nothing.
  virtual void decideDestination(WebView& view, const WebDownload& download,
                                 std::function<void(std::optional<std::string> destination)> answer) = 0;
  virtual void didReceiveData(WebView& /*view*/, const WebDownload& /*download*/) {}
  virtual void didFinish(WebView& /*view*/, const WebDownload& /*download*/) {}
  virtual void didFail(WebView& /*view*/, const WebDownload& /*download*/, const Error& /*error*/) {}

 protected:
  ~WebDownloadDelegate() = default;
};

class WebView : public View {
 public:
  struct Configuration {
    // Whether the page's own scripts run; the application's scripts run in their worlds anyway.
    bool javaScriptEnabled = false;
    // Cookies and storage of this view only, dropped with it.
    bool ephemeral = false;
    // A view whose web process this one shares. A backend needs it only while it makes the view
    // and lets go of it then (forgetRelatedView), so that a view never keeps its relative's page.
    std::shared_ptr<WebView> relatedView;
  };

  using Factory = std::function<std::shared_ptr<WebView>(const Configuration&)>;

  // A web view of the process's backend.
  static std::shared_ptr<WebView> make(const Configuration& configuration);
  static std::shared_ptr<WebView> make();
  // Null restores the recording web views.
  static void setFactory(Factory factory);

  const Configuration& configuration() const { return configuration_; }
  WebViewDelegate* delegate() const { return delegate_; }
  void setDelegate(WebViewDelegate* delegate) { delegate_ = delegate; }
  WebDownloadDelegate* downloadDelegate() const { return downloadDelegate_; }
  void setDownloadDelegate(WebDownloadDelegate* delegate) { downloadDelegate_ = delegate; }
  bool isEditable() const { return editable_; }
  void setEditable(bool editable) { editable_ = editable; }
  // The keys the page takes before the kit while it has the keyboard.
  NativeKeys keysTakenFirst() const;

  virtual void loadHTML(const std::string& html, const std::string& baseURL) = 0;
  virtual void loadURL(const std::string& url) = 0;
  virtual void stopLoading() = 0;
  virtual bool isLoading() const = 0;

  virtual void evaluate(const std::string& script, const std::string& world,
                        std::function<void(const WebResult&)> callback) = 0;
  virtual void addUserScript(const UserScript& script) = 0;
  virtual void removeAllUserScripts() = 0;
  virtual void addUserStyleSheet(const UserStyleSheet& sheet) = 0;
  virtual void removeAllUserStyleSheets() = 0;
  virtual void addMessageHandler(const std::string& name, const std::string& world,
                                 std::function<void(const jsonette::Json& body)> handler) = 0;
  virtual void removeMessageHandler(const std::string& name, const std::string& world) = 0;
  virtual void registerSchemeHandler(const std::string& scheme,
                                     std::function<SchemeResponse(const std::string& url)> handler) = 0;
  virtual void setSubresourceRules(const SubresourceRules& rules) = 0;

  virtual void startDownload(const std::string& url) = 0;
  virtual void print(std::function<void()> finished) = 0;
  void print() { print(nullptr); }
  // Where every print of the process goes from now on: nothing (the default) asks the user through
  // the print dialog; an absolute path prints each page into that PDF file at once, replacing a
  // file there (for tests: the program never sets it).
  static void setPrintDestination(std::optional<std::string> pdfPath);
  static std::optional<std::string> printDestination();
  virtual double contentHeight() const = 0;
  // Runs `then` once the page has handled every key it was given before this call; a script
  // evaluated or a message sent from `then` on reaches the page after them. Runs it at once, before
  // returning, when no key is on its way (always, in a backend whose keys reach the page in order
  // with its scripts); later otherwise, so a caller must not rely on either. Waits as long as the
  // page keeps taking keys; bounded once it stops: a key the page never reports delays it by the
  // backend's bounds (a page that stopped answering too, some seconds). Dropped, not run, when the view
  // goes first. Keys a window holds back for a press the page has not reported yet are not given
  // to it yet, and not waited for.
  virtual void whenKeysHandled(std::function<void()> then) { then(); }

 protected:
  explicit WebView(Configuration configuration) : configuration_(std::move(configuration)) {}
  // Drops the configuration's related view once the backend has made its view with it.
  void forgetRelatedView() { configuration_.relatedView.reset(); }

 private:
  Configuration configuration_;
  WebViewDelegate* delegate_ = nullptr;
  WebDownloadDelegate* downloadDelegate_ = nullptr;
  bool editable_ = false;
};

}  // namespace kui
