#include "app/conversation/email_web_view_cache.h"

#include <unordered_map>
#include <utility>

#include "app/conversation/email_body_web_view.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/web_view.h"

namespace kestrun {
namespace {

using Views = std::unordered_map<std::string, std::shared_ptr<EmailBodyWebView>>;

// Never freed: views must not be destroyed after the window system has gone at exit.
Views& views() {
  static auto* const cached = new Views;  // main thread
  return *cached;
}

// The engine's view whose web process the conversation's body views share; weak, so that the
// process ends with the last of them.
std::weak_ptr<kui::WebView>& related() {
  static auto* const view = new std::weak_ptr<kui::WebView>;  // main thread
  return *view;
}

// The spare engine view and what it hears of its page. Never freed, as the views are not.
class Spare : private kui::WebViewDelegate {
 public:
  static Spare& shared() {
    static auto* const spare = new Spare;  // main thread
    return *spare;
  }

  // Each call puts the making off again: a reader going from conversation to conversation faster
  // than the delay has no process started beside the pages loading.
  void warmUp() {
    if (view_) return;
    kui::MainQueue::cancelAll(this);
    pending_ = kui::MainQueue::performAfter(EmailWebViewCache::kWarmUpDelay, [this] { make(); }, this) != 0;
  }
  // A conversation opened without a spare: the one coming, if any, waits for its pages.
  void putOff() {
    if (pending_) warmUp();
  }
  bool isReady() const { return view_ && loaded_; }
  // The spare and the one coming, let go.
  void drop() {
    kui::MainQueue::cancelAll(this);
    pending_ = false;
    take();
  }
  // The spare, given up; null when none stands.
  std::shared_ptr<kui::WebView> take() {
    if (view_) view_->setDelegate(nullptr);
    loaded_ = false;
    return std::exchange(view_, nullptr);
  }

 private:
  void make() {
    pending_ = false;
    view_ = EmailBodyWebView::makeEngineView(nullptr);
    view_->setDelegate(this);
    view_->loadHTML("<html></html>", "");
  }
  void didFinishLoad(kui::WebView& /*view*/, bool mainFrame) override { loaded_ = loaded_ || mainFrame; }
  // Let go of after the engine's call has returned: the view is still in it. Another comes only
  // for a spare whose process had started: one that could not start would not start again, and
  // the program would start a process every few seconds for as long as it runs.
  void webProcessDidTerminate(kui::WebView& view) override {
    const bool started = loaded_;
    loaded_ = false;
    kui::MainQueue::post([this, ended = &view, started] {
      if (view_.get() != ended) return;
      take();
      if (started) warmUp();
    });
  }

  std::shared_ptr<kui::WebView> view_;
  bool loaded_ = false;
  bool pending_ = false;  // make() is scheduled
};

}  // namespace

std::shared_ptr<EmailBodyWebView> EmailWebViewCache::cachedWebViewForEmail(const std::optional<std::string>& emailID) {
  if (!emailID) return nullptr;
  auto found = views().find(*emailID);
  return found == views().end() ? nullptr : found->second;
}

void EmailWebViewCache::saveWebView(const std::shared_ptr<EmailBodyWebView>& view,
                                    const std::optional<std::string>& emailID) {
  if (!view || !emailID) return;
  views()[*emailID] = view;
  if (related().expired()) {
    related() = std::static_pointer_cast<kui::WebView>(view->webView().shared_from_this());
  }
}

void EmailWebViewCache::removeWebViewForEmail(const std::optional<std::string>& emailID) {
  if (emailID) views().erase(*emailID);
}

void EmailWebViewCache::removeWebView(const std::shared_ptr<EmailBodyWebView>& view,
                                      const std::optional<std::string>& emailID) {
  if (!emailID) return;
  auto found = views().find(*emailID);
  if (found != views().end() && found->second == view) views().erase(found);
}

void EmailWebViewCache::purgeWebViewCache() {
  // Emptied before the views go: a view's destructor must not find itself still listed.
  Views gone;
  gone.swap(views());
  related().reset();
}

void EmailWebViewCache::warmUp() { Spare::shared().warmUp(); }

bool EmailWebViewCache::spareIsReady() { return Spare::shared().isReady(); }

void EmailWebViewCache::dropSpare() { Spare::shared().drop(); }

std::shared_ptr<kui::WebView> EmailWebViewCache::relatedWebView() {
  if (std::shared_ptr<kui::WebView> first = related().lock()) return first;
  // The first has gone; every view kept since was made related to it and shares its process.
  if (views().empty()) {
    // The conversation's first body view: it takes the spare's process once that is up (until
    // then the spare goes on starting, for a later conversation), and the next one warms up.
    if (!Spare::shared().isReady()) {
      Spare::shared().putOff();
      return nullptr;
    }
    std::shared_ptr<kui::WebView> spare = Spare::shared().take();
    Spare::shared().warmUp();
    related() = spare;
    return spare;
  }
  std::shared_ptr<kui::WebView> kept =
      std::static_pointer_cast<kui::WebView>(views().begin()->second->webView().shared_from_this());
  related() = kept;
  return kept;
}

}  // namespace kestrun
