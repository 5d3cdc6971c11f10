// The web view's loads: each waits for the content rules in force, which list local folders only
// once the page's web process runs the extension that routes its local files.
#include "ui/kit/gtk/gtk_web_view.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/gtk/content_rules.h"
#include "ui/kit/gtk/gtk_web_view_parts.h"
#include "ui/kit/gtk/local_files.h"
#include "ui/kit/gtk/web_engine.h"
#include "ui/kit/log.h"

namespace kui::gtk {

void GtkWebView::whenRulesReady(std::function<void()> load) {
  waitingLoads_.push_back(std::move(load));
  startWaitingLoads();
}

void GtkWebView::startWaitingLoads() {
  bool awaitsRouter = router_ == Router::kAsking &&
                      std::any_of(rules_.allowedURLPrefixes.begin(), rules_.allowedURLPrefixes.end(), isLocalPrefix);
  if (!rulesReady_ || awaitsRouter) return;
  std::vector<std::function<void()>> loads = std::move(waitingLoads_);
  waitingLoads_.clear();
  for (const std::function<void()>& load : loads) load();
}

void GtkWebView::loadHTML(const std::string& html, const std::string& baseURL) {
  whenRulesReady([this, html, baseURL] {
    willLoad(baseURL);
    webkit_web_view_load_html(webView(), html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
  });
}

void GtkWebView::loadURL(const std::string& url) {
  whenRulesReady([this, url] {
    willLoad(url);
    webkit_web_view_load_uri(webView(), url.c_str());
  });
}

void GtkWebView::willLoad(const std::string& url) {
  loadedURL_ = url;
  ownLoadPending_ = true;
  // The page's next request for its own address is this document (local_files_names.h); sent
  // before the load, on the same way to the web process.
  if (!isLocalPrefix(url)) return;
  webkit_web_view_send_message_to_page(webView(), webkit_user_message_new(kLocalFileMainDocument, nullptr), nullptr,
                                       nullptr, nullptr);
}

void GtkWebView::stopLoading() {
  waitingLoads_.clear();
  webkit_web_view_stop_loading(webView());
}

bool GtkWebView::isLoading() const { return !waitingLoads_.empty() || webkit_web_view_is_loading(webView()); }

void GtkWebView::setSubresourceRules(const SubresourceRules& rules) {
  rules_ = rules;
  applyRules();
}

SubresourceRules GtkWebView::rulesInForce() const {
  SubresourceRules rules = rules_;
  if (router_ != Router::kRuns) std::erase_if(rules.allowedURLPrefixes, isLocalPrefix);
  return rules;
}

void GtkWebView::applyRules() {
  std::string json = contentRuleList(rulesInForce());
  if (json == rulesJson_ && rulesReady_) {
    startWaitingLoads();
    return;
  }
  rulesJson_ = json;
  rulesReady_ = false;
  std::weak_ptr<View> weak = weak_from_this();
  WebEngine::shared().compileRules(json, [this, weak, json](WebKitUserContentFilter* filter) {
    if (weak.expired() || json != rulesJson_) return;  // gone, or newer rules compile
    if (filter_) webkit_user_content_manager_remove_filter(content_.get(), filter_.get());
    filter_ = decltype(filter_)(filter);
    if (filter == nullptr) return;  // loads keep waiting: nothing loads without its rules
    webkit_user_content_manager_add_filter(content_.get(), filter);
    rulesReady_ = true;
    startWaitingLoads();
  });
}

void GtkWebView::probeRouter() {
  router_ = Router::kAsking;
  // A process that ended may still answer, or fail to, after its successor was asked: only the
  // latest probe's reply counts.
  using Asked = std::pair<std::weak_ptr<View>, uint64_t>;
  auto* asked = new Asked(weak_from_this(), ++probe_);
  webkit_web_view_send_message_to_page(
      webView(), webkit_user_message_new(kLocalFilesProbe, nullptr), cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
        GError* error = nullptr;
        auto reply = GObjectRef<WebKitUserMessage>::adopt(
            webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error));
        const bool failed = error != nullptr;
        GCharPtr why(failed ? g_strdup(error->message) : nullptr);
        if (error) g_error_free(error);
        std::shared_ptr<View> view = asked->first.lock();
        if (!view) return;
        auto& self = static_cast<GtkWebView&>(*view);
        if (asked->second != self.probe_) return;
        self.router_ = reply ? Router::kRuns : Router::kMissing;
        guard("the page's content rules", [&] {
          if (!reply) {
            Log::error(std::string("the local-file router does not run in a page's web process (") +
                       (failed ? why.get() : "") + "): the page loads no local file");
          }
          self.applyRules();
        });
      },
      asked);
}

}  // namespace kui::gtk
