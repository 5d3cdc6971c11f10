/*
 * Runs due work on a virtual clock, stepping it to each due time instead of waiting.
 */
#include "ui/kit/headless/headless_run_loop.h"

namespace kui {

void VirtualClock::moveTo(Duration time) {
  int64_t target = time.count();
  int64_t current = micros_.load();
  // A failed exchange reloads current, so the loop ends once the clock has reached the target, and
  // time never moves back.
  while (current < target && !micros_.compare_exchange_weak(current, target)) {
  }
}

std::shared_ptr<HeadlessRunLoop> HeadlessRunLoop::create() {
  return std::shared_ptr<HeadlessRunLoop>(new HeadlessRunLoop(std::make_shared<VirtualClock>()));
}

HeadlessRunLoop::HeadlessRunLoop(std::shared_ptr<VirtualClock> clock)
    : RunLoop(clock), virtualClock_(std::move(clock)) {}

size_t HeadlessRunLoop::advance(Duration by) {
  if (by < Duration{0}) by = Duration{0};
  const Duration end = later(now(), by);
  size_t ran = 0;
  while (runNext(end, [this](Duration due) { virtualClock_->moveTo(due); })) ++ran;
  virtualClock_->moveTo(end);
  return ran;
}

}  // namespace kui
