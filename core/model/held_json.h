// A jansson document kept past the call that passed it in: the keeper's own copy, shared by its
// holders and released with the last of them, whichever thread drops it. A copy and not another
// reference, because the caller releases its document on its own thread and jansson's count is
// not safe to share across threads (it is read without an atomic load, and the release that
// frees a value does not acquire the other threads' changes). Queued data tasks keep their
// documents so, and so does a hold of the document it had members held from.
#pragma once

#include <jansson.h>

#include <memory>

namespace libkestrun {

// Null when jansson could not make the copy (out of memory, or a null `document`).
inline std::shared_ptr<json_t> hold_document(const json_t* document) {
  return std::shared_ptr<json_t>(json_deep_copy(document), [](json_t* value) { json_decref(value); });
}

}  // namespace libkestrun
