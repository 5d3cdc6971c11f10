#include "app/compose/compose_page_round_trip.h"

namespace kestrun {

void PageRoundTrip::finish() {
  timeout_.invalidate();
  std::function<void()> then = std::move(then_);
  then_ = nullptr;
  if (then && !view_.expired()) then();
}

void PageRoundTrip::cancel() {
  timeout_.invalidate();
  then_ = nullptr;
}

std::shared_ptr<PageRoundTrip> afterPageRoundTrip(ComposeView& view, std::function<void()> then) {
  auto wait = std::make_shared<PageRoundTrip>(view.weak_from_this(), std::move(then));
  if (!view.bridge().isPageLoaded()) {
    wait->finish();
    return wait;
  }
  // The call goes once the page has every key typed before: it would overtake those still on
  // their way. The bridge drops the answer when it goes with the view.
  std::weak_ptr<PageRoundTrip> weak = wait;
  std::weak_ptr<ComposeView> composeView = std::static_pointer_cast<ComposeView>(view.shared_from_this());
  view.composeWebView()->webView().whenKeysHandled([weak, composeView] {
    std::shared_ptr<PageRoundTrip> waiting = weak.lock();
    std::shared_ptr<ComposeView> asked = composeView.lock();
    if (!waiting || !waiting->isWaiting() || !asked) return;
    // Timed from the call: a page still taking its keys, however slowly, is answering.
    waiting->timeout_ = kui::Timer::scheduled(kPageRoundTripTimeout, false, [weak] {
      if (std::shared_ptr<PageRoundTrip> late = weak.lock()) late->finish();
    });
    asked->bridge().callHandler("getMessage", nullptr,
                                [waiting](const jsonette::Json&) { waiting->finish(); });
  });
  return wait;
}

}  // namespace kestrun
