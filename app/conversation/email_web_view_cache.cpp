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
}

}  // namespace kestrun
