/*
 * Edits a moment, kept as milliseconds since 1970, through calendar and clock fields in a time
 * zone, and shows it as a line of text or a month grid. fields() splits the value and setFields()
 * puts edited fields back together. Keys and clicks alter a copy of the fields and hand it to
 * change(), which sends the action only if the stored value differs. segments() lists the editable
 * parts in order and focus_ is an index into that list, so code that changes the list must keep
 * focus_ in range.
 */
#include "ui/kit/date_picker.h"

#include <algorithm>
#include <cmath>

#include "ui/kit/draw_context.h"
#include "ui/kit/text_measurer.h"
#include "ui/kit/window.h"

namespace kui {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Rounds down where C++ division rounds towards zero: -1 / 1000 gives -1, not 0. Moments before
// 1970 need this to fall in the second and day they belong to.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
int64_t daysFromCivil(int64_t year, int month, int day) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before. 1970-01-01 becomes year 369 of era 4, day 306, and the result is 0.
  year -= month <= 2 ? 1 : 0;
  int64_t era = floorDiv(year, 400);
  int64_t yearOfEra = year - era * 400;
  int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(int64_t days, int& year, int& month, int& day) {
  days += 719468;
  int64_t era = floorDiv(days, 146097);
  int64_t dayOfEra = days - era * 146097;
  // Takes out the leap days so that 365 divides evenly. The last term matters only on the final
  // day of a 400-year era, which would otherwise count as year 400.
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months from March: 0 is March, 10 is January and 11 February, whose year is put back below.
  int64_t mp = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[(month - 1) % 12];
}

int wrap(int value, int low, int high) {
  int span = high - low + 1;
  // Adding the span keeps the remainder from being negative: in 1..12, 13 gives 1 and 0 gives 12.
  return low + ((value - low) % span + span) % span;
}

std::string twoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// The first day's column (0 Sunday) of a month's grid.
int firstWeekday(int year, int month) {
  return static_cast<int>((daysFromCivil(year, month, 1) % 7 + 7 + 4) % 7);  // 1970-01-01 was a Thursday
}

}  // namespace

DatePicker::DatePicker() : DatePicker(Rect()) {}

DatePicker::DatePicker(const Rect& frame) : Control(frame) {}

// Every change of the value passes through here, so the limits always apply; if they cross, the
// maximum wins. No action is sent: that is left to change().
void DatePicker::setDateValue(int64_t millis) {
  if (min_) millis = std::max(millis, *min_);
  if (max_) millis = std::min(millis, *max_);
  value_ = millis;
  setNeedsDisplay();
}

void DatePicker::setMinDate(std::optional<int64_t> millis) {
  // Setting the value again pulls it within the new limit. Loosening a limit later does not bring
  // the earlier value back.
  min_ = millis;
  setDateValue(value_);
}

void DatePicker::setMaxDate(std::optional<int64_t> millis) {
  max_ = millis;
  setDateValue(value_);
}

