/*
 * Keeps the tuning values in one map from key to a variant that remembers each value's kind. Typed
 * reads look the key up through find and convert from whatever kind they meet; typed writes go
 * through store, which replaces value and kind together. The named accessors are those statics
 * with a fixed key, so both routes see the same table. The damping formula reads its four inputs
 * afresh at each call and caches nothing.
 */
#include "app/inbox/anim_consts.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace kestrun {
namespace {

// Truncation towards zero that saturates where a plain conversion would be undefined.
int64_t truncated(double value) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  // The bounds differ on purpose: 2^63 is one past the largest int64_t, so it must saturate, while
  // -2^63 is exactly the smallest and converts as it is.
  if (value >= 0x1p63) return std::numeric_limits<int64_t>::max();
  if (value < -0x1p63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

// Gives the shortest text that reads back as the same double, whatever the locale: 3.0 becomes "3"
// and 0.1 becomes "0.1".
std::string shortest(double value) {
  char text[32];
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  (void)error;  // 32 characters hold any double
  // to_chars writes no terminator, so the length has to come from the end pointer.
  return std::string(text, end);
}

// "{x, y}"; the zero point for text of another form.
kui::Point parsePoint(const std::string& text) {
  double x = 0;
  double y = 0;
  const size_t open = text.find('{');
  // When there is no brace this search starts at npos and finds nothing, so the check below
  // catches both cases.
  const size_t comma = text.find(',', open);
  if (open == std::string::npos || comma == std::string::npos) return {};
  // from_chars does not skip spaces, so the loops here do. They stop at the string's terminator at
  // the latest.
  const char* first = text.data() + open + 1;
  while (*first == ' ') ++first;
  const char* second = text.data() + comma + 1;
  while (*second == ' ') ++second;
  const char* end = text.data() + text.size();
  // Each number ends at the first character that cannot belong to it, here the comma or the
  // closing brace, so "{3, 4.5}" gives 3 and 4.5. If either one fails, the whole point is zero,
  // never half a point.
  if (std::from_chars(first, end, x).ec != std::errc() || std::from_chars(second, end, y).ec != std::errc())
    return {};
  return {x, y};
}

}  // namespace

AnimConsts& AnimConsts::inst() {
  static AnimConsts shared;
  return shared;
}

// Runs while inst() is still making its static, so the defaults are written straight to the
// member; going through store would enter inst() again before it had finished.
AnimConsts::AnimConsts() { setupDefaultConsts(); }

void AnimConsts::setupDefaultConsts() {
  // Assigns a whole new map: keys added at run time vanish, and a key that was overwritten with
  // another kind gets its default kind back.
  animConstDict_ = {
      {kShortSwipeDist, int64_t{70}},
      {kLongSwipeDist, int64_t{150}},
      {kScrollMultiplier, 0.9},
      {kMaxScrollDist, int64_t{180}},
      {kMaxScrollVelocity, int64_t{2000}},
      {kSwipeBackgroundHasColor, true},
      {kIconIsWhite, true},
      {kDampingCoeffC0, 1.1},
      {kDampingCoeffC1, int64_t{4}},
      {kDampingCoeffN, 2.5},
      {kShortSwipeIconStartPos, int64_t{40}},
      {kShortSwipeIconFinishPos, int64_t{40}},
      {kShortSwipeIconAnimatesIn, true},
      {kLongSwipeIconStartPos, int64_t{80}},
      {kLongSwipeIconFinishPos, int64_t{80}},
      {kLongSwipeIconAnimatesIn, true},
      {kSwipeTransitionAnimDuration, 0.3},
      {kSpringMass, 1.0},
      {kSpringStiffness, 325.0},
      {kSpringDamping, 22.0},
      {kSwipeIconGap, int64_t{30}},
      {kSwipeIconUnactiveMaxAlpha, 0.8},
      {kUndoVelocity, int64_t{1000}},
      {kSwipeAnimDuration, 0.3},
  };
}

void AnimConsts::reset() { setupDefaultConsts(); }

// The pointer leads into the map itself, so use it before the next reset, which replaces the
// entries.
const AnimConsts::Value* AnimConsts::find(std::string_view key) {
  const auto& dict = inst().animConstDict_;
  auto it = dict.find(key);
  return it == dict.end() ? nullptr : &it->second;
}

void AnimConsts::store(std::string_view key, Value value) {
  auto& dict = inst().animConstDict_;
  auto it = dict.find(key);
  if (it == dict.end()) {
    // Keys are not checked against the known ones: an unknown name simply becomes a new entry.
    dict.emplace(std::string(key), std::move(value));
  } else {
    it->second = std::move(value);
  }
}

// A point's text reads as 0 as a number, as number parsing of "{..." finds no digits.
int64_t AnimConsts::integerForKey(std::string_view key) {
  const Value* value = find(key);
  if (!value) return 0;
  if (auto* i = std::get_if<int64_t>(value)) return *i;
  // Drops the fraction on either side of zero: 0.9 gives 0 and -1.7 gives -1.
  if (auto* d = std::get_if<double>(value)) return truncated(*d);
  if (auto* b = std::get_if<bool>(value)) return *b ? 1 : 0;
  return 0;
}

bool AnimConsts::boolForKey(std::string_view key) {
  const Value* value = find(key);
  if (!value) return false;
  if (auto* i = std::get_if<int64_t>(value)) return *i != 0;
  // Tests the double itself, not its integer reading: 0.4 is true here though integerForKey gives
  // 0.
  if (auto* d = std::get_if<double>(value)) return *d != 0;
  if (auto* b = std::get_if<bool>(value)) return *b;
  return false;
}

double AnimConsts::floatForKey(std::string_view key) {
  const Value* value = find(key);
  if (!value) return 0;
  // Integers pass through single precision too, which is exact up to 2^24; 16777217 reads as
  // 16777216.
  if (auto* i = std::get_if<int64_t>(value)) return static_cast<float>(*i);
  if (auto* d = std::get_if<double>(value)) return static_cast<float>(*d);
  if (auto* b = std::get_if<bool>(value)) return *b ? 1 : 0;
  return 0;
}

kui::Point AnimConsts::pointForKey(std::string_view key) {
  const Value* value = find(key);
  // A missing key and a value of another kind take the same way out, to the zero point.
  if (auto* text = value ? std::get_if<std::string>(value) : nullptr) return parsePoint(*text);
  return {};
}

void AnimConsts::setBool(bool value, std::string_view key) { store(key, value); }
// The argument's type picks the kind stored, so this turns an integer key into a double one. The
// table keeps full precision; the narrowing happens in floatForKey.
void AnimConsts::setFloat(double value, std::string_view key) { store(key, value); }
void AnimConsts::setInteger(int64_t value, std::string_view key) { store(key, value); }
void AnimConsts::setCGPoint(kui::Point point, std::string_view key) {
  // Writes the form parsePoint reads. As text, the coordinates keep full double precision, unlike
  // numbers read through floatForKey.
  store(key, "{" + shortest(point.x) + ", " + shortest(point.y) + "}");
}

// The accessors from here on read the shared table rather than this object's members, which is the
// same thing, as inst() holds the sole instance.
int64_t AnimConsts::shortSwipeThreshold() const { return integerForKey(kShortSwipeDist); }
void AnimConsts::setShortSwipeThreshold(int64_t value) { setInteger(value, kShortSwipeDist); }
int64_t AnimConsts::longSwipeThreshold() const { return integerForKey(kLongSwipeDist); }
void AnimConsts::setLongSwipeThreshold(int64_t value) { setInteger(value, kLongSwipeDist); }
int64_t AnimConsts::maxScrollDistance() const { return integerForKey(kMaxScrollDist); }
void AnimConsts::setMaxScrollDistance(int64_t value) { setInteger(value, kMaxScrollDist); }
int64_t AnimConsts::maxScrollVelocity() const { return integerForKey(kMaxScrollVelocity); }
void AnimConsts::setMaxScrollVelocity(int64_t value) { setInteger(value, kMaxScrollVelocity); }
double AnimConsts::scrollMultiplier() const { return floatForKey(kScrollMultiplier); }
void AnimConsts::setScrollMultiplier(double value) { setFloat(value, kScrollMultiplier); }
double AnimConsts::dampingCoeffC0() const { return floatForKey(kDampingCoeffC0); }
void AnimConsts::setDampingCoeffC0(double value) { setFloat(value, kDampingCoeffC0); }
double AnimConsts::dampingCoeffC1() const { return floatForKey(kDampingCoeffC1); }
// The default under this key is an integer; a write here makes it a double until reset.
// floatForKey reads both kinds, but after storing 4.5 integerForKey gives 4.
void AnimConsts::setDampingCoeffC1(double value) { setFloat(value, kDampingCoeffC1); }
double AnimConsts::dampingCoeffN() const { return floatForKey(kDampingCoeffN); }
void AnimConsts::setDampingCoeffN(double value) { setFloat(value, kDampingCoeffN); }
double AnimConsts::swipeTransitionAnimDuration() const { return floatForKey(kSwipeTransitionAnimDuration); }
void AnimConsts::setSwipeTransitionAnimDuration(double value) {
  setFloat(value, kSwipeTransitionAnimDuration);
}
bool AnimConsts::swipeBackgroundHasColor() const { return boolForKey(kSwipeBackgroundHasColor); }
void AnimConsts::setSwipeBackgroundHasColor(bool value) { setBool(value, kSwipeBackgroundHasColor); }
int64_t AnimConsts::shortSwipeIconStartPos() const { return integerForKey(kShortSwipeIconStartPos); }
void AnimConsts::setShortSwipeIconStartPos(int64_t value) { setInteger(value, kShortSwipeIconStartPos); }
int64_t AnimConsts::shortSwipeIconFinishPos() const { return integerForKey(kShortSwipeIconFinishPos); }
void AnimConsts::setShortSwipeIconFinishPos(int64_t value) { setInteger(value, kShortSwipeIconFinishPos); }
int64_t AnimConsts::longSwipeIconStartPos() const { return integerForKey(kLongSwipeIconStartPos); }
void AnimConsts::setLongSwipeIconStartPos(int64_t value) { setInteger(value, kLongSwipeIconStartPos); }
int64_t AnimConsts::longSwipeIconFinishPos() const { return integerForKey(kLongSwipeIconFinishPos); }
void AnimConsts::setLongSwipeIconFinishPos(int64_t value) { setInteger(value, kLongSwipeIconFinishPos); }
bool AnimConsts::shortSwipeIconAnimatesIn() const { return boolForKey(kShortSwipeIconAnimatesIn); }
void AnimConsts::setShortSwipeIconAnimatesIn(bool value) { setBool(value, kShortSwipeIconAnimatesIn); }
bool AnimConsts::longSwipeIconAnimatesIn() const { return boolForKey(kLongSwipeIconAnimatesIn); }
void AnimConsts::setLongSwipeIconAnimatesIn(bool value) { setBool(value, kLongSwipeIconAnimatesIn); }

double AnimConsts::deltaXForCurrentX(double currentX, double raw) const {
  const long double c0 = dampingCoeffC0();
  const long double c1 = dampingCoeffC1();
  const long double n = dampingCoeffN();
  const long double m = static_cast<double>(maxScrollDistance());
  // The absolute value damps both directions alike, and pow would give NaN for a negative base
  // with a fractional exponent such as 2.5. The result keeps the sign of raw. With the defaults,
  // 10 points of movement at 150 give (150 / 180)^2.5, about 0.634, then a divisor of about 3.64
  // and a step of about 2.75.
  return static_cast<double>(raw /
                             (c0 + c1 * std::pow(std::fabs(static_cast<long double>(currentX)) / m, n)));
}

}  // namespace kestrun
