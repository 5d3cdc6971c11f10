// The tuning values of swipe recognition and row animation, by name: the short and long swipe
// distances, the damping of a drag beyond them, the scroll multiplier and velocity cap, the spring
// of the bounce-back and the placement and fading of the swipe icon. The gesture processor and the
// inbox row read every value here each time they need it, so a value changed at run time applies
// from the next event. Values live in memory only; every launch starts from the defaults.
//
// One process-wide table (inst()), made on first use; it lives as long as the process. A value is
// kept as a number with its kind (integer, double, boolean) or, for a point, as its text "{x, y}",
// and is read back as a number would be:
//   - integer reads truncate towards zero (a double of 0.9 reads 0);
//   - boolean reads test for non-zero;
//   - floating-point reads go through single precision, so the default 0.9 reads
//     0.89999997615814209 and 1.1 reads 1.1000000238418579: these are the values consumers compute
//     with;
//   - a key never set, and a point text read as a number, give 0 / false; a number read as a point
//     gives the zero point.
//
// The typed reads and writes by key are static: they act on the one table. The named accessors,
// reset() and the damping formula belong to the instance. A named setter stores a number of its
// accessor's kind, so the typed statics read it back (setShortSwipeThreshold(50) then
// integerForKey(kShortSwipeDist) is 50).
//
// Main thread only (every reader is a view or a gesture handler); no locking.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "ui/kit/geometry.h"

namespace kestrun {

class AnimConsts {
 public:
  // The keys, with their kinds and defaults.
  static constexpr const char* kShortSwipeDist = "SHORT_SWIPE_DIST";                             // int 70
  static constexpr const char* kLongSwipeDist = "LONG_SWIPE_DIST";                               // int 150
  static constexpr const char* kScrollMultiplier = "SCROLL_MULTIPLIER";                          // double 0.9
  static constexpr const char* kMaxScrollDist = "MAX_SCROLL_DIST";                               // int 180
  static constexpr const char* kMaxScrollVelocity = "MAX_SCROLL_VELOCITY";                       // int 2000
  static constexpr const char* kSwipeBackgroundHasColor = "SWIPE_BACKGROUND_HAS_COLOR";          // bool true
  static constexpr const char* kIconIsWhite = "ICON_IS_WHITE";                                   // bool true
  static constexpr const char* kDampingCoeffC0 = "DAMPING_COEFF_C0";                             // double 1.1
  static constexpr const char* kDampingCoeffC1 = "DAMPING_COEFF_C1";                             // int 4
  static constexpr const char* kDampingCoeffN = "DAMPING_COEFF_N";                               // double 2.5
  static constexpr const char* kShortSwipeIconStartPos = "SHORT_SWIPE_ICON_START_POS";           // int 40
  static constexpr const char* kShortSwipeIconFinishPos = "SHORT_SWIPE_ICON_FINISH_POS";         // int 40
  static constexpr const char* kShortSwipeIconAnimatesIn = "SHORT_SWIPE_ICON_ANIMATES_IN";       // bool true
  static constexpr const char* kLongSwipeIconStartPos = "LONG_SWIPE_ICON_START_POS";             // int 80
  static constexpr const char* kLongSwipeIconFinishPos = "LONG_SWIPE_ICON_FINISH_POS";           // int 80
  static constexpr const char* kLongSwipeIconAnimatesIn = "LONG_SWIPE_ICON_ANIMATES_IN";         // bool true
  static constexpr const char* kSwipeTransitionAnimDuration = "SWIPE_TRANSITION_ANIM_DURATION";  // double 0.3
  // Spring of the row's bounce-back.
  static constexpr const char* kSpringMass = "SPRING_MASS";            // double 1.0
  static constexpr const char* kSpringStiffness = "SPRING_STIFFNESS";  // double 325.0
  static constexpr const char* kSpringDamping = "SPRING_DAMPING";      // double 22.0
  // Points between the row content's edge and the swipe icon.
  static constexpr const char* kSwipeIconGap = "SWIPE_ICON_GAP";  // int 30
  // The swipe icon's opacity at the short distance.
  static constexpr const char* kSwipeIconUnactiveMaxAlpha = "SWIPE_ICON_UNACTIVE_MAX_ALPHA";  // double 0.8
  static constexpr const char* kUndoVelocity = "UNDO_VELOCITY";                               // int 1000
  static constexpr const char* kSwipeAnimDuration = "SWIPE_ANIM_DURATION";                    // double 0.3

