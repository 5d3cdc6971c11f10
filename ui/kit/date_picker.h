// A date picker: a date, a time of day, or both, edited with the keyboard in segments (the text
// styles) or picked on a month's calendar (the graphical style).
//
// The value is milliseconds since 1970; what shows is its wall-clock time in timeZone() (the
// process's local zone unless set), at the offset the zone's rules give for that instant, so that
// dates either side of a daylight-saving change each show their own hour. Fields set (typed,
// stepped, picked) are wall-clock times read as time_zone.h says, an edit in the hour the zone
// repeats staying in the occurrence the value is in. Segments, in order: month, day and year when
// the elements hold the date; hour, minute (second) and, on a 12-hour clock, AM/PM when they hold
// the time. The text reads "1/31/2024" for the date and "9:05 AM" or "09:05" for the time, a space
// between them.
//
// Keys, on the focused segment: up and down step it by one, wrapping within its range (the year
// does not wrap; AM/PM flips); left and right move the focus, holding at the ends; Tab moves it to
// the next segment and from the last one along the key view loop; "a" and "p" set AM or PM. Digits
// type the segment's value: a digit typed within kTypingPause of the one before joins it (up to
// two digits, four for the year) while the value stays valid, and otherwise starts it anew; an
// hour of 0 is kept on a 24-hour clock only. Every change is held within the minimum and maximum
// dates and sends the action.
//
// Graphical style: the month of the value in a grid of 7 columns of cellSize() points (kCellSize
// unless set) under a title row of the same height; a click on a day picks it, keeping the time of
// day. The picker wants 7 cells each way.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/control.h"
#include "ui/kit/time_zone.h"

namespace kui {

enum DatePickerElements : uint32_t {
  kHourMinuteDatePickerElements = 0x000c,
  kHourMinuteSecondDatePickerElements = 0x000e,
  kYearMonthDatePickerElements = 0x00c0,
  kYearMonthDayDatePickerElements = 0x00e0,
};

enum class DatePickerStyle : int { kTextFieldAndStepper = 0, kClockAndCalendar = 1, kTextField = 2 };

class DatePicker : public Control {
 public:
  static constexpr double kTypingPause = 1.0;
  static constexpr double kCellSize = 24;

  enum class Segment { kMonth, kDay, kYear, kHour, kMinute, kSecond, kAmPm };

  // A local date and time.
  struct Fields {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const Fields&) const = default;
  };

  DatePicker();
  explicit DatePicker(const Rect& frame);

  int64_t dateValue() const { return value_; }
  void setDateValue(int64_t millis);
  const std::optional<int64_t>& minDate() const { return min_; }
  void setMinDate(std::optional<int64_t> millis);
  const std::optional<int64_t>& maxDate() const { return max_; }
  void setMaxDate(std::optional<int64_t> millis);
  uint32_t datePickerElements() const { return elements_; }
  void setDatePickerElements(uint32_t elements);
  DatePickerStyle datePickerStyle() const { return style_; }
  void setDatePickerStyle(DatePickerStyle style);
  bool uses24HourClock() const { return clock24_; }
  void setUses24HourClock(bool uses);
  const TimeZone& timeZone() const { return zone_; }
  void setTimeZone(const TimeZone& zone);
  // The side of a calendar cell, in points; above 0.
  double cellSize() const { return cellSize_; }
  void setCellSize(double size);

  Fields fields() const;
  void setFields(const Fields& fields);
  std::string text() const;
  std::vector<Segment> segments() const;
  size_t focusedSegment() const { return focus_; }
  void setFocusedSegment(size_t index);

  // The day of the displayed month under a point of the calendar; none outside the days.
  std::optional<int> dayAtPoint(Point point) const;

  bool acceptsFirstResponder() const override { return isEnabled(); }
  bool keyDown(const Event& event) override;
  void mouseDown(const Event& event) override;
  Size intrinsicContentSize() const override;
  void drawRect(DrawContext& context, const Rect& dirtyRect) override;

 private:
  // Sets the value from local fields, held within the limits, and sends the action when it changed.
  void change(const Fields& fields);
  void step(int delta);
  void type(int digit, double timestamp);

  int64_t value_ = 0;
  std::optional<int64_t> min_;
  std::optional<int64_t> max_;
  uint32_t elements_ = kYearMonthDayDatePickerElements | kHourMinuteDatePickerElements;
  DatePickerStyle style_ = DatePickerStyle::kTextFieldAndStepper;
  bool clock24_ = false;
  TimeZone zone_ = TimeZone::local();
  double cellSize_ = kCellSize;
  size_t focus_ = 0;
  std::string typed_;
  double lastDigit_ = -1e9;
};

}  // namespace kui
