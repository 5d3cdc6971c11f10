// What a download or upload of a body or an attachment calls back with: a jansson value owned by
// the caller, valid only during the call (null where there is nothing to tell).
#pragma once

#include <jansson.h>

#include <functional>

namespace libkestrun {

using ResourceCallback = std::function<void(json_t*)>;

}  // namespace libkestrun
