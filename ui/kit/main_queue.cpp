/*
 * Forwards each call to the main run loop, holding a shared pointer to it for the length of the
 * call so that the loop cannot be destroyed between the null test and its use.
 */
#include "ui/kit/main_queue.h"

#include <utility>

namespace kui {

bool MainQueue::post(Work work) {
  std::shared_ptr<RunLoop> loop = RunLoop::main();
  if (!loop) return false;
  loop->post(std::move(work));
  return true;
}

TimerId MainQueue::performAfter(Duration delay, Work work, const void* owner) {
  std::shared_ptr<RunLoop> loop = RunLoop::main();
  return loop ? loop->performAfter(delay, std::move(work), owner) : 0;
}

bool MainQueue::cancel(TimerId id) {
  std::shared_ptr<RunLoop> loop = RunLoop::main();
  return loop && loop->cancel(id);
}

size_t MainQueue::cancelAll(const void* owner) {
  std::shared_ptr<RunLoop> loop = RunLoop::main();
  return loop ? loop->cancelAll(owner) : 0;
}

}  // namespace kui