  // The shared table, filled with the defaults on first use.
  static AnimConsts& inst();

  AnimConsts(const AnimConsts&) = delete;
  AnimConsts& operator=(const AnimConsts&) = delete;

  // Typed reads of the shared table (rules above).
  static bool boolForKey(std::string_view key);
  static double floatForKey(std::string_view key);
  static int64_t integerForKey(std::string_view key);
  static kui::Point pointForKey(std::string_view key);

  // Typed writes to the shared table: each replaces the key's value, whatever its kind was.
  static void setBool(bool value, std::string_view key);
  static void setFloat(double value, std::string_view key);
  static void setInteger(int64_t value, std::string_view key);
  static void setCGPoint(kui::Point point, std::string_view key);

  // Puts back the defaults, discarding every change.
  void reset();

  // Named accessors of the keys above; integer ones read and store integers, boolean ones booleans,
  // the rest doubles (dampingCoeffC1 is an integer key read as a double).
  int64_t shortSwipeThreshold() const;
  void setShortSwipeThreshold(int64_t value);
  int64_t longSwipeThreshold() const;
  void setLongSwipeThreshold(int64_t value);
  int64_t maxScrollDistance() const;
  void setMaxScrollDistance(int64_t value);
  int64_t maxScrollVelocity() const;
  void setMaxScrollVelocity(int64_t value);
  double scrollMultiplier() const;
  void setScrollMultiplier(double value);
  double dampingCoeffC0() const;
  void setDampingCoeffC0(double value);
  double dampingCoeffC1() const;
  void setDampingCoeffC1(double value);
  double dampingCoeffN() const;
  void setDampingCoeffN(double value);
  double swipeTransitionAnimDuration() const;
  void setSwipeTransitionAnimDuration(double value);
  bool swipeBackgroundHasColor() const;
  void setSwipeBackgroundHasColor(bool value);
  int64_t shortSwipeIconStartPos() const;
  void setShortSwipeIconStartPos(int64_t value);
  int64_t shortSwipeIconFinishPos() const;
  void setShortSwipeIconFinishPos(int64_t value);
  int64_t longSwipeIconStartPos() const;
  void setLongSwipeIconStartPos(int64_t value);
  int64_t longSwipeIconFinishPos() const;
  void setLongSwipeIconFinishPos(int64_t value);
  bool shortSwipeIconAnimatesIn() const;
  void setShortSwipeIconAnimatesIn(bool value);
  bool longSwipeIconAnimatesIn() const;
  void setLongSwipeIconAnimatesIn(bool value);

  // Flags kept beside the table (not under a key; kIconIsWhite is a value of its own), false at
  // first and not touched by reset(). Nothing reads them yet.
  bool useDamping() const { return useDamping_; }
  void setUseDamping(bool value) { useDamping_ = value; }
  bool iconIsWhite() const { return iconIsWhite_; }
  void setIconIsWhite(bool value) { iconIsWhite_ = value; }

  // The damped movement of a drag that moves away from rest: with c0, c1, n and m the damping
  // coefficients and the maximum scroll distance as read above,
  //   raw / (c0 + c1 * (|currentX| / m)^n),
  // evaluated in long double and then rounded to double. With the defaults the divisor is about
  // 1.10 at rest, 1.48 at 70 points, 3.64 at 150 and 5.10 at 180.
  double deltaXForCurrentX(double currentX, double raw) const;

 private:
  // A stored value: a number of one kind, or the text of a point.
  using Value = std::variant<int64_t, double, bool, std::string>;

  AnimConsts();

  void setupDefaultConsts();
  static const Value* find(std::string_view key);
  static void store(std::string_view key, Value value);

  // Transparent comparison: a key is looked up as it is given, without building a string.
  std::map<std::string, Value, std::less<>> animConstDict_;
  bool useDamping_ = false;
  bool iconIsWhite_ = false;
};

}  // namespace kestrun
