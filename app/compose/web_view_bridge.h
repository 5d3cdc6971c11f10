// WebViewBridge: the message channel between the compose view and the scripts of its editor page
// (the page half is WebViewBridge.js.txt). It stands between the engine's web view and the compose
// view: it is the web view's delegate and forwards every callback to its own delegate, watching
// the main frame's load on the way.
//
// Application to page: send() hands a message object to the page's default handler; callHandler()
// calls a handler the page registered and gives its answer to a callback. Both evaluate
// kestrunBridge.receive(<envelope as JSON>) in the world "kestrun", so the message is data, never
// script text. Until the main frame has finished loading the page they are held, and delivered in
// order once it has; a new load holds them again.
//
// Page to application: the page's scripts post to the message handler "kestrunBridge" of the
// world "kestrun", which only they can reach: a call of a handler registered here (registerHandler),
// or the answer to a callHandler. Messages naming no registered handler go to the default handler
// given at construction; a malformed one is dropped.
//
// Ownership: the bridge does not own the web view, which must outlive it; the bridge removes its
// message handler and clears the web view's delegate when it goes. The delegate is not owned; its
// owner clears it before it goes. Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/controls/script_world.h"
#include "ui/kit/web_view.h"

namespace kestrun {

class WebViewBridge : private kui::WebViewDelegate {
 public:
  using Handler = std::function<void(const jsonette::Json& data)>;
  using Answer = std::function<void(const jsonette::Json& answer)>;

  static constexpr const char* kMessageHandler = "kestrunBridge";

  WebViewBridge(kui::WebView& webView, kui::WebViewDelegate* webViewDelegate, Handler defaultHandler);
  ~WebViewBridge();
  WebViewBridge(const WebViewBridge&) = delete;
  WebViewBridge& operator=(const WebViewBridge&) = delete;

  void registerHandler(const std::string& name, Handler handler);
  void send(const jsonette::Json& message);
  // `answer` runs once, with the page's answer (null when the page answered nothing), unless the
  // page is lost or the bridge goes first; then it is dropped without running.
  void callHandler(const std::string& name, const jsonette::Json& data, Answer answer);

  void setWebViewDelegate(kui::WebViewDelegate* delegate) { delegate_ = delegate; }
  // Whether the page has loaded: messages go at once.
  bool isPageLoaded() const { return pageLoaded_; }

 private:
  void deliver(const jsonette::Json& envelope);
  void receive(const jsonette::Json& body);
  // Drops the answers the page can no longer give: with `keepHeld`, those whose question is still
  // held for the next page stay.
  void dropAnswers(bool keepHeld);

  // kui::WebViewDelegate, forwarded.
  kui::NavigationPolicy decidePolicyForNavigationAction(kui::WebView& view,
                                                        const kui::NavigationAction& action) override;
  void didStartProvisionalLoad(kui::WebView& view, bool mainFrame) override;
  void didFinishLoad(kui::WebView& view, bool mainFrame) override;
  void didFailLoad(kui::WebView& view, const kui::Error& error) override;
  void webProcessDidTerminate(kui::WebView& view) override;
  void didReceiveResponse(kui::WebView& view, const kui::WebResponse& response) override;
  void contentHeightDidChange(kui::WebView& view, double height) override;
  std::vector<kui::ContextMenuItem> contextMenuItems(kui::WebView& view,
                                                     const std::vector<kui::ContextMenuItem>& defaults) override;
  bool performDrop(kui::WebView& view, const kui::DraggingInfo& info) override;
  bool doCommandBySelector(kui::WebView& view, const std::string& command) override;

  kui::WebView& webView_;
  kui::WebViewDelegate* delegate_;
  Handler defaultHandler_;
  std::map<std::string, Handler> handlers_;
  std::map<int64_t, Answer> answers_;
  int64_t nextCallbackId_ = 1;
  bool pageLoaded_ = false;
  std::vector<jsonette::Json> held_;  // envelopes sent before the page loaded, in order
};

}  // namespace kestrun
