// The one rule that turns a row's displacement into the gesture it makes: the gesture processor
// ends a swipe with it, and a row shows with it where a swipe released now would end. The
// distances are AnimConsts' current ones, read at each call.
#pragma once

#include "app/bridge/triage_values.h"

namespace kestrun {

// With a = |distance| truncated to whole points: None when a is under the short distance;
// otherwise long when a reaches the long distance and `mayBeLong`, else short; to the left
// (negative) when distance < 0. a stays a double, so a huge or infinite distance overflows no
// integer, and NaN compares false so it never reaches the short distance.
GestureType swipeGestureType(double distance, bool mayBeLong);

}  // namespace kestrun
