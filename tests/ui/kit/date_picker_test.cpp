// Date pickers: the text on 12- and 24-hour clocks, stepping and typing segments, the minimum
// date, and picking a day on the calendar.
#include "ui/kit/date_picker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/pinned_zone.h"
#include "ui/kit/window.h"

namespace {

using kui::DatePicker;
using kui::Event;
using kui::EventType;

// 2024-01-31 09:05:00 UTC.
constexpr int64_t kMorning = 1706691900000;

class DatePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    picker = std::make_shared<DatePicker>(kui::Rect(0, 0, 200, 24));
    picker->setTimeZone(kui::TimeZone::fixed(0));
    picker->setDateValue(kMorning);
    picker->setTarget(&target);
    picker->setAction("changed");
  }
  void press(char32_t key, double at = 0) {
    Event event = key >= 0xF700 ? Event::arrowKey(EventType::kKeyDown, key)
                                : Event::key(EventType::kKeyDown, 0, std::string(1, static_cast<char>(key)));
    event.timestamp = at;
    picker->keyDown(event);
  }

  struct Target : kui::Responder {
    Target() {
      handleAction("changed", [this](kui::Responder*) { ++changes; });
    }
    int changes = 0;
  } target;
  std::shared_ptr<DatePicker> picker;
};

TEST_F(DatePickerTest, ShowsTheTimeOnEitherClock) {
  EXPECT_EQ(picker->text(), "1/31/2024 9:05 AM");
  picker->setUses24HourClock(true);
  EXPECT_EQ(picker->text(), "1/31/2024 09:05");
  picker->setTimeZone(kui::TimeZone::fixed(16 * 3600));  // already the next day there
  EXPECT_EQ(picker->text(), "2/1/2024 01:05");
  picker->setDatePickerElements(kui::kHourMinuteDatePickerElements);
  picker->setUses24HourClock(false);
  EXPECT_EQ(picker->text(), "1:05 AM");
}

TEST_F(DatePickerTest, StepsAndTypesTheFocusedSegment) {
  picker->setDatePickerElements(kui::kHourMinuteDatePickerElements);  // hour, minute, AM/PM
  press(kui::kDownArrowCharacter);                                    // 9 -> 8, still AM
  EXPECT_EQ(picker->text(), "8:05 AM");
  picker->setFocusedSegment(0);
  for (int i = 0; i < 8; ++i) press(kui::kDownArrowCharacter);  // wraps within the half day
  EXPECT_EQ(picker->text(), "12:05 AM");
  press('1', 10.0);
  press('1', 10.5);  // joins: 11
  EXPECT_EQ(picker->text(), "11:05 AM");
  press('3', 10.9);  // 113 is too long, 3 starts anew
  EXPECT_EQ(picker->text(), "3:05 AM");
  press(kui::kRightArrowCharacter);
  press('4', 20.0);
  press('5', 22.0);  // after the pause: a new value
  EXPECT_EQ(picker->text(), "3:05 AM");
  press('p');
  EXPECT_EQ(picker->text(), "3:05 PM");
  press(kui::kRightArrowCharacter);
  press(kui::kRightArrowCharacter);  // holds at the last segment
  press(kui::kUpArrowCharacter);     // AM/PM flips
  EXPECT_EQ(picker->text(), "3:05 AM");
  EXPECT_EQ(target.changes, 16);
}

TEST_F(DatePickerTest, HoldsTheMinimumDateAndPicksDaysOnTheCalendar) {
  picker->setMinDate(kMorning);
  picker->setFocusedSegment(1);  // the day
  press(kui::kDownArrowCharacter);
  EXPECT_EQ(picker->dateValue(), kMorning);  // the 30th is before the minimum
  EXPECT_EQ(target.changes, 0);
  picker->setDatePickerStyle(kui::DatePickerStyle::kClockAndCalendar);
  picker->setFrame(kui::Rect(0, 0, 168, 168));
  // January 2024 begins on a Monday: the 1st is in column 1 of the first row of days.
  EXPECT_EQ(picker->dayAtPoint({24 + 5, 24 + 5}), 1);
  EXPECT_EQ(picker->dayAtPoint({5, 24 + 5}), std::nullopt);
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 200, 200), kui::kWindowStyleTitled);
  window->contentView()->addSubview(picker);
  // Friday of the fourth row of days, the 26th: before the minimum, held.
  window->sendEvent(Event::mouse(EventType::kLeftMouseDown, {5 * 24 + 5, 24 + 3 * 24 + 5}));
  EXPECT_EQ(picker->dateValue(), kMorning);
  picker->setMinDate(std::nullopt);
  window->sendEvent(Event::mouse(EventType::kLeftMouseDown, {5 * 24 + 5, 24 + 2 * 24 + 5}));  // the 19th
  EXPECT_EQ(picker->fields(), (DatePicker::Fields{2024, 1, 19, 9, 5, 0}));
}

