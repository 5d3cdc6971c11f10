// EmailWebViewCache: the body web views of the e-mails of the conversation on display, by e-mail
// id, so that a cell showing an e-mail again gets back the very view whose page has loaded and
// been measured, instead of loading it anew. The expanded e-mail cell asks here first and stores
// each view it makes before loading it; the conversation view purges the cache when it turns to
// another conversation.
//
// One process-wide dictionary, one view per e-mail at most, held strongly. No size limit and no
// eviction: entries leave only through the removals. Removing a view neither stops its loading nor
// takes it from a host that shows it.
//
// The body views of one conversation share one web process of the engine: each new one is made
// related to the engine's view of the first body view saved since the last purge (relatedWebView),
// which the cache holds weakly, or, once that has gone, to any view it keeps; a purge starts the
// next conversation afresh. Related views share their first's network session too, ephemeral like
// every body view's (docs/design.md).
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace kui {
class WebView;
}

namespace kestrun {

class EmailBodyWebView;

class EmailWebViewCache {
 public:
  EmailWebViewCache() = delete;

  // The view kept for the e-mail; null for no id or an id without entry.
  static std::shared_ptr<EmailBodyWebView> cachedWebViewForEmail(const std::optional<std::string>& emailID);
  // Keeps the view for the e-mail, in place of an earlier one; nothing without a view or an id.
  static void saveWebView(const std::shared_ptr<EmailBodyWebView>& view, const std::optional<std::string>& emailID);
  static void removeWebViewForEmail(const std::optional<std::string>& emailID);
  // Removes the e-mail's entry only when it holds this very view.
  static void removeWebView(const std::shared_ptr<EmailBodyWebView>& view, const std::optional<std::string>& emailID);
  // Forgets every view, and the conversation's shared web process with them.
  static void purgeWebViewCache();
  // The engine's view a new body view of the conversation on display is made related to: the
  // first saved view's since the last purge while anything holds it, else a kept view's; null
  // when there is neither.
  static std::shared_ptr<kui::WebView> relatedWebView();
};

}  // namespace kestrun
