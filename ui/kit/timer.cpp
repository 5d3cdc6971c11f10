/*
 * Schedules work on a run loop, held weakly, and keeps the id that cancels it. Id 0 stands for no
 * timer, and a move leaves 0 behind so that one Timer alone cancels.
 */
#include "ui/kit/timer.h"

#include <utility>

namespace kui {

Timer Timer::scheduled(Duration interval, bool repeats, Work work, std::shared_ptr<RunLoop> loop) {
  if (!loop) return Timer();
  TimerId id = repeats ? loop->repeatEvery(interval, std::move(work)) : loop->performAfter(interval, std::move(work));
  return Timer(loop, id);
}

Timer::Timer(Timer&& other) noexcept : loop_(std::move(other.loop_)), id_(std::exchange(other.id_, 0)) {}

Timer& Timer::operator=(Timer&& other) noexcept {
  if (this != &other) {
    // Cancelled first, since nothing could reach the old timer once its id is overwritten.
    invalidate();
    loop_ = std::move(other.loop_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void Timer::invalidate() {
  if (id_ == 0) return;
  if (std::shared_ptr<RunLoop> loop = loop_.lock()) loop->cancel(id_);
  id_ = 0;
}

bool Timer::isValid() const {
  std::shared_ptr<RunLoop> loop = loop_.lock();
  return id_ != 0 && loop && loop->isPending(id_);
}

}  // namespace kui