void DatePicker::setDatePickerElements(uint32_t elements) {
  elements_ = elements;
  // The old index could point at another part, or past the end, of the new list.
  focus_ = 0;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void DatePicker::setDatePickerStyle(DatePickerStyle style) {
  style_ = style;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void DatePicker::setUses24HourClock(bool uses) {
  clock24_ = uses;
  // Switching to 24 hours drops the AM/PM part: with hour and minute shown, focus 2 becomes 1.
  focus_ = std::min(focus_, segments().size() - 1);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void DatePicker::setTimeZone(const TimeZone& zone) {
  zone_ = zone;
  setNeedsDisplay();
}

void DatePicker::setCellSize(double size) {
  // Written as a negation so that NaN is refused too.
  if (!(size > 0) || size == cellSize_) return;
  cellSize_ = size;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

DatePicker::Fields DatePicker::fields() const {
  // Rounding down throughout keeps the seconds of the day in 0..86399: at offset zero, -1 ms is
  // 23:59:59 on 1969-12-31.
  int64_t instant = floorDiv(value_, 1000);
  int64_t local = instant + zone_.offsetAt(instant);
  int64_t days = floorDiv(local, kSecondsPerDay);
  int64_t seconds = local - days * kSecondsPerDay;
  Fields f;
  civilFromDays(days, f.year, f.month, f.day);
  f.hour = static_cast<int>(seconds / 3600);
  f.minute = static_cast<int>(seconds / 60 % 60);
  f.second = static_cast<int>(seconds % 60);
  return f;
}

void DatePicker::setFields(const Fields& f) {
  // A month or year edit can leave a day that does not exist: 31 January stepped to February
  // becomes the 28th or 29th.
  int day = std::clamp(f.day, 1, daysInMonth(f.year, f.month));
  int64_t local =
      daysFromCivil(f.year, f.month, day) * kSecondsPerDay + f.hour * 3600 + f.minute * 60 + f.second;
  // In the hour that the zone repeats, an edit stays in the occurrence the value is in.
  int64_t instant = zone_.instantOfWallTime(local, zone_.offsetAt(floorDiv(value_, 1000)));
  // The fraction of a second stays as it was.
  setDateValue(instant * 1000 + (value_ - floorDiv(value_, 1000) * 1000));
}

void DatePicker::change(const Fields& f) {
  int64_t before = value_;
  setFields(f);
  // Compared after the limits were applied, so an edit that a limit cancels sends nothing.
  if (value_ != before) sendAction();
}

std::vector<DatePicker::Segment> DatePicker::segments() const {
  std::vector<Segment> all;
  // A group shows only when all bits of its mask are set. The order of the pushes is also the
  // order that text() and the arrow keys follow.
  if ((elements_ & kYearMonthDatePickerElements) == kYearMonthDatePickerElements) {
    all.push_back(Segment::kMonth);
    if ((elements_ & kYearMonthDayDatePickerElements) == kYearMonthDayDatePickerElements)
      all.push_back(Segment::kDay);
    all.push_back(Segment::kYear);
  }
  if ((elements_ & kHourMinuteDatePickerElements) == kHourMinuteDatePickerElements) {
    all.push_back(Segment::kHour);
    all.push_back(Segment::kMinute);
    if ((elements_ & kHourMinuteSecondDatePickerElements) == kHourMinuteSecondDatePickerElements) {
      all.push_back(Segment::kSecond);
    }
    if (!clock24_) all.push_back(Segment::kAmPm);
  }
  return all;
}

void DatePicker::setFocusedSegment(size_t index) {
  size_t count = segments().size();
  focus_ = count == 0 ? 0 : std::min(index, count - 1);
  // Digits typed for one part must not join those of the next.
  typed_.clear();
}

std::string DatePicker::text() const {
  Fields f = fields();
  std::string date;
  std::string time;
  for (Segment s : segments()) {
    switch (s) {
      case Segment::kMonth:
        // The month and the hour start their strings and the later parts append, which relies on
        // the order of segments().
        date = std::to_string(f.month);
        break;
      case Segment::kDay:
        date += "/" + std::to_string(f.day);
        break;
      case Segment::kYear:
        date += "/" + std::to_string(f.year);
        break;
      case Segment::kHour:
        time = clock24_ ? twoDigits(f.hour) : std::to_string(f.hour % 12 == 0 ? 12 : f.hour % 12);
        break;
      case Segment::kMinute:
        time += ":" + twoDigits(f.minute);
        break;
      case Segment::kSecond:
        time += ":" + twoDigits(f.second);
        break;
      case Segment::kAmPm:
        time += f.hour < 12 ? " AM" : " PM";
        break;
    }
  }
  return date.empty() ? time : time.empty() ? date : date + " " + time;
}

// Moves the focused part alone, with no carry: December stepped up gives January of the same year.
// The year does not wrap but stops at 1.
void DatePicker::step(int delta) {
  std::vector<Segment> all = segments();
  // Also guards the indexing by focus_ below.
  if (all.empty()) return;
  Fields f = fields();
  switch (all[focus_]) {
    case Segment::kMonth:
      f.month = wrap(f.month + delta, 1, 12);
      break;
    case Segment::kDay:
      f.day = wrap(f.day + delta, 1, daysInMonth(f.year, f.month));
      break;
    case Segment::kYear:
      f.year = std::max(1, f.year + delta);
      break;
    case Segment::kHour:
      // The 12-hour clock wraps within its half of the day: 11 PM (23) stepped up gives 12, which
      // is noon.
      f.hour =
          clock24_ ? wrap(f.hour + delta, 0, 23) : wrap(f.hour % 12 + delta, 0, 11) + (f.hour >= 12 ? 12 : 0);
      break;
    case Segment::kMinute:
      f.minute = wrap(f.minute + delta, 0, 59);
      break;
    case Segment::kSecond:
      f.second = wrap(f.second + delta, 0, 59);
      break;
    case Segment::kAmPm:
      f.hour = (f.hour + 12) % 24;
      break;
  }
  change(f);
}

// Each digit takes effect at once if the number so far is valid, so typing 1 then 2 in the month
// sets January, then December. Typing 1 then 5 sets January, then May, as 15 is no month and the 5
// starts anew.
void DatePicker::type(int digit, double timestamp) {
  std::vector<Segment> all = segments();
  if (all.empty() || all[focus_] == Segment::kAmPm) return;
  Segment segment = all[focus_];
  Fields f = fields();
  size_t longest = segment == Segment::kYear ? 4 : 2;
  auto valid = [&](int value) {
    switch (segment) {
      case Segment::kMonth:
        return value >= 1 && value <= 12;
      case Segment::kDay:
        return value >= 1 && value <= daysInMonth(f.year, f.month);
      case Segment::kYear:
        return value >= 1;
      case Segment::kHour:
        return clock24_ ? value <= 23 : value >= 1 && value <= 12;
      default:
        return value <= 59;
    }
  };
  // After a long enough pause a digit begins a new number.
  if (timestamp - lastDigit_ > kTypingPause) typed_.clear();
  lastDigit_ = timestamp;
  std::string joined = typed_ + std::to_string(digit);
  // A digit that cannot join starts the value anew.
  if (joined.size() > longest || (!valid(std::stoi(joined)) && joined.size() == longest))
    joined = std::to_string(digit);
  typed_ = joined;
  int value = std::stoi(joined);
  if (!valid(value)) return;  // "0" of a month, day or 12-hour hour waits for its second digit
  switch (segment) {
    case Segment::kMonth:
      f.month = value;
      break;
    case Segment::kDay:
      f.day = value;
      break;
    case Segment::kYear:
      f.year = value;
      break;
    case Segment::kHour:
      // The half of the day is kept: 3 typed in the afternoon gives 15, and 12 gives 12, or 0 in
      // the morning.
      f.hour = clock24_ ? value : value % 12 + (f.hour >= 12 ? 12 : 0);
      break;
    case Segment::kMinute:
      f.minute = value;
      break;
    default:
      f.second = value;
      break;
  }
  change(f);
}

bool DatePicker::keyDown(const Event& event) {
  if (!isEnabled()) return Control::keyDown(event);
  char32_t key = event.firstCharacterIgnoringModifiers();
  size_t count = segments().size();
  if (key == kUpArrowCharacter || key == kDownArrowCharacter) {
    typed_.clear();
    step(key == kUpArrowCharacter ? 1 : -1);
    return true;
  }
  if (key == kLeftArrowCharacter || key == kRightArrowCharacter) {
    // The index is unsigned, so the left arrow must stop at 0 itself; setFocusedSegment() caps the
    // right arrow.
    setFocusedSegment(key == kLeftArrowCharacter ? (focus_ == 0 ? 0 : focus_ - 1) : focus_ + 1);
    return true;
  }
  if (event.keyCode == keycode::kTab || key == '\t') {
    // Tab walks through the parts first and leaves for the next key view only from the last one.
    // Adding to focus_ rather than subtracting from count also works with no parts.
    if (focus_ + 1 < count) {
      setFocusedSegment(focus_ + 1);
    } else if (window() != nullptr) {
      window()->selectNextKeyView(this);
    }
    return true;
  }
  if (key >= '0' && key <= '9') {
    type(static_cast<int>(key - '0'), event.timestamp);
    return true;
  }
  if (!clock24_ && (key == 'a' || key == 'A' || key == 'p' || key == 'P')) {
    Fields f = fields();
    bool pm = key == 'p' || key == 'P';
    // Pressing the letter of the current half changes nothing but still counts as handled.
    if ((f.hour >= 12) != pm) {
      f.hour = (f.hour + 12) % 24;
      change(f);
    }
    return true;
  }
  return Control::keyDown(event);
}

std::optional<int> DatePicker::dayAtPoint(Point point) const {
  // The top row holds the month's name. Negative x is refused first, since the cast would round
  // -0.5 to column 0.
  if (point.x < 0 || point.y < cellSize_ || point.x >= 7 * cellSize_) return std::nullopt;
  Fields f = fields();
  int column = static_cast<int>(point.x / cellSize_);
  int row = static_cast<int>((point.y - cellSize_) / cellSize_);
  // In a month that starts on Thursday (column 4), the first row's column 4 gives day 1; the blank
  // cells before it give 0 or less.
  int day = row * 7 + column - firstWeekday(f.year, f.month) + 1;
  if (day < 1 || day > daysInMonth(f.year, f.month)) return std::nullopt;
  return day;
}

void DatePicker::mouseDown(const Event& event) {
  if (!isEnabled() || style_ != DatePickerStyle::kClockAndCalendar) return;
  // The null view stands for window coordinates. Blank cells and the heading give no day, so a
  // click there does nothing.
  std::optional<int> day = dayAtPoint(convertPointFromView(event.locationInWindow, nullptr));
  if (!day) return;
  Fields f = fields();
  f.day = *day;
  change(f);
}

Size DatePicker::intrinsicContentSize() const {
  // One heading row and six weeks: a 31-day month starting in the last column ends at index 36, in
  // the sixth row.
  if (style_ == DatePickerStyle::kClockAndCalendar) return {7 * cellSize_, 7 * cellSize_};
  TextAttributes attributes;
  attributes.font = font();
  double width = TextMeasurer::current()->lineWidth(AttributedText(text(), attributes));
  // The added 8 and 6 are the margins of 4 and 3 on each side that drawRect() leaves around the
  // text.
  return {std::ceil(width) + 8, std::ceil(TextMeasurer::current()->metrics(font()).lineHeight) + 6};
}

void DatePicker::drawRect(DrawContext& context, const Rect&) {
  TextAttributes attributes;
  attributes.font = font();
  if (style_ != DatePickerStyle::kClockAndCalendar) {
    context.drawText(AttributedText(text(), attributes), bounds().insetBy(4, 3));
    return;
  }
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  Fields f = fields();
  context.drawText(
      AttributedText(std::string(kMonths[f.month - 1]) + " " + std::to_string(f.year), attributes),
      Rect(0, 0, 7 * cellSize_, cellSize_));
  int first = firstWeekday(f.year, f.month);
  for (int day = 1; day <= daysInMonth(f.year, f.month); ++day) {
    // Cells count from the first row's Sunday: with the 1st in column 4, day 4 has index 7 and
    // opens the second week.
    int index = first + day - 1;
    Rect cell((index % 7) * cellSize_, cellSize_ * (1 + index / 7), cellSize_, cellSize_);
    // The mark is filled before the number is drawn, so that the number stays visible on top.
    if (day == f.day) {
      context.setFillColor(Color::rgb255(0, 99, 225));
      context.fillPath(Path::oval(cell.insetBy(2, 2)));
    }
    // A sixth of the cell: 4 points at the default size, less in a smaller calendar, where two
    // digits would not fit within 4.
    const double inset = cellSize_ / 6;
    context.drawText(AttributedText(std::to_string(day), attributes), cell.insetBy(inset, inset));
  }
}

}  // namespace kui