TEST_F(DatePickerTest, ASmallerCalendarScalesItsCellsAndItsSize) {
  picker->setDatePickerStyle(kui::DatePickerStyle::kClockAndCalendar);
  EXPECT_EQ(picker->intrinsicContentSize(), kui::Size(7 * DatePicker::kCellSize, 7 * DatePicker::kCellSize));
  picker->setCellSize(20);
  picker->setCellSize(0);  // ignored
  EXPECT_EQ(picker->cellSize(), 20);
  EXPECT_EQ(picker->intrinsicContentSize(), kui::Size(140, 140));
  picker->setFrame(kui::Rect(0, 0, 140, 140));
  // January 2024: the 1st in column 1 of the first row of days, the 31st in column 3 of the fifth.
  EXPECT_EQ(picker->dayAtPoint({20 + 1, 20 + 1}), 1);
  EXPECT_EQ(picker->dayAtPoint({3 * 20 + 19, 5 * 20 + 19}), 31);
  EXPECT_EQ(picker->dayAtPoint({19, 20 + 1}), std::nullopt);
  EXPECT_EQ(picker->dayAtPoint({7 * 20, 20 + 1}), std::nullopt);
}

// Berlin is an hour east of UTC in winter and two in summer, from 01:00 UTC on the last Sunday of
// March to 01:00 UTC on the last Sunday of October. Each date shows at its own offset, whenever the
// picker was made, and an edit keeps the wall-clock time it names.
TEST(DatePickerZoneTest, FollowsTheLocalZonesRulesForEachDate) {
  kestrun_test::PinnedZone berlin("Europe/Berlin");
  auto picker = std::make_shared<DatePicker>(kui::Rect(0, 0, 200, 24));
  picker->setUses24HourClock(true);
  struct Shown {
    int64_t millis;
    const char* text;
  };
  for (const Shown& shown : {Shown{1711800000000, "3/30/2024 13:00"},    // Saturday, winter time
                             Shown{1711886400000, "3/31/2024 14:00"},    // Sunday, summer time
                             Shown{1729944000000, "10/26/2024 14:00"},   // Saturday, summer time
                             Shown{1730030400000, "10/27/2024 13:00"},   // Sunday, winter time
                             Shown{1729989000000, "10/27/2024 02:30"},   // the repeated hour, first
                             Shown{1729992600000, "10/27/2024 02:30"}})  // and again
  {
    picker->setDateValue(shown.millis);
    EXPECT_EQ(picker->text(), shown.text) << shown.millis;
  }

  struct Edit {
    int64_t from;
    size_t segment;
    char32_t key;
    int64_t to;
    const char* text;
  };
  for (const Edit& edit : {
           // January 09:05 typed into July stays 09:05, now two hours east.
           Edit{1706688300000, 0, U'7', 1722409500000, "7/31/2024 09:05"},
           // 01:30 stepped up an hour in spring: 02:30 does not occur, it is 03:30.
           Edit{1711845000000, 3, kui::kUpArrowCharacter, 1711848600000, "3/31/2024 03:30"},
           // A minute later in the second 02:30 of autumn stays in the second one.
           Edit{1729992600000, 4, kui::kUpArrowCharacter, 1729992660000, "10/27/2024 02:31"},
       }) {
    picker->setDateValue(edit.from);
    picker->setFocusedSegment(edit.segment);
    Event event = edit.key >= 0xF700
                      ? Event::arrowKey(EventType::kKeyDown, edit.key)
                      : Event::key(EventType::kKeyDown, 0, std::string(1, static_cast<char>(edit.key)));
    picker->keyDown(event);
    EXPECT_EQ(picker->dateValue(), edit.to) << edit.text;
    EXPECT_EQ(picker->text(), edit.text);
  }
}

}  // namespace
