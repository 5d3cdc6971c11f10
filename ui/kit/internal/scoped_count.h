// ScopedCount: holds a counter up for its scope, so that code it calls can tell it runs inside
// (an edit under way, a row being bound) however the scope ends.
#pragma once

namespace kui {

class ScopedCount {
 public:
  explicit ScopedCount(int& count) : count_(count) { ++count_; }
  ~ScopedCount() { --count_; }
  ScopedCount(const ScopedCount&) = delete;
  ScopedCount& operator=(const ScopedCount&) = delete;

 private:
  int& count_;
};

}  // namespace kui
