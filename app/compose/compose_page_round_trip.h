// One round trip to a compose view's page before acting on its draft. The page pushes its frozen
// draft after every change; a call that the page answers is answered after every push it made
// before. The call goes once the page has handled the keys given to it (WebView::whenKeysHandled),
// so once the answer is in, the view holds the body as of the last keystroke. Closing a compose
// window and popping an inline reply out wait for it, on the main run loop (nothing waits in a
// nested loop).
//
// The wait is bounded: a page that never answers (its process died, its script threw, a reload
// failed) must not leave a window that cannot close. kPageRoundTripTimeout after the call went
// unanswered, the work runs with the last body the page pushed. The keys before the call are
// waited for as long as the page keeps taking them (a loaded machine makes it slow), and no more
// than the web view's bounds once it stops (some seconds for a page that no longer answers). States: waiting -> done (answered, timed out, finished early
// by the caller, or cancelled); the work runs at most once, and never once the view has gone.
//
// Ownership: the caller keeps the returned wait while it matters; the view's bridge holds it until
// the answer comes or the bridge goes. Threads: main thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "app/compose/compose_view.h"
#include "ui/kit/timer.h"

namespace kestrun {

inline constexpr kui::Duration kPageRoundTripTimeout = std::chrono::seconds(2);

class PageRoundTrip {
 public:
  PageRoundTrip(std::weak_ptr<kui::View> view, std::function<void()> then)
      : view_(std::move(view)), then_(std::move(then)) {}
  PageRoundTrip(const PageRoundTrip&) = delete;
  PageRoundTrip& operator=(const PageRoundTrip&) = delete;

  // Runs the work now, unless it has run or been cancelled (the user asked again while waiting).
  void finish();
  // Drops the work: neither the answer nor the time limit will run it.
  void cancel();
  bool isWaiting() const { return static_cast<bool>(then_); }

 private:
  friend std::shared_ptr<PageRoundTrip> afterPageRoundTrip(ComposeView& view, std::function<void()> then);

  std::weak_ptr<kui::View> view_;
  std::function<void()> then_;
  kui::Timer timeout_;
};

// Runs `then` once the page has handled its keys and answered one call, or kPageRoundTripTimeout
// after the call when it has not; at once when the page has not loaded (nothing was typed into
// it). The returned wait is already done in that last case.
std::shared_ptr<PageRoundTrip> afterPageRoundTrip(ComposeView& view, std::function<void()> then);

}  // namespace kestrun
