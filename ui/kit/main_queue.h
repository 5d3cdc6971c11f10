// The main thread's queue, as the rest of the application reaches it without holding the run loop:
// every call goes to RunLoop::main(). Without a main run loop a call does nothing (posted work is
// dropped) and answers false, 0 or an empty id, as the process's other forwarders do.
//
// Threads: any thread. Posts are strictly first in, first out (see run_loop.h).
#pragma once

#include <memory>
#include <utility>

#include "ui/kit/run_loop.h"

namespace kui {

class MainQueue {
 public:
  static bool post(Work work);
  static TimerId performAfter(Duration delay, Work work, const void* owner = nullptr);
  static bool cancel(TimerId id);
  // Cancels every delayed perform and timer of `owner` (the platform's "cancel previous perform
  // requests of a target").
  static size_t cancelAll(const void* owner);

  // Posts `work`, which runs with its owner only if the owner still lives when the main thread
  // comes to it: the hop of an answer from another thread (the core's) to an object that the main
  // thread may release meanwhile. The owner is locked and released on the main thread only.
  template <typename Owner, typename OwnerWork>
  static bool postToOwner(std::weak_ptr<Owner> owner, OwnerWork work) {
    return post([owner = std::move(owner), work = std::move(work)] {
      if (std::shared_ptr<Owner> self = owner.lock()) work(self);
    });
  }
};

}  // namespace kui
