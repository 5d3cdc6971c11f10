/*
 * Turns seconds since 1970 into texts through two shared ICU objects: a formatter, set up again
 * for each text, and a calendar, which splits a date into its fields. The choice between a time, a
 * month and day or a numeric date is made from those fields and ends in datetimeStringForTemplate.
 * Both objects keep state between calls, so a method sets the pattern or the time before it reads
 * a result.
 */
#include "app/bridge/date_text.h"

#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <stdexcept>

#include "ui/kit/main_queue.h"
#include "ui/kit/notification_center.h"

namespace kestrun {
namespace {

constexpr double kMillisecondsPerSecond = 1000.0;
constexpr double kSecondsPerDay = 86400.0;
// Before this hour, an e-mail of the evening before still shows its time.
constexpr int32_t kSmallHoursEnd = 3;

std::string utf8(const icu::UnicodeString& text) {
  std::string result;
  text.toUTF8String(result);
  return result;
}

// ICU functions do nothing when handed a status that already failed, so one check after a run of
// calls covers them together. Warnings pass, since U_FAILURE is true for errors alone.
void check(UErrorCode status, const char* what) {
  if (U_FAILURE(status)) throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
}

// The shared formatter and the pattern generator of the locale it was last set to.
struct Formatter {
  icu::Locale locale;
  std::unique_ptr<icu::DateTimePatternGenerator> generator;
  std::unique_ptr<icu::SimpleDateFormat> format;

  // To the current locale and the calendar's zone, with the pattern of `skeleton`. A locale whose
  // generator or formatter cannot be made leaves the previous pair in place, so a later call never
  // finds one without the other.
  icu::SimpleDateFormat& setUp(const std::string& skeleton) {
    const icu::Locale& current = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    if (!format || locale != current) {
      std::unique_ptr<icu::DateTimePatternGenerator> nextGenerator(
          icu::DateTimePatternGenerator::createInstance(current, status));
      check(status, "date pattern generator");
      auto nextFormat = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(), current, status);
      check(status, "date formatter");
      // Assigned after both checks have passed, so a throw above leaves the old locale recorded
      // and the next call tries again.
      generator = std::move(nextGenerator);
      format = std::move(nextFormat);
      locale = current;
    }
    const icu::UnicodeString pattern =
        generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
    check(status, "date pattern");
    format->applyPattern(pattern);
    // Set at each use because updateForTimeZoneChange replaces the calendar; the formatter keeps
    // its own copy of the zone and would go on using the old one.
    format->setTimeZone(PellavineCalendar::sharedPellavineGregorianCalendar().getTimeZone());
    return *format;
  }

  // The names do not depend on the template; setUp is called so that the formatter exists and
  // belongs to the current locale. The reference points into the formatter, so a rebuild for
  // another locale ends it.
  const icu::DateFormatSymbols& symbols() {
    setUp("jjmm");
    return *format->getDateFormatSymbols();
  }
};

// Made once, on first use (a function-local static is initialised exactly once), and owned to the
// end of the process like the calendar.
Formatter& kestrunUtilsDateFormatter() {
  static Formatter formatter;
  return formatter;
}

std::unique_ptr<icu::Calendar>& sharedCalendar() {
  static std::unique_ptr<icu::Calendar> calendar;
  return calendar;
}

std::function<double()>& nowSource() {
  static std::function<double()> source;
  return source;
}

}  // namespace

void KestrunUtilsDate::setNow(std::function<double()> now) { nowSource() = std::move(now); }

