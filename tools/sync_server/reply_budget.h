// The room a reply has for documents. A reply the server builds holds its documents up to the
// reply limit (`--max-reply-bytes`, below the client's frame limit), in the order it lists them;
// what does not fit follows the reply as notifications or is left to the next page.
#pragma once

#include <cstddef>

namespace sync_server {

class ReplyBudget {
 public:
  explicit ReplyBudget(size_t limit) : left_(limit) {}

  // True, and counted, when a document of `bytes` more fits (with its separator). Once one does
  // not fit, no later one does either, so what a reply holds is always a prefix of its list.
  bool take(size_t bytes) {
    full_ = full_ || bytes + 1 > left_;
    if (full_) return false;
    left_ -= bytes + 1;
    return true;
  }

 private:
  size_t left_;
  bool full_ = false;
};

}  // namespace sync_server
