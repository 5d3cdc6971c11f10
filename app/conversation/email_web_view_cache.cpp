#include "app/conversation/email_web_view_cache.h"

#include <unordered_map>

#include "app/conversation/email_body_web_view.h"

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

std::shared_ptr<kui::WebView> EmailWebViewCache::relatedWebView() {
  if (std::shared_ptr<kui::WebView> first = related().lock()) return first;
  // The first has gone; every view kept since was made related to it and shares its process.
  if (views().empty()) return nullptr;
  std::shared_ptr<kui::WebView> kept =
      std::static_pointer_cast<kui::WebView>(views().begin()->second->webView().shared_from_this());
  related() = kept;
  return kept;
}

}  // namespace kestrun
