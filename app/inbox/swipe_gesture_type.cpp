/*
 * Sorts a signed displacement by its size first and its sign second, against thresholds read from
 * AnimConsts.
 */
#include "app/inbox/swipe_gesture_type.h"

#include <cmath>

#include "app/inbox/anim_consts.h"

namespace kestrun {

GestureType swipeGestureType(double distance, bool mayBeLong) {
  const AnimConsts& consts = AnimConsts::inst();
  const double a = std::trunc(std::fabs(distance));
  // Written as a negated >= because NaN would fail a plain < and end up as ShortPositive.
  if (!(a >= static_cast<double>(consts.shortSwipeThreshold()))) return GestureType::None;
  const bool isLong = mayBeLong && a >= static_cast<double>(consts.longSwipeThreshold());
  if (distance < 0) return isLong ? GestureType::LongNegative : GestureType::ShortNegative;
  return isLong ? GestureType::LongPositive : GestureType::ShortPositive;
}

}  // namespace kestrun
