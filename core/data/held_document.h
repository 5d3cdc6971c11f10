// A jansson document kept for a queued task: the task's own copy, shared by the copies of the
// closure and released with the last of them, whichever thread drops it. A copy and not another
// reference, because the caller releases its document on its own thread and jansson's count is
// not safe to share across threads (it is read without an atomic load, and the release that
// frees a value does not acquire the other threads' changes).
#pragma once

#include <jansson.h>

#include <memory>

namespace libkestrun {

inline std::shared_ptr<json_t> hold_document(json_t* document) {
  return std::shared_ptr<json_t>(json_deep_copy(document), [](json_t* value) { json_decref(value); });
}

}  // namespace libkestrun
