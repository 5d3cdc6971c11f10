// The length of a value's compact JSON text (what jsonette::Json::dump() writes), counted without
// writing it. A reply of a whole snapshot parses to a value of hundreds of megabytes; whoever only
// needs to know how long its text is (the protocol trace's summary line, the bound on documents
// held for an account) must not build a second copy of it as text.
#pragma once

#include <cstddef>

#include "jsonette/json.h"

namespace libkestrun {

// Equals value.dump().size() for every value. Allocates nothing but the text of a number.
size_t json_text_size(const jsonette::Json& value);

}  // namespace libkestrun
