/*
 * Carries JSON envelopes between the application and an editor page, holding outgoing ones back
 * while no page is loaded. send() and callHandler() both end in deliver(), which queues or
 * evaluates according to pageLoaded_. The load callbacks move that flag, flush or prune what is
 * waiting, and then pass the event on to the delegate. A held call lives in two places, its
 * envelope in held_ and its callback in answers_ under the same id, so dropAnswers() treats the
 * two together.
 */
#include "app/compose/web_view_bridge.h"

#include <memory>
#include <utility>

#include "ui/kit/log.h"
#include "ui/kit/main_queue.h"

namespace kestrun {

WebViewBridge::WebViewBridge(kui::WebView& webView, kui::WebViewDelegate* webViewDelegate, Handler defaultHandler)
    : webView_(webView), delegate_(webViewDelegate), defaultHandler_(std::move(defaultHandler)) {
  webView_.setDelegate(this);
  // The handler lives in the web view; it goes in the destructor, before the bridge.
  webView_.addMessageHandler(kMessageHandler, kScriptWorld, [this](const jsonette::Json& body) { receive(body); });
}

WebViewBridge::~WebViewBridge() {
  webView_.removeMessageHandler(kMessageHandler, kScriptWorld);
  // A delegate set on the web view after this one is left in place.
  if (webView_.delegate() == this) webView_.setDelegate(nullptr);
}

void WebViewBridge::registerHandler(const std::string& name, Handler handler) {
  handlers_[name] = std::move(handler);
}

void WebViewBridge::send(const jsonette::Json& message) { deliver(jsonette::Json::object{{"data", message}}); }

// The answer is stored before the envelope goes out, so it is there however soon the page replies.
// Ids count up from 1 and are not reused: a late reply to a dropped call finds nothing.
void WebViewBridge::callHandler(const std::string& name, const jsonette::Json& data, Answer answer) {
  int64_t id = nextCallbackId_++;
  answers_[id] = std::move(answer);
  deliver(jsonette::Json::object{{"handlerName", name}, {"data", data}, {"callbackId", static_cast<long long>(id)}});
}

void WebViewBridge::deliver(const jsonette::Json& envelope) {
  if (!pageLoaded_) {
    held_.push_back(envelope);
    return;
  }
  webView_.evaluate("kestrunBridge.receive(" + envelope.dump() + ")", kScriptWorld, nullptr);
}

void WebViewBridge::receive(const jsonette::Json& body) {
  if (!body.is_object()) return;
  // Checked first, so a message with a numeric responseId is never taken for a handler call.
  if (body["responseId"].is_number()) {
    auto found = answers_.find(static_cast<int64_t>(body["responseId"].number_value()));
    if (found == answers_.end()) return;
    // Taken out of the map before it runs: the answer may make new calls or start a load, both of
    // which change answers_.
    Answer answer = std::move(found->second);
    answers_.erase(found);
    if (answer) answer(body["responseData"]);
    return;
  }
  if (!body["handlerName"].is_string()) return;
  auto handler = handlers_.find(body["handlerName"].string_value());
  if (handler != handlers_.end()) {
    handler->second(body["data"]);
  } else if (defaultHandler_) {
    // Gets the whole message, not just its data, so it can see which name was called.
    defaultHandler_(body);
  }
}

// Say call 3 went to the page now being left: its id is not in held_, so its answer goes. Call 4,
// made since, is still in held_: another main-frame start keeps it, a failed load removes both
// envelope and answer. Envelopes from send() carry no callbackId and stay in either case.
void WebViewBridge::dropAnswers(bool keepHeld) {
  std::map<int64_t, Answer> kept;
  std::vector<jsonette::Json> held;
  for (jsonette::Json& envelope : held_) {
    const jsonette::Json& callbackId = envelope["callbackId"];
    if (!callbackId.is_number()) {
      held.push_back(std::move(envelope));
      continue;
    }
    if (!keepHeld) continue;
    // Read before the envelope is moved, since callbackId refers into it.
    const int64_t id = static_cast<int64_t>(callbackId.number_value());
    if (auto found = answers_.find(id); found != answers_.end()) kept.emplace(id, std::move(found->second));
    held.push_back(std::move(envelope));
  }
  held_ = std::move(held);
  // A dropped answer may hold what owns this bridge and the web view calling it: they go on the
  // main queue's next turn, not inside this call.
  auto dropped = std::make_shared<std::map<int64_t, Answer>>(std::exchange(answers_, std::move(kept)));
  if (!dropped->empty()) kui::MainQueue::post([dropped] {});
}

kui::NavigationPolicy WebViewBridge::decidePolicyForNavigationAction(kui::WebView& view,
                                                                     const kui::NavigationAction& action) {
  return delegate_ ? delegate_->decidePolicyForNavigationAction(view, action) : kui::NavigationPolicy::kAllow;
}

void WebViewBridge::didStartProvisionalLoad(kui::WebView& view, bool mainFrame) {
  // A new page has none of the old one's scripts: what is sent from now on waits for it.
  if (mainFrame) {
    pageLoaded_ = false;
    dropAnswers(true);
  }
  if (delegate_) delegate_->didStartProvisionalLoad(view, mainFrame);
}

void WebViewBridge::didFinishLoad(kui::WebView& view, bool mainFrame) {
  if (mainFrame && !pageLoaded_) {
    // Set before the flush, or deliver() would queue the envelopes again. The delegate is told
    // last, so what it sends from its callback follows the held messages.
    pageLoaded_ = true;
    std::vector<jsonette::Json> held = std::move(held_);
    held_.clear();
    for (const jsonette::Json& envelope : held) deliver(envelope);
  }
  if (delegate_) delegate_->didFinishLoad(view, mainFrame);
}

void WebViewBridge::didFailLoad(kui::WebView& view, const kui::Error& error) {
  // The page being loaded will not come; one already shown is not the load that failed.
  if (!pageLoaded_) dropAnswers(false);
  if (delegate_) delegate_->didFailLoad(view, error);
}

// Calls still held go too, as after a failed load; held send() messages wait for the next page
// that loads.
void WebViewBridge::webProcessDidTerminate(kui::WebView& view) {
  pageLoaded_ = false;
  dropAnswers(false);
  if (delegate_) delegate_->webProcessDidTerminate(view);
}

void WebViewBridge::didReceiveResponse(kui::WebView& view, const kui::WebResponse& response) {
  if (delegate_) delegate_->didReceiveResponse(view, response);
}

void WebViewBridge::contentHeightDidChange(kui::WebView& view, double height) {
  if (delegate_) delegate_->contentHeightDidChange(view, height);
}

std::vector<kui::ContextMenuItem> WebViewBridge::contextMenuItems(kui::WebView& view,
                                                                  const std::vector<kui::ContextMenuItem>& defaults) {
  return delegate_ ? delegate_->contextMenuItems(view, defaults) : defaults;
}

bool WebViewBridge::performDrop(kui::WebView& view, const kui::DraggingInfo& info) {
  return delegate_ && delegate_->performDrop(view, info);
}

bool WebViewBridge::doCommandBySelector(kui::WebView& view, const std::string& command) {
  return delegate_ && delegate_->doCommandBySelector(view, command);
}

}  // namespace kestrun
