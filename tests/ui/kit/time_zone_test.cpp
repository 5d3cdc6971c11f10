// Time zones: offsets by the local zone's rules for each instant, wall-clock times that the zone
// skips or repeats, a zone changed while the program runs, and fixed offsets.
#include "ui/kit/time_zone.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/pinned_zone.h"

namespace {

using kui::TimeZone;

// Seconds since 1970 of a time of 2024 counted at UTC.
constexpr int64_t kMarch31 = 1711843200;    // 2024-03-31 00:00, Berlin moves to +2 at 01:00 UTC
constexpr int64_t kOctober27 = 1729987200;  // 2024-10-27 00:00, Berlin moves back to +1 at 01:00 UTC
constexpr int64_t kHour = 3600;

TEST(TimeZoneTest, TheLocalZoneFollowsItsRulesForEachInstant) {
  kestrun_test::PinnedZone berlin("Europe/Berlin");
  TimeZone zone = TimeZone::local();
  EXPECT_EQ(zone.offsetAt(kMarch31 + kHour - 1), kHour);
  EXPECT_EQ(zone.offsetAt(kMarch31 + kHour), 2 * kHour);
  EXPECT_EQ(zone.offsetAt(kOctober27 + kHour - 1), 2 * kHour);
  EXPECT_EQ(zone.offsetAt(kOctober27 + kHour), kHour);

  struct Case {
    int64_t wall;
    std::optional<int> preferred;
    int64_t instant;
  };
  for (const Case& c : {
           Case{kMarch31 + kHour, std::nullopt, kMarch31},                        // 01:00, still winter
           Case{kMarch31 + 3 * kHour, std::nullopt, kMarch31 + kHour},            // 03:00, summer
           Case{kMarch31 + 2 * kHour + 1800, std::nullopt, kMarch31 + 5400},      // 02:30 skipped: 03:30
           Case{kMarch31 + 2 * kHour + 1800, 2 * kHour, kMarch31 + 5400},         // skipped whatever the wish
           Case{kOctober27 + 2 * kHour + 1800, std::nullopt, kOctober27 + 1800},  // repeated: first
           Case{kOctober27 + 2 * kHour + 1800, 2 * kHour, kOctober27 + 1800},
           Case{kOctober27 + 2 * kHour + 1800, kHour, kOctober27 + 5400},    // the second, as wished
           Case{kOctober27 + 4 * kHour, 2 * kHour, kOctober27 + 3 * kHour},  // occurs once: the wish is moot
       }) {
    EXPECT_EQ(zone.instantOfWallTime(c.wall, c.preferred), c.instant) << (c.wall - kMarch31);
  }
}

TEST(TimeZoneTest, FollowsAZoneChangedWhileRunningAndFixedOffsetsStay) {
  TimeZone local = TimeZone::local();
  TimeZone fixed = TimeZone::fixed(-5 * kHour);
  {
    kestrun_test::PinnedZone berlin("Europe/Berlin");
    EXPECT_EQ(local.offsetAt(kMarch31 + 12 * kHour), 2 * kHour);
    EXPECT_EQ(fixed.offsetAt(kMarch31 + 12 * kHour), -5 * kHour);
  }
  kestrun_test::PinnedZone newYork("America/New_York");  // on summer time since March 10th
  EXPECT_EQ(local.offsetAt(kMarch31 + 12 * kHour), -4 * kHour);
  EXPECT_EQ(fixed.offsetAt(kMarch31 + 12 * kHour), -5 * kHour);
  EXPECT_EQ(fixed.instantOfWallTime(kMarch31, 7 * kHour), kMarch31 + 5 * kHour);
  EXPECT_TRUE(local.isLocal());
  EXPECT_FALSE(fixed.isLocal());
}

}  // namespace
