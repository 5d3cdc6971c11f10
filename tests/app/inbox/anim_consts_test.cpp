/*
 * Checks a shared table of animation numbers that can be reached by string key through static
 * functions or by named accessors on the single instance. Values go in as integers, doubles,
 * booleans or points, and the tests pin down what each reader returns for each stored kind. They
 * also check that a named setter changes its own key alone, that reset() restores the defaults,
 * and that the damping formula uses the values current at the call. Since the table outlives a
 * test, the fixture resets it before and after each one.
 */
#include "app/inbox/anim_consts.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrun {
namespace {

class AnimConstsTest : public ::testing::Test {
 protected:
  AnimConstsTest() { consts_.reset(); }
  ~AnimConstsTest() override { consts_.reset(); }

  // The initializer runs before the constructor body, so the reference is already bound when
  // reset() is called there.
  AnimConsts& consts_ = AnimConsts::inst();
};

TEST_F(AnimConstsTest, OneSharedTable) { EXPECT_EQ(&AnimConsts::inst(), &consts_); }

// Every default read each way: integers as they are, doubles through single precision, booleans
// as 1.
TEST_F(AnimConstsTest, DefaultsReadAsTheirNumbers) {
  struct Case {
    const char* key;
    int64_t integer;
    double floating;
    bool boolean;
  };
  // The long decimals are the nearest single-precision values: 0.9 is held as 0.89999997615814209.
  // As an integer that truncates to 0, yet as a boolean it is true because it is not zero; 2.5 is
  // exact in single precision and stays as it is.
  const Case cases[] = {
      {AnimConsts::kShortSwipeDist, 70, 70, true},
      {AnimConsts::kLongSwipeDist, 150, 150, true},
      {AnimConsts::kScrollMultiplier, 0, 0.89999997615814209, true},
      {AnimConsts::kMaxScrollDist, 180, 180, true},
      {AnimConsts::kMaxScrollVelocity, 2000, 2000, true},
      {AnimConsts::kSwipeBackgroundHasColor, 1, 1, true},
      {AnimConsts::kIconIsWhite, 1, 1, true},
      {AnimConsts::kDampingCoeffC0, 1, 1.1000000238418579, true},
      {AnimConsts::kDampingCoeffC1, 4, 4, true},
      {AnimConsts::kDampingCoeffN, 2, 2.5, true},
      {AnimConsts::kShortSwipeIconStartPos, 40, 40, true},
      {AnimConsts::kShortSwipeIconFinishPos, 40, 40, true},
      {AnimConsts::kShortSwipeIconAnimatesIn, 1, 1, true},
      {AnimConsts::kLongSwipeIconStartPos, 80, 80, true},
      {AnimConsts::kLongSwipeIconFinishPos, 80, 80, true},
      {AnimConsts::kLongSwipeIconAnimatesIn, 1, 1, true},
      {AnimConsts::kSwipeTransitionAnimDuration, 0, 0.30000001192092896, true},
      {AnimConsts::kSpringMass, 1, 1, true},
      {AnimConsts::kSpringStiffness, 325, 325, true},
      {AnimConsts::kSpringDamping, 22, 22, true},
      {AnimConsts::kSwipeIconGap, 30, 30, true},
      {AnimConsts::kSwipeIconUnactiveMaxAlpha, 0, 0.80000001192092896, true},
      {AnimConsts::kUndoVelocity, 1000, 1000, true},
      {AnimConsts::kSwipeAnimDuration, 0, 0.30000001192092896, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(AnimConsts::integerForKey(c.key), c.integer);
    EXPECT_EQ(AnimConsts::floatForKey(c.key), c.floating);
    EXPECT_EQ(AnimConsts::boolForKey(c.key), c.boolean);
    // A key that holds a number reads as the zero point, not as a point made from that number.
    EXPECT_EQ(AnimConsts::pointForKey(c.key), kui::Point());
  }
}

// Each named pair reads its key's default, and its setter writes that key and no other: keys that
// share a default (the icon positions, the two animates-in flags) would hide a swapped key.
TEST_F(AnimConstsTest, NamedAccessorsReadAndWriteTheirKeys) {
  // Selects which by-key reader typedRead uses for a row.
  enum Kind { kInteger, kDouble, kBool };
  // Every accessor is wrapped to take and return double, so integers, doubles and booleans fit in
  // one table. The numbers used are small enough to make the trip through double unchanged.
  struct Case {
    const char* key;
    Kind kind;
    double (*get)();
    void (*set)(double);
    double defaultValue;
    double value;
  };
  // The lambdas below become plain function pointers and so cannot capture anything; a static
  // reference can be used without a capture, where the fixture's member could not.
  static AnimConsts& c = AnimConsts::inst();
  // Each written value differs from its row's default, and neighbours that share a default get
  // different ones, such as 41 and 42 for the short icon positions. The fractions (0.75, 1.25,
  // 4.5, 3.5, 0.625) are exact in single precision, so they must come back equal.
  const Case cases[] = {
      {AnimConsts::kShortSwipeDist, kInteger, [] { return double(c.shortSwipeThreshold()); },
       [](double v) { c.setShortSwipeThreshold(int64_t(v)); }, 70, 71},
      {AnimConsts::kLongSwipeDist, kInteger, [] { return double(c.longSwipeThreshold()); },
       [](double v) { c.setLongSwipeThreshold(int64_t(v)); }, 150, 151},
      {AnimConsts::kMaxScrollDist, kInteger, [] { return double(c.maxScrollDistance()); },
       [](double v) { c.setMaxScrollDistance(int64_t(v)); }, 180, 181},
      {AnimConsts::kMaxScrollVelocity, kInteger, [] { return double(c.maxScrollVelocity()); },
       [](double v) { c.setMaxScrollVelocity(int64_t(v)); }, 2000, 2001},
      {AnimConsts::kScrollMultiplier, kDouble, [] { return c.scrollMultiplier(); },
       [](double v) { c.setScrollMultiplier(v); }, 0.89999997615814209, 0.75},
      {AnimConsts::kDampingCoeffC0, kDouble, [] { return c.dampingCoeffC0(); },
       [](double v) { c.setDampingCoeffC0(v); }, 1.1000000238418579, 1.25},
      {AnimConsts::kDampingCoeffC1, kDouble, [] { return c.dampingCoeffC1(); },
       [](double v) { c.setDampingCoeffC1(v); }, 4, 4.5},
      {AnimConsts::kDampingCoeffN, kDouble, [] { return c.dampingCoeffN(); },
       [](double v) { c.setDampingCoeffN(v); }, 2.5, 3.5},
      {AnimConsts::kSwipeTransitionAnimDuration, kDouble, [] { return c.swipeTransitionAnimDuration(); },
       [](double v) { c.setSwipeTransitionAnimDuration(v); }, 0.30000001192092896, 0.625},
      {AnimConsts::kSwipeBackgroundHasColor, kBool, [] { return double(c.swipeBackgroundHasColor()); },
       [](double v) { c.setSwipeBackgroundHasColor(v != 0); }, 1, 0},
      {AnimConsts::kShortSwipeIconStartPos, kInteger, [] { return double(c.shortSwipeIconStartPos()); },
       [](double v) { c.setShortSwipeIconStartPos(int64_t(v)); }, 40, 41},
      {AnimConsts::kShortSwipeIconFinishPos, kInteger, [] { return double(c.shortSwipeIconFinishPos()); },
       [](double v) { c.setShortSwipeIconFinishPos(int64_t(v)); }, 40, 42},
      {AnimConsts::kLongSwipeIconStartPos, kInteger, [] { return double(c.longSwipeIconStartPos()); },
       [](double v) { c.setLongSwipeIconStartPos(int64_t(v)); }, 80, 81},
      {AnimConsts::kLongSwipeIconFinishPos, kInteger, [] { return double(c.longSwipeIconFinishPos()); },
       [](double v) { c.setLongSwipeIconFinishPos(int64_t(v)); }, 80, 82},
      {AnimConsts::kShortSwipeIconAnimatesIn, kBool, [] { return double(c.shortSwipeIconAnimatesIn()); },
       [](double v) { c.setShortSwipeIconAnimatesIn(v != 0); }, 1, 0},
      {AnimConsts::kLongSwipeIconAnimatesIn, kBool, [] { return double(c.longSwipeIconAnimatesIn()); },
       [](double v) { c.setLongSwipeIconAnimatesIn(v != 0); }, 1, 0},
  };
  const auto typedRead = [](const Case& row) -> double {
    switch (row.kind) {
      case kInteger:
        return double(AnimConsts::integerForKey(row.key));
      case kDouble:
        return AnimConsts::floatForKey(row.key);
      case kBool:
        return double(AnimConsts::boolForKey(row.key));
    }
    // Reached for none of the three kinds; no row expects -1, so a fourth kind without a case
    // would fail the comparison.
    return -1;
  };
  // Each row is written alone into a fresh table, then all the rows are read back. If the setter
  // of the start position wrote the finish position instead, the start row would still read 40 and
  // the finish row 41, and both would fail.
  for (const Case& written : cases) {
    SCOPED_TRACE(written.key);
    consts_.reset();
    written.set(written.value);
    for (const Case& read : cases) {
      SCOPED_TRACE(read.key);
      // Both loops walk the same array by reference, so equal addresses mean the same row.
      const double expected = &read == &written ? written.value : read.defaultValue;
      EXPECT_EQ(read.get(), expected);
      EXPECT_EQ(typedRead(read), expected);
    }
  }
  EXPECT_FALSE(consts_.useDamping());
  // This accessor does not follow the table: the key kIconIsWhite still holds its default, which
  // reads as true.
  EXPECT_FALSE(consts_.iconIsWhite());
}

// A named setter stores a number of its kind under its key; reset() puts every default back.
TEST_F(AnimConstsTest, SettersLandUnderTheKeyUntilReset) {
  consts_.setShortSwipeThreshold(50);
  // The key is spelled out instead of using the constant, so a change to the string itself is
  // noticed.
  EXPECT_EQ(AnimConsts::integerForKey("SHORT_SWIPE_DIST"), 50);
  consts_.setScrollMultiplier(0.5);
  EXPECT_EQ(AnimConsts::floatForKey("SCROLL_MULTIPLIER"), 0.5);
  consts_.setDampingCoeffC1(2.75);
  EXPECT_EQ(AnimConsts::floatForKey("DAMPING_COEFF_C1"), 2.75);
  // The stored 2.75 is cut to 2, not rounded to 3.
  EXPECT_EQ(AnimConsts::integerForKey("DAMPING_COEFF_C1"), 2);
  consts_.setLongSwipeIconAnimatesIn(false);
  EXPECT_FALSE(AnimConsts::boolForKey("LONG_SWIPE_ICON_ANIMATES_IN"));
  // The opposite direction: a write by key shows up in the named getter. The by-key setters take
  // the value first and the key second.
  AnimConsts::setInteger(120, AnimConsts::kLongSwipeDist);
  EXPECT_EQ(consts_.longSwipeThreshold(), 120);
  consts_.setUseDamping(true);

  consts_.reset();
  EXPECT_EQ(AnimConsts::integerForKey("SHORT_SWIPE_DIST"), 70);
  EXPECT_EQ(consts_.scrollMultiplier(), 0.89999997615814209);
  EXPECT_EQ(consts_.dampingCoeffC1(), 4.0);
  EXPECT_TRUE(consts_.longSwipeIconAnimatesIn());
  EXPECT_EQ(consts_.longSwipeThreshold(), 150);
  EXPECT_TRUE(consts_.useDamping());  // kept beside the table
}

// A value reads as its number would, whatever kind the reader asks for.
TEST_F(AnimConstsTest, ReadsConvertTheStoredKind) {
  struct Case {
    const char* what;
    void (*store)();
    int64_t integer;
    double floating;
    bool boolean;
    kui::Point point;
  };
  // Integers are stored whole and lose precision only when read as floating: 16777217 is 2^24 + 1,
  // one more than single precision can hold without a gap, so it reads as 16777216. Doubles are
  // already narrowed, so 2.7 reads as 2.7000000476837158.
  const Case cases[] = {
      {"never set", [] {}, 0, 0, false, {}},
      {"double truncates", [] { AnimConsts::setFloat(2.7, "K"); }, 2, 2.7000000476837158, true, {}},
      {"negative double truncates towards zero",
       [] { AnimConsts::setFloat(-2.7, "K"); },
       -2,
       -2.7000000476837158,
       true,
       {}},
      {"a fraction is non-zero", [] { AnimConsts::setFloat(0.25, "K"); }, 0, 0.25, true, {}},
      {"zero is false", [] { AnimConsts::setInteger(0, "K"); }, 0, 0, false, {}},
      {"a boolean is one", [] { AnimConsts::setBool(true, "K"); }, 1, 1, true, {}},
      {"an integer beyond single precision",
       [] { AnimConsts::setInteger(16777217, "K"); },
       16777217,
       16777216,
       true,
       {}},
      {"a point",
       [] {
         AnimConsts::setCGPoint({12.5, -3}, "K");
       },
       0,
       0,
       false,
       {12.5, -3}},
      {"a point with a long fraction",
       [] {
         // Unlike a double, a point's coordinates come back just as they were given.
         AnimConsts::setCGPoint({0.1, 1e-7}, "K");
       },
       0,
       0,
       false,
       {0.1, 1e-7}},
      {"a kind replaced",
       [] {
         AnimConsts::setCGPoint({1, 2}, "K");
         // The later write replaces the point altogether: the point reader then gives the zero
         // point, not {1, 2}.
         AnimConsts::setInteger(3, "K");
       },
       3,
       3,
       true,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // "K" has no default, so the reset removes what the previous case stored.
    consts_.reset();
    // A second key with a value exposes a reader that ignores its key: "never set" must still read
    // 0 and false.
    AnimConsts::setBool(true, "other");
    c.store();
    EXPECT_EQ(AnimConsts::integerForKey("K"), c.integer);
    EXPECT_EQ(AnimConsts::floatForKey("K"), c.floating);
    EXPECT_EQ(AnimConsts::boolForKey("K"), c.boolean);
    EXPECT_EQ(AnimConsts::pointForKey("K"), c.point);
  }
  consts_.reset();
  EXPECT_EQ(AnimConsts::pointForKey("K"), kui::Point());
}

// r / (c0 + c1 * (|x| / m)^n) with the coefficients as read, the sign of x ignored.
TEST_F(AnimConstsTest, DampedMovement) {
  // The divisor is long double so that the expected quotient is rounded to double only once.
  struct Case {
    const char* what;
    double x;
    double raw;
    long double divisor;
  };
  // At 70 the ratio 70 / 180 to the power 2.5 is about 0.0943; times 4, plus 1.1, that gives
  // 1.4772. Beyond the maximum nothing is clamped: at 300 the divisor goes on growing to 15.44.
  const Case cases[] = {
      {"at rest", 0, 10, 1.10000002384185791015625L},
      {"at the maximum distance to the left", -180, 10, 5.10000002384185791015625L},
      {"at the maximum distance to the right", 180, -10, 5.10000002384185791015625L},
      {"at the short distance", 70, 10, 1.4772453159240042L},
      {"at the long distance", 150, 10, 3.635752604884294L},
      {"beyond the maximum", 300, 10, 15.444382787573034L},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(consts_.deltaXForCurrentX(c.x, c.raw), static_cast<double>(c.raw / c.divisor), 1e-7);
  }
  // At 0 and at the full distance the power is exactly 0 or 1, so the result is compared exactly
  // instead of within 1e-7.
  EXPECT_EQ(consts_.deltaXForCurrentX(0, 10), static_cast<double>(10 / 1.10000002384185791015625L));
  EXPECT_EQ(consts_.deltaXForCurrentX(-180, 10), static_cast<double>(10 / 5.10000002384185791015625L));
  EXPECT_EQ(consts_.deltaXForCurrentX(0, 0), 0);

  // Each coefficient is read at the call.
  consts_.setMaxScrollDistance(90);
  // With the maximum halved, 90 is the full distance, so the divisor is the one 180 gave before.
  EXPECT_EQ(consts_.deltaXForCurrentX(90, 10), static_cast<double>(10 / 5.10000002384185791015625L));
  consts_.setDampingCoeffC0(2);
  consts_.setDampingCoeffC1(0);
  // With c1 at 0 the distance no longer matters: 10 / 2 is 5.
  EXPECT_EQ(consts_.deltaXForCurrentX(90, 10), 5);
  consts_.setDampingCoeffC1(1);
  consts_.setDampingCoeffN(1);
  // 45 / 90 is 0.5, so the divisor is 2 + 1 * 0.5 = 2.5 and the result 10 / 2.5 = 4.
  EXPECT_EQ(consts_.deltaXForCurrentX(-45, 10), 4);
}

}  // namespace
}  // namespace kestrun