double KestrunUtilsDate::now() {
  if (nowSource()) return nowSource()();
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string KestrunUtilsDate::datetimeStringForTemplate(double date, const std::string& skeleton) {
  icu::UnicodeString text;
  kestrunUtilsDateFormatter().setUp(skeleton).format(date * kMillisecondsPerSecond, text);
  return utf8(text);
}

std::string KestrunUtilsDate::timeString(double date) { return datetimeStringForTemplate(date, "jjmm"); }
std::string KestrunUtilsDate::fullLengthDisplayString(double date) {
  return datetimeStringForTemplate(date, "EEEEMMMMdyjjmm");
}
std::string KestrunUtilsDate::deferredDateDisplayString(double date) {
  return datetimeStringForTemplate(date, "MMMMdjjmm");
}
std::string KestrunUtilsDate::monthYearString(double date) { return datetimeStringForTemplate(date, "MMMMy"); }

std::string KestrunUtilsDate::abbreviatedDateString(double date) {
  if (std::optional<std::string> old = timestampForGreaterThanYearOldDateComponents(date, componentsOfDate(date)))
    return *old;
  return datetimeStringForTemplate(date, "MMMd");
}

// Compares year and month, not days. With today in March 2024, April 2023 gives years = 1 and 4 >
// 3, so nothing is returned, while March 2023 gives the numeric date whatever its day.
std::optional<std::string> KestrunUtilsDate::timestampForGreaterThanYearOldDateComponents(
    double date, const DateComponents& components) {
  const DateComponents today = componentsOfDate(now());
  const int32_t years = today.year - components.year;
  if (years == 0) return std::nullopt;
  if (years <= 1 && components.month > today.month) return std::nullopt;
  return datetimeStringForTemplate(date, "M/d/yy");
}

std::string KestrunUtilsDate::emailDateString(double date) {
  const double current = now();
  const DateComponents day = componentsOfDate(date);
  const DateComponents today = componentsOfDate(current);
  if (day.year == today.year && day.month == today.month && day.day == today.day) return timeString(date);

  icu::Calendar& calendar = PellavineCalendar::sharedPellavineGregorianCalendar();
  UErrorCode status = U_ZERO_ERROR;
  calendar.setTime(current * kMillisecondsPerSecond, status);
  const int32_t hour = calendar.get(UCAL_HOUR_OF_DAY, status);
  check(status, "calendar hour");
  const double age = current - date;
  // At 01:30 an e-mail of 22:00 the evening before is 12600 seconds old and still shows its time;
  // from 03:00 the hour test fails and it gets the abbreviated date. The age >= 0 test keeps
  // future dates out.
  if (hour < kSmallHoursEnd && age >= 0 && age < kSecondsPerDay) return timeString(date);
  return abbreviatedDateString(date);
}

std::optional<std::string> KestrunUtilsDate::dayOfTheWeek(int32_t index) {
  if (index < 0 || index > 6) return std::nullopt;
  int32_t count = 0;
  // The table is indexed from 1 (Sunday).
  const icu::UnicodeString* names = kestrunUtilsDateFormatter().symbols().getWeekdays(
      count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
  if (index + 1 >= count) return std::nullopt;
  return utf8(names[index + 1]);
}

std::string KestrunUtilsDate::amSymbol() {
  int32_t count = 0;
  const icu::UnicodeString* symbols = kestrunUtilsDateFormatter().symbols().getAmPmStrings(count);
  return count > 0 ? utf8(symbols[0]) : "";
}

std::string KestrunUtilsDate::pmSymbol() {
  int32_t count = 0;
  const icu::UnicodeString* symbols = kestrunUtilsDateFormatter().symbols().getAmPmStrings(count);
  return count > 1 ? utf8(symbols[1]) : "";
}

// Formats the present time and searches it for the locale's own symbols, so the answer follows the
// pattern really used. An empty symbol is skipped, because find would match it at position 0 and
// count it as shown.
bool KestrunUtilsDate::userPrefers24HourClock() {
  const std::string time = timeString(now());
  const std::string am = amSymbol();
  const std::string pm = pmSymbol();
  return (am.empty() || time.find(am) == std::string::npos) && (pm.empty() || time.find(pm) == std::string::npos);
}

DateComponents KestrunUtilsDate::componentsOfDate(double date) {
  icu::Calendar& calendar = PellavineCalendar::sharedPellavineGregorianCalendar();
  UErrorCode status = U_ZERO_ERROR;
  calendar.setTime(date * kMillisecondsPerSecond, status);
  DateComponents components;
  components.year = calendar.get(UCAL_EXTENDED_YEAR, status);
  // UCAL_MONTH counts from 0 for January; the + 1 gives the 1 to 12 of DateComponents.
  components.month = calendar.get(UCAL_MONTH, status) + 1;
  components.day = calendar.get(UCAL_DATE, status);
  check(status, "calendar day");
  return components;
}

int32_t KestrunUtilsDate::dayOfWeekOfDate(double date) {
  icu::Calendar& calendar = PellavineCalendar::sharedPellavineGregorianCalendar();
  UErrorCode status = U_ZERO_ERROR;
  calendar.setTime(date * kMillisecondsPerSecond, status);
  // ICU numbers Sunday as 1, so the subtraction gives 0 for Sunday and 6 for Saturday, the index
  // dayOfTheWeek takes.
  const int32_t day = calendar.get(UCAL_DAY_OF_WEEK, status) - UCAL_SUNDAY;
  check(status, "calendar weekday");
  return day;
}

icu::Calendar& PellavineCalendar::sharedPellavineGregorianCalendar() {
  std::unique_ptr<icu::Calendar>& calendar = sharedCalendar();
  if (!calendar) calendar = newPellavineGregorianCalendar();
  return *calendar;
}

std::unique_ptr<icu::Calendar> PellavineCalendar::newPellavineGregorianCalendar() {
  UErrorCode status = U_ZERO_ERROR;
  // The calendar adopts the new zone object that detectHostTimeZone returns and deletes it later.
  auto calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::detectHostTimeZone(), status);
  check(status, "Gregorian calendar");
  return calendar;
}

void PellavineCalendar::updateForTimeZoneChange() {
  kui::MainQueue::post([] {
    // Replaced before the notification is posted, so observers already read the new zone. The old
    // calendar is destroyed here, so a reference from sharedPellavineGregorianCalendar must not be
    // kept across turns of the main queue.
    sharedCalendar() = newPellavineGregorianCalendar();
    kui::NotificationCenter::defaultCenter().post(KestrunUtilsDate::kTimeZoneDidChangeNotification);
  });
}

}  // namespace kestrun
