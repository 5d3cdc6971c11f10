// Date texts against a fixed clock, in pinned locales and a pinned time zone.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/bridge/date_text.h"
#include "pinned_locale.h"
#include "support/pinned_zone.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/testing/scoped_main_loop.h"

namespace kestrun_test {
namespace {

using kestrun::KestrunUtilsDate;
using kestrun::PellavineCalendar;

// Wall-clock time in seconds, as the double the date functions take. The last test works out its
// date before it pins Tokyo, so that value stays the Chicago instant.
double at(int year, int month, int day, int hour, int minute) {
  return static_cast<double>(wall_seconds(Wall{year, month, day, hour, minute, 0}));
}

class DateTextTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so Chicago is already pinned when the calendar is
  // told to rebuild.
  DateTextTest() {
    // The shared calendar follows the pinned zone once it is rebuilt.
    PellavineCalendar::updateForTimeZoneChange();
    // The rebuild is only queued by the call above; draining runs it now. Its notification is also
    // gone before a test can add an observer, which lets the time zone test expect exactly one.
    loop_->drain();
    setNow(at(2026, 6, 15, 10, 0));
  }
  ~DateTextTest() override {
    KestrunUtilsDate::setNow(nullptr);
    // The time zone test registers its observer under this fixture, with a block that refers to a
    // local vector.
    kui::NotificationCenter::defaultCenter().removeObserver(this);
  }

  static void setNow(double now) {
    KestrunUtilsDate::setNow([now] { return now; });
  }

  // Declared first, so the loop exists before the zone and the locale are pinned and outlives
  // both.
  kui::testing::ScopedMainLoop loop_;
  PinnedZone zone_{"America/Chicago"};
  PinnedLocale locale_{"en_US"};
};

TEST_F(DateTextTest, EmailDatesShowTheTimeTheMonthAndDayOrTheShortDate) {
  struct Case {
    const char* what;
    double now;
    double date;
    const char* text;  // nullptr: the time of day
  };
  const double morning = at(2026, 6, 15, 10, 0);
  const double smallHours = at(2026, 6, 15, 1, 30);
  // Within the year the text is month and day, and so it is for last year's later months: in June
  // 2026, September 2025 can only be the last one. June 2025 would be ambiguous and gets the short
  // date. At 1:30 the evening before still counts as today, being 2.5 hours back, while 24.5 hours
  // back does not; at 3:00 the exception is over.
  const Case cases[] = {
      {"today", morning, at(2026, 6, 15, 8, 30), nullptr},
      {"yesterday", morning, at(2026, 6, 14, 23, 0), "Jun 14"},
      {"last year, a later month", morning, at(2025, 9, 3, 12, 0), "Sep 3"},
      {"last year, the same month", morning, at(2025, 6, 20, 12, 0), "6/20/25"},
      {"last year, an earlier month", morning, at(2025, 2, 1, 12, 0), "2/1/25"},
      {"two years back, a later month", morning, at(2024, 11, 30, 12, 0), "11/30/24"},
      {"the small hours, the evening before", smallHours, at(2026, 6, 14, 23, 0), nullptr},
      {"the small hours, more than a day old", smallHours, at(2026, 6, 14, 1, 0), "Jun 14"},
      {"after the small hours", at(2026, 6, 15, 3, 0), at(2026, 6, 14, 23, 0), "Jun 14"},
  };
  for (const Case& c : cases) {
    setNow(c.now);
    const std::string expected = c.text != nullptr ? c.text : KestrunUtilsDate::timeString(c.date);
    EXPECT_EQ(KestrunUtilsDate::emailDateString(c.date), expected) << c.what;
  }
  // Only the digits are looked for, which leaves the spacing and the PM mark open.
  EXPECT_NE(KestrunUtilsDate::timeString(at(2026, 6, 14, 23, 0)).find("11:00"), std::string::npos);
  EXPECT_EQ(KestrunUtilsDate::monthYearString(morning), "June 2026");
}

TEST_F(DateTextTest, WeekdaysClockAndSymbolsFollowTheLocale) {
  EXPECT_EQ(KestrunUtilsDate::dayOfTheWeek(0), std::optional<std::string>("Sunday"));
  EXPECT_EQ(KestrunUtilsDate::dayOfTheWeek(6), std::optional<std::string>("Saturday"));
  // Days run from 0 for Sunday to 6; a number on either side gives no name rather than wrapping
  // round.
  EXPECT_EQ(KestrunUtilsDate::dayOfTheWeek(7), std::nullopt);
  EXPECT_EQ(KestrunUtilsDate::dayOfTheWeek(-1), std::nullopt);
  EXPECT_EQ(KestrunUtilsDate::amSymbol(), "AM");
  EXPECT_EQ(KestrunUtilsDate::pmSymbol(), "PM");
  EXPECT_FALSE(KestrunUtilsDate::userPrefers24HourClock());

  PinnedLocale german("de_DE");
  EXPECT_TRUE(KestrunUtilsDate::userPrefers24HourClock());
  EXPECT_EQ(KestrunUtilsDate::dayOfTheWeek(1), std::optional<std::string>("Montag"));
  EXPECT_EQ(KestrunUtilsDate::timeString(at(2026, 6, 15, 14, 5)), "14:05");
  // The clock still stands at June 2026, so June of last year takes the short date, here in German
  // order.
  EXPECT_EQ(KestrunUtilsDate::emailDateString(at(2025, 6, 20, 12, 0)), "20.6.25");
}

TEST_F(DateTextTest, ATimeZoneChangeRebuildsTheCalendarOnTheMainQueueThenTells) {
  std::vector<std::string> seen;
  kui::NotificationCenter::defaultCenter().addObserver(
      this, KestrunUtilsDate::kTimeZoneDidChangeNotification, nullptr,
      [&](const kui::Notification& notification) { seen.push_back(notification.name); });
  const double date = at(2026, 6, 15, 8, 30);
  const std::string chicago = KestrunUtilsDate::timeString(date);

  PinnedZone tokyo("Asia/Tokyo");
  // Hosts hear of a change on a thread of their own.
  std::thread host([] { PellavineCalendar::updateForTimeZoneChange(); });
  host.join();
  // The host's call has returned, yet the text is still Chicago's: the other thread has only
  // queued the rebuild, and nothing is told before the main loop runs it.
  EXPECT_EQ(KestrunUtilsDate::timeString(date), chicago);
  EXPECT_TRUE(seen.empty());

  loop_->drain();
  EXPECT_EQ(seen, std::vector<std::string>{"com.pellavine.application.did.change.timezone."});
  // 08:30 in Chicago (UTC-5 in June) is 10:30 PM in Tokyo.
  EXPECT_NE(KestrunUtilsDate::timeString(date).find("10:30"), std::string::npos);

  // Put the calendar back for the tests that follow.
  PellavineCalendar::updateForTimeZoneChange();
}

}  // namespace
}  // namespace kestrun_test
