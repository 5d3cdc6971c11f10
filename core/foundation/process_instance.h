// The one process-wide instance of a core component, behind the free forwarding functions named
// after the class (`<class>_set_instance`, `<class>_<method>`).
//
// The core facade sets each instance at start-up and withdraws it at shut-down; tests put a
// recording fake in its place. Every forwarder is a single `call`: while no instance is set it
// does nothing and answers the result type's neutral value (false, 0, empty), so a component that
// runs before its neighbour exists, or after it is gone, never touches freed memory.
//
// The slot remembers who set its instance (the setter, any address that names it: a core names
// itself by its core thread). A setter withdraws only its own instance: when a second core has
// replaced the first one's instances, the first one's shut-down leaves them to the second.
//
// Threads: any thread may set, clear or call. A call holds a shared reference for its duration,
// so replacing the instance while another thread is inside it destroys the old one only when that
// call returns. The previous instance is released outside the lock: its destructor may itself use
// other process-wide instances.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace libkestrun {

template <class T>
class ProcessInstance {
 public:
  constexpr ProcessInstance() = default;
  ProcessInstance(const ProcessInstance&) = delete;
  ProcessInstance& operator=(const ProcessInstance&) = delete;

  // Replaces the instance, set by `setter` (null: nobody in particular). An empty pointer clears
  // the slot; with a setter, only when that setter set the instance in it.
  void set(std::shared_ptr<T> instance, const void* setter = nullptr) {
    std::shared_ptr<T> previous;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!instance && setter != nullptr && setter != setter_) return;
      previous = std::exchange(instance_, std::move(instance));
      setter_ = instance_ ? setter : nullptr;
    }
  }

  // Clears the slot, whoever set it.
  void clear() { set(nullptr); }

  // The instance, or empty.
  std::shared_ptr<T> get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return instance_;
  }

  // Calls `method` (a member function of T) with `args` on the instance and returns its result;
  // without an instance returns a value-initialised result.
  template <class Method, class... Args>
  std::invoke_result_t<Method, T&, Args...> call(Method method, Args&&... args) const {
    using Result = std::invoke_result_t<Method, T&, Args...>;
    std::shared_ptr<T> instance = get();
    if (!instance) {
      if constexpr (std::is_void_v<Result>) {
        return;
      } else {
        return Result{};
      }
    }
    return std::invoke(method, *instance, std::forward<Args>(args)...);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<T> instance_;   // guarded by mutex_
  const void* setter_ = nullptr;  // guarded by mutex_; who set instance_
};

}  // namespace libkestrun
