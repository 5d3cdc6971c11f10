// Makes a fresh headless run loop the process's main loop for one test, and takes it away again
// (with whatever work is still queued on it) when the test ends.
#pragma once

#include <memory>

#include "ui/kit/headless/headless_run_loop.h"

namespace kui::testing {

class ScopedMainLoop {
 public:
  ScopedMainLoop() : loop_(HeadlessRunLoop::create()) { RunLoop::setMain(loop_); }
  ~ScopedMainLoop() { RunLoop::setMain(nullptr); }
  ScopedMainLoop(const ScopedMainLoop&) = delete;
  ScopedMainLoop& operator=(const ScopedMainLoop&) = delete;

  HeadlessRunLoop& operator*() const { return *loop_; }
  HeadlessRunLoop* operator->() const { return loop_.get(); }
  const std::shared_ptr<HeadlessRunLoop>& loop() const { return loop_; }

 private:
  std::shared_ptr<HeadlessRunLoop> loop_;
};

}  // namespace kui::testing
