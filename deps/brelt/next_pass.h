// Runs a callback once on the loop's next pass, after the I/O callbacks and closures of the pass
// under way: a way for long work to yield to everything else the loop has to do. A timer of no
// delay is not one: started from a timer's callback, libuv runs it again in the same pass.
//
// Every call, the callback and the destruction happen on the loop's thread.
#pragma once

#include <functional>

#include <uv.h>

namespace brelt {

class NextPass {
 public:
  NextPass(uv_loop_t* loop, std::function<void()> callback);
  NextPass(const NextPass&) = delete;
  NextPass& operator=(const NextPass&) = delete;
  ~NextPass() { cancel(); }

  // Asks for the callback once on the next pass; harmless when already asked.
  void schedule();
  // The callback will not run (until asked again).
  void cancel();
  bool scheduled() const { return handle_ != nullptr; }

 private:
  static void on_idle(uv_idle_t* handle);

  uv_loop_t* loop_;
  std::function<void()> callback_;
  uv_idle_t* handle_ = nullptr;  // while scheduled; freed by its close
};

}  // namespace brelt
