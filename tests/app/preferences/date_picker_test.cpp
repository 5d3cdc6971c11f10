// The time picker: typing digits into its fields (what shows, what the picker holds, when it
// beeps), the 12-hour display of 24-hour times, the AM/PM control, clicks that end an edit, the
// keys that move between the parts, and a field's drawing.
#include "app/preferences/preferences_date_picker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "preferences_ui_fixture.h"

namespace kestrun_test {
namespace {

using kestrun::KTPreferencesDatePicker;
using kestrun::KTPreferencesDatePickerView;
using kestrun::TimeOfDay;

// Drives a date picker view inside a window and checks what its fields show against the 24-hour
// time it holds. Each test starts from a fresh fixture holding 15:15, then acts by clicks, key
// events or direct text insertion, and reads back the shown strings, the held time, the beep count
// or the first responder. Typing depends on elapsed time, so the tests move the loop's time
// themselves. The window's first responder decides which part receives keys.
constexpr int kHour = 0;
constexpr int kMinute = 1;

class DatePickerTest : public PreferencesUiTest {
 protected:
  // The picker has to sit in the window's content view before a test clicks it or moves the first
  // responder. Starting at 15:15 makes the shown hour, 03, differ from the held one, 15.
  DatePickerTest() {
    window_->setContentView(std::make_shared<kui::View>());
    picker_->setFrameOrigin({20, 30});
    window_->contentView()->addSubview(picker_);
    picker_->setRepresentedDate(TimeOfDay{15, 15});  // 03:15 PM
  }

  KTPreferencesDatePicker& field(int type) {
    return type == kHour ? *picker_->hourPicker() : *picker_->minutePicker();
  }
  void click(kui::View& view) { clickAt(*window_, inWindow(view, {5, 5})); }
  void advance(double seconds) { loop_->advance(kui::seconds(seconds)); }
  // Sends only the key-down, through the window, so it lands on whichever part is first responder;
  // insertText on a field skips that routing.
  void key(uint16_t code, std::string characters, uint64_t modifiers = 0) {
    window_->sendEvent(kui::Event::key(kui::EventType::kKeyDown, code, std::move(characters), modifiers));
  }

