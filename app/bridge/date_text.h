// Date and time texts of rows and headers, in the current locale (ICU's default locale) and the
// shared Gregorian calendar's time zone. A date is seconds since 1970.
//
// Formats come from templates ("jjmm", "MMMd", "M/d/yy", "MMMMy", "MMMMdjjmm", "EEEEMMMMdyjjmm"),
// which the locale's pattern generator turns into its own patterns, so "jjmm" is "2:05 PM" in
// "en_US" and "14:05" in "de_DE". One formatter serves every method: made once, then set to the
// current locale and the template's pattern before each use.
//
// The current time is the system's, unless a host or a test sets its own source (setNow).
//
// The shared calendar is made on first use and replaced only by updateForTimeZoneChange, which
// rebuilds it in the host's time zone as it is then and posts
// "com.pellavine.application.did.change.timezone." on the UI notification centre.
//
// Threads: the main thread, except updateForTimeZoneChange, which may be called from any thread
// and does its work on the main queue.
#pragma once

#include <unicode/calendar.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kestrun {

// A calendar day; month 1 to 12.
struct DateComponents {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
};

class KestrunUtilsDate {
 public:
  static constexpr const char* kTimeZoneDidChangeNotification = "com.pellavine.application.did.change.timezone.";

  // The source of the current time; null restores the system clock.
  static void setNow(std::function<double()> now);
  static double now();

  // `date` formatted with the current locale's pattern for `skeleton`.
  static std::string datetimeStringForTemplate(double date, const std::string& skeleton);
  // Hour and minute in the locale's 12- or 24-hour form.
  static std::string timeString(double date);
  static std::string fullLengthDisplayString(double date);
  static std::string deferredDateDisplayString(double date);
  static std::string monthYearString(double date);
  // The month and day for a date less than about a year old, else the short numeric date.
  static std::string abbreviatedDateString(double date);
  // The "M/d/yy" text of `date` when `components` (the date's day) lie two or more years back, or
  // last year (or any later year) in the current month or before it; nothing otherwise.
  static std::optional<std::string> timestampForGreaterThanYearOldDateComponents(double date,
                                                                               const DateComponents& components);
  // The time of an e-mail of today, or of one less than a day old while the current hour is before
  // 3; otherwise the abbreviated date.
  static std::string emailDateString(double date);
  // The weekday's name, 0 Sunday to 6 Saturday; nothing outside.
  static std::optional<std::string> dayOfTheWeek(int32_t index);
  static std::string amSymbol();
  static std::string pmSymbol();
  // Whether the time of now shows neither the AM nor the PM symbol.
  static bool userPrefers24HourClock();

  // The day of `date` in the shared calendar.
  static DateComponents componentsOfDate(double date);
  // The weekday of `date` in the shared calendar, 0 Sunday to 6 Saturday. A calendar failure throws
  // std::runtime_error.
  static int32_t dayOfWeekOfDate(double date);
};

class PellavineCalendar {
 public:
  static icu::Calendar& sharedPellavineGregorianCalendar();
  // A Gregorian calendar in the host's time zone (TZ) as it is now.
  static std::unique_ptr<icu::Calendar> newPellavineGregorianCalendar();
  static void updateForTimeZoneChange();
};

}  // namespace kestrun
