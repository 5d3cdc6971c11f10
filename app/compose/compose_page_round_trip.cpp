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
  // The bridge drops the answer when it goes with the view.
  view.bridge().callHandler("getMessage", nullptr, [wait](const jsonette::Json&) { wait->finish(); });
  std::weak_ptr<PageRoundTrip> timedOut = wait;
  wait->timeout_ = kui::Timer::scheduled(kPageRoundTripTimeout, false, [timedOut] {
    if (std::shared_ptr<PageRoundTrip> late = timedOut.lock()) late->finish();
  });
  return wait;
}

}  // namespace kestrun
