// StoreReadError: a read of the store that failed, as the application sees it. The store throws
// its own error type, which lies below the bridge; code that must go on after a failed read (a
// display that can try again later) runs its reads through readingStore and catches this type
// alone, so that any other fault still reaches the run loop.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace kestrun {

class StoreReadError : public std::runtime_error {
 public:
  // `code` is SQLite's result code, or the store's own for its wrapper's checks; `message` names
  // the code and says what failed.
  StoreReadError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Runs `reads` on the calling thread; a failure of the store inside throws StoreReadError with its
// code and message. Everything else `reads` throws passes through unchanged.
void readingStore(const std::function<void()>& reads);

}  // namespace kestrun