  std::shared_ptr<kui::Window> window_ = std::make_shared<kui::Window>(kui::Size{300, 100});
  std::shared_ptr<KTPreferencesDatePickerView> picker_ = std::make_shared<KTPreferencesDatePickerView>();
};

TEST_F(DatePickerTest, TypedDigitsBuildTheValue) {
  struct Key {
    double pauseBefore;
    const char* digit;
  };
  // `shown` is the field's 12-hour text, while `held` is the picker's 24-hour time. Typing keeps
  // the PM half: 1 then 2 shows 12 and holds 12:15, whereas 1 then 3 beeps once and stays at 01,
  // held as 13:15. In the minute field, 6 typed 2.1 seconds after 45 starts over as 06.
  const struct {
    const char* name;
    int type;
    std::vector<Key> keys;
    const char* shown;
    TimeOfDay held;
    size_t beeps;
  } cases[] = {
      {"minute 7", kMinute, {{0, "7"}}, "07", {15, 7}, 0},
      {"minute 0", kMinute, {{0, "0"}}, "00", {15, 0}, 0},
      {"hour 1 2 quickly", kHour, {{0, "1"}, {0.3, "2"}}, "12", {12, 15}, 0},
      {"hour 1 3 quickly", kHour, {{0, "1"}, {0.3, "3"}}, "01", {13, 15}, 1},
      {"minute 4 5 6 quickly", kMinute, {{0, "4"}, {0.3, "5"}, {0.3, "6"}}, "45", {15, 45}, 1},
      {"minute 4 5, pause, 6", kMinute, {{0, "4"}, {0.3, "5"}, {2.1, "6"}}, "06", {15, 6}, 0},
      {"hour 1, pause, 2", kHour, {{0, "1"}, {3, "2"}}, "12", {12, 15}, 0},
      {"hour 0 then 8 quickly", kHour, {{3, "0"}, {0.3, "8"}}, "03", {15, 15}, 1},
      {"letters are skipped", kMinute, {{0, "a"}, {0, "2"}, {0, "-"}}, "02", {15, 2}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    picker_->setRepresentedDate(TimeOfDay{15, 15});
    advance(5);  // well after any earlier digit
    click(field(c.type));
    EXPECT_TRUE(field(c.type).cell().isSelected());
    // The beep count runs on across the cases, so each one compares against its own starting
    // count.
    const size_t before = beeps();
    for (const Key& k : c.keys) {
      advance(k.pauseBefore);
      field(c.type).insertText(k.digit);
    }
    // Checked while the field is still being edited: the digits reach the held time without the
    // edit having to end.
    EXPECT_EQ(field(c.type).cell().stringValue(), c.shown);
    EXPECT_EQ(picker_->representedDate(), c.held);
    EXPECT_EQ(beeps() - before, c.beeps);
    // Ends the edit so that the next case sets its time with no field selected.
    window_->makeFirstResponder(nullptr);
    EXPECT_FALSE(field(c.type).cell().isSelected());
  }
}

TEST_F(DatePickerTest, ShowsTwelveHourTimesAndReadsBackTwentyFourHours) {
  const struct {
    TimeOfDay time;
    const char* hour;
    const char* minute;
    // Midnight and noon both show 12, so only this half tells them apart: 0:30 is 12:30 AM and
    // 12:05 is 12:05 PM. 23:00 shows 11, from 23 - 12.
    bool am;
  } cases[] = {{{0, 30}, "12", "30", true},
               {{12, 5}, "12", "05", false},
               {{23, 0}, "11", "00", false},
               {{8, 0}, "08", "00", true}};
  for (const auto& c : cases) {
    picker_->setRepresentedDate(c.time);
    EXPECT_EQ(picker_->hourPicker()->cell().stringValue(), c.hour) << c.time.hour;
    EXPECT_EQ(picker_->minutePicker()->cell().stringValue(), c.minute) << c.time.hour;
    EXPECT_EQ(picker_->isAMButton()->selectedSegment(), c.am ? 0 : 1) << c.time.hour;
    EXPECT_EQ(picker_->representedDate(), c.time);
  }
  picker_->setRepresentedDate(std::nullopt);  // ignored
  // 8:00 is left from the last row of the table, so reordering the rows changes this expectation.
  EXPECT_EQ(picker_->representedDate(), (TimeOfDay{8, 0}));
  EXPECT_EQ(picker_->intrinsicContentSize(), (kui::Size{146, 24}));
}

TEST_F(DatePickerTest, TheAmPmControlMovesTheHourByTwelve) {
  picker_->setRepresentedDate(TimeOfDay{0, 45});  // 12:45 AM
  const kestrun::KTDatePickerButton& button = *picker_->isAMButton();
  const kui::Rect pm = button.frameOfSegment(1);
  const kui::Rect am = button.frameOfSegment(0);
  clickAt(*window_, inWindow(button, {pm.midX(), pm.midY()}));
  EXPECT_EQ(picker_->representedDate(), (TimeOfDay{12, 45}));
  clickAt(*window_, inWindow(button, {am.midX(), am.midY()}));
  EXPECT_EQ(picker_->representedDate(), (TimeOfDay{0, 45}));
}

TEST_F(DatePickerTest, AClickAndAClickElsewhereChangeNothing) {
  click(field(kHour));
  // Selecting the minute field ends the hour's edit, and with no digit typed the hour must still
  // read 03.
  click(field(kMinute));
  EXPECT_FALSE(field(kHour).cell().isSelected());
  EXPECT_EQ(field(kHour).cell().stringValue(), "03");
  window_->makeFirstResponder(nullptr);  // as another pane takes the window
  EXPECT_EQ(picker_->representedDate(), (TimeOfDay{15, 15}));
  EXPECT_EQ(field(kMinute).cell().stringValue(), "15");
  EXPECT_FALSE(field(kMinute).cell().isSelected());
}

TEST_F(DatePickerTest, TabMovesAlongTheFieldsAndOtherKeysDoNothing) {
  click(field(kHour));
  key(kui::keycode::kTab, "\t");
  EXPECT_EQ(window_->firstResponder(), &field(kMinute));
  key(kui::keycode::kTab, "\t");
  EXPECT_EQ(window_->firstResponder(), picker_->isAMButton().get());
  // Focus has moved on to the AM/PM control, so the minute field is clicked again before stepping
  // backwards.
  click(field(kMinute));
  key(kui::keycode::kTab, "\x19", kui::kShiftKeyMask);
  EXPECT_EQ(window_->firstResponder(), &field(kHour));
  key(kui::keycode::kDelete, "\x7f");
  key(0, "x");
  EXPECT_EQ(window_->firstResponder(), &field(kHour));
  EXPECT_EQ(picker_->representedDate(), (TimeOfDay{15, 15}));
  key(0, "9");  // typed keys reach the field through the window
  // The afternoon half is kept, so 9 becomes 9 + 12 = 21. Both "x" and "9" are sent with key code
  // 0, so the characters alone tell them apart.
  EXPECT_EQ(picker_->representedDate(), (TimeOfDay{21, 15}));
}

TEST_F(DatePickerTest, AFieldDrawsItsBorderHighlightAndDigits) {
  const std::vector<std::string> idle = drawnBy(field(kMinute));
  ASSERT_EQ(idle.size(), 2u);
  EXPECT_NE(idle[0].find("roundedRect((0.5, 0.5, 31, 22) radii 4 4 4 4)"), std::string::npos) << idle[0];
  EXPECT_NE(idle[1].find("\"15\""), std::string::npos) << idle[1];
  click(field(kMinute));
  const std::vector<std::string> editing = drawnBy(field(kMinute));
  ASSERT_EQ(editing.size(), 3u);
  // The highlight is drawn between the border and the digits, 3 points inside the border on each
  // side: 0.5 + 3 = 3.5, 31 - 6 = 25 and 22 - 6 = 16.
  EXPECT_NE(editing[1].find("roundedRect((3.5, 3.5, 25, 16) radii 3 3 3 3)"), std::string::npos)
      << editing[1];
}

}  // namespace
}  // namespace kestrun_test
