// What an e-mail's body page may load and where it may go by itself, shared by the body web view
// and the print view, so that a printed e-mail reaches no further than the one on screen.
//
// Sub-resources load from data URLs and the attachments folder (the page's base; a file judged by
// the attachment validator where its path leads), and from the web unless remote content is off:
// it is for an e-mail in spam, since a remote load would confirm the address to its sender. Of the
// navigations, "about:blank" and the page's own load (once, as the main frame, before it starts)
// are always allowed; what else a host allows is its own.
//
// Threads: main thread only.
#pragma once

#include <optional>
#include <string>

#include "ui/kit/web_view.h"

namespace kestrun {

// Whether the e-mail lies in a conversation in spam; false for an e-mail the store does not hold.
bool isEmailInSpam(const std::string& emailID);

// Sets the view's sub-resource rules for a body page, the web only with `remoteContent`. Answers
// the attachments folder's URL, the page's base (empty without an attachment validator).
std::string applyBodySubresourceRules(kui::WebView& view, bool remoteContent);

// Logs a navigation or request a body page may not make.
void logRefusedBodyURL(const std::string& url);

// The page's own load between the host asking for it and the engine starting it: the engine offers
// it as a navigation to the page's base, which nothing in the e-mail may make.
class BodyOwnLoad {
 public:
  // The host is about to load the page with `baseURL`.
  void expect(std::string baseURL) { pending_ = std::move(baseURL); }
  // Whether the navigation is "about:blank" or the own load; the own load is allowed once.
  bool allows(const kui::NavigationAction& action);
  // A main frame's load started: the own load, or one that replaced it.
  void didStartProvisionalLoad(bool mainFrame) {
    if (mainFrame) pending_.reset();
  }

 private:
  std::optional<std::string> pending_;
};

}  // namespace kestrun
