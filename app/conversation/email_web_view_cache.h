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
// Starting a web process is most of what a conversation's first page waits for (about half a
// second of the process's own work: the dynamic linker, the engine's start), so one spare engine
// view stands ready for the next conversation. warmUp() makes one kWarmUpDelay later unless one
// stands: configured as a body view's, with an empty page loaded so that its process starts.
// relatedWebView() hands it, once its page has loaded, to the first body view of a conversation,
// whose pages then share its process and its network session (ephemeral and unused), and warms up
// the next one; the delay, which every warmUp() starts again, keeps that process's start off the
// opens. The conversation view warms up the first, and drops the spare when it goes. A purge keeps
// the spare; a spare whose process ended is let go, and another warmed up if that process had
// started (one that could not start would not start again: none comes until the next warmUp()).
// The spare is never shown and loads nothing but its empty page.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/kit/clock.h"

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
  // first saved view's since the last purge while anything holds it, else a kept view's, else the
  // spare once its page has loaded (taken); null when there is none of these.
  static std::shared_ptr<kui::WebView> relatedWebView();

  // How long after warmUp() the spare is made.
  static constexpr kui::Duration kWarmUpDelay = std::chrono::seconds(3);
  // Makes the spare kWarmUpDelay from now (putting off one coming), unless one stands.
  static void warmUp();
  // Whether a spare stands whose empty page has loaded (its web process is up).
  static bool spareIsReady();
  // Lets go of the spare and of the one coming: nothing warms up until warmUp() again.
  static void dropSpare();
};

}  // namespace kestrun
