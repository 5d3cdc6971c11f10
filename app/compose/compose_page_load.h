// ComposePageLoad: where the load of one compose view's page stands, and the text the view has
// handed the page before it loaded. The page is loaded once, from the bundle, and the editor's main
// frame may go only there, once: anything else would replace the page and lose the message. Text
// typed before the load goes to the page queued; it is kept here too, so that it can go into the
// draft if the page never comes.
//
//   loading --finished--> loaded (the queue delivered, forgotten here)
//      |                    |
//      +--lost (the load failed, or the page's process ended)--> lost --finished--> loaded
//
// Ownership: its ComposeView owns it. Threads: main thread only.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace kestrun {

class ComposePageLoad {
 public:
  // The page's own load is about to start at `url`.
  void expectOwnLoad(std::string url) { ownLoad_ = std::move(url); }
  // Whether the main frame may go to `url`: the page's own load, only once.
  bool takeOwnLoad(const std::string& url) {
    if (!ownLoad_ || *ownLoad_ != url) return false;
    ownLoad_.reset();
    return true;
  }

  bool isLost() const { return lost_; }
  void lost() { lost_ = true; }
  // The page finished loading: the bridge has given it what was queued, the typing among it.
  void finished() {
    lost_ = false;
    queuedTyping_.clear();
  }

  // Text handed to the page before it loaded.
  void queueTyping(const std::string& text) { queuedTyping_ += text; }
  // The text handed to the page before it loaded, which it has not taken; forgotten here.
  std::string takeQueuedTyping() { return std::exchange(queuedTyping_, ""); }

 private:
  // The base URL of the page's own load, while that load has not started.
  std::optional<std::string> ownLoad_;
  std::string queuedTyping_;
  bool lost_ = false;  // the load failed, or its process ended, since the last load
};

}  // namespace kestrun
