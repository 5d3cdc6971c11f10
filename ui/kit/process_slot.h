// One replaceable process-wide object of the UI layer (the main run loop, the main bundle, the text
// measurer, the log's sink), with the rules of the core's process-wide instances: any thread may
// set or read it; a reader holds a shared reference for as long as it uses the object, so
// replacing it while another thread uses it destroys the old one only when that use ends; the old
// one is released outside the lock, as its destructor may use other slots.
//
// A slot is meant to have static storage duration; it is never destroyed before the threads that
// read it, because the function that holds it allocates it once and never frees it.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace kui {

template <class T>
class ProcessSlot {
 public:
  explicit ProcessSlot(std::shared_ptr<T> initial = nullptr) : object_(std::move(initial)) {}
  ProcessSlot(const ProcessSlot&) = delete;
  ProcessSlot& operator=(const ProcessSlot&) = delete;

  std::shared_ptr<T> get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return object_;
  }

  void set(std::shared_ptr<T> object) {
    std::shared_ptr<T> previous;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      previous = std::exchange(object_, std::move(object));
    }
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<T> object_;  // guarded by mutex_
};

// A process-wide object held weakly: one that has an owner of its own (a controller registered as a
// delegate), which the slot must not keep alive. Same rules as ProcessSlot.
template <class T>
class WeakProcessSlot {
 public:
  // The object while it lives, else null.
  std::shared_ptr<T> get() const {
    std::shared_ptr<const std::weak_ptr<T>> held = slot_.get();
    return held ? held->lock() : nullptr;
  }
  void set(std::weak_ptr<T> object) { slot_.set(std::make_shared<const std::weak_ptr<T>>(std::move(object))); }

 private:
  ProcessSlot<const std::weak_ptr<T>> slot_;
};

}  // namespace kui
