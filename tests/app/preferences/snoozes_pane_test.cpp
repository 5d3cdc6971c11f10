// The Snoozes pane over the real bridge and core with the local sync server: what it shows, what
// a commit writes and logs (only the changed values, in the rows' order), a change from the user's
// other device replacing edits not yet written, and stored values its pop-ups have no entry for.
#include "app/preferences/snoozes_preferences.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pane_fixture.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::SnoozesPreferencesViewController;
using kestrun::SnoozesView;
using kestrun::TimeOfDay;

// Types a time into a picker: the hour, the minute, then AM or PM.
void type(kestrun::KTPreferencesDatePickerView& picker, const char* hour, const char* minute, bool am) {
  for (auto [field, digits] :
       {std::pair{picker.hourPicker(), hour}, std::pair{picker.minutePicker(), minute}}) {
    field->mouseDown(kui::Event());
    field->insertText(digits);
    field->resignFirstResponder();
  }
  picker.isAMButton()->setSelectedSegment(am ? 0 : 1);
  picker.isAMButton()->sendAction();
}

class SnoozesPaneTest : public PaneTest {
 protected:
  void TearDown() override {
    if (pane_) pane_->tearDown();
  }

  SnoozesView& open() {
    pane_ = kestrun::PreferencePaneViewController::make<SnoozesPreferencesViewController>();
    return *pane_->snoozesView();
  }
  // Commits as leaving the pane does and waits for what it sent.
  void leave() {
    pane_->commitChanges();
    pane_->tearDown();
    ASSERT_NO_FATAL_FAILURE(settleUpdates());
  }
  static std::string shown(const kestrun::KTPreferencesDatePickerView& picker) {
    return picker.hourPicker()->cell().stringValue() + ":" + picker.minutePicker()->cell().stringValue() +
           (picker.isAMButton()->selectedSegment() == 0 ? " AM" : " PM");
  }

  std::shared_ptr<SnoozesPreferencesViewController> pane_;
};

TEST_F(SnoozesPaneTest, TheDefaultsShowAndLeavingUntouchedSendsAndLogsNothing) {
  SnoozesView& view = open();
  EXPECT_EQ(shown(*view.dayStartDatePicker()), "08:00 AM");
  EXPECT_EQ(shown(*view.weekendStartDatePicker()), "10:00 AM");
  EXPECT_EQ(shown(*view.dayEndDatePicker()), "06:00 PM");
  EXPECT_EQ(view.workWeekStartPopUp()->titleOfSelectedItem(), "Monday");
  EXPECT_EQ(view.weekendStartPopUp()->titleOfSelectedItem(), "Saturday");
  EXPECT_EQ(view.hoursForLaterPopUp()->titleOfSelectedItem(), "in 3 hours");
  EXPECT_EQ(view.monthsForSomedayPopUp()->titleOfSelectedItem(), "in 3 months");
  EXPECT_EQ(view.hoursForLaterPopUp()->itemAtIndex(0)->title(), "in 1 hour");
  EXPECT_EQ(view.monthsForSomedayPopUp()->numberOfItems(), 12u);

  // The rows: a header, then each label with its control 146 wide at the right.
  EXPECT_EQ(view.intrinsicContentSize(), (kui::Size{448, 384}));
  auto row = std::dynamic_pointer_cast<kestrun::KTPreferencesTableViewLabelCell>(
      view.tableView()->viewAtRow(kestrun::SnoozesView::kLaterTodayRow, true));
  ASSERT_TRUE(row);
  row->setFrame(kui::Rect(0, 0, 448, 48));
  row->layoutSubtreeIfNeeded();
  EXPECT_EQ(row->label()->stringValue(), "Later Today");
  EXPECT_EQ(row->control1(), view.hoursForLaterPopUp());
  EXPECT_EQ(view.hoursForLaterPopUp()->frame().width(), 146);
  EXPECT_EQ(view.hoursForLaterPopUp()->frame().maxX(), 448 - 16);

  leave();
  EXPECT_TRUE(preferenceUpdates().empty());
  EXPECT_TRUE(settingEvents().empty());
}

// What the store holds for a snooze setting's event, written as the event writes its value; the
// weekend's start is a time (a text) or a weekday (a number) under one name.
Json storedFor(const std::string& name, const Json& logged) {
  auto time = [](TimeOfDay t) { return Json(std::to_string(t.hour) + ":" + std::to_string(t.minute)); };
  if (name == "snooze_day_start") return time(kestrun::Api::getWeekdayStartTimeComponents());
  if (name == "snooze_weekend_start") {
    return logged.is_string() ? time(kestrun::Api::getWeekendStartTimeComponents())
                              : Json(kestrun::Api::getWeekendStartDay());
  }
  if (name == "snooze_workday_end") return time(kestrun::Api::getWorkdayEndTimeComponents());
  if (name == "snooze_later_today") return Json(kestrun::Api::getHoursForLaterTodaySnooze());
  if (name == "snooze_someday") return Json(kestrun::Api::getMonthsForSomedaySnooze());
  if (name == "snooze_week_start") return Json(kestrun::Api::getWorkWeekStartDay());
  return Json();
}

TEST_F(SnoozesPaneTest, ACommitWritesAndLogsOnlyWhatChanged) {
  // Each setting is stored before its event is logged: the event reads what the store holds.
  std::vector<std::pair<Json, Json>> storedWhenLogged;
  kestrun::PVEventLogger::setObserverForTesting([&](const std::string&, const Json::object& data) {
    const auto name = data.find("name");
    const auto value = data.find("value");
    if (name == data.end() || value == data.end()) return;
    const Json stored = storedFor(name->second.string_value(), value->second);
    if (!stored.is_null()) storedWhenLogged.emplace_back(value->second, stored);
  });
  struct Restore {
    ~Restore() { kestrun::PVEventLogger::setObserverForTesting(nullptr); }
  } restore;
  const struct {
    const char* name;
    void (*edit)(SnoozesView&);
    Json::object sent;
    std::vector<Json> logged;
  } cases[] = {
      {"months 6 alone",
       [](SnoozesView& v) { v.monthsForSomedayPopUp()->chooseItemAtIndex(5); },
       {{"months_for_someday", 6}},
       {setting("snooze_someday", 6)}},
      {"workday end 9:30 PM",
       [](SnoozesView& v) { type(*v.dayEndDatePicker(), "9", "30", false); },
       {{"workday_end_hour", 21}, {"workday_end_minute", 30}},
       {setting("snooze_workday_end", "21:30")}},
      {"day start 7:00 AM",
       [](SnoozesView& v) { type(*v.dayStartDatePicker(), "7", "0", true); },
       {{"weekday_start_hour", 7}, {"weekday_start_minute", 0}},
       {setting("snooze_day_start", "7:0")}},
      {"PM alone",
       [](SnoozesView& v) {
         v.weekendStartDatePicker()->isAMButton()->setSelectedSegment(1);
         v.weekendStartDatePicker()->isAMButton()->sendAction();
       },
       {{"weekend_start_hour", 22}, {"weekend_start_minute", 0}},
       {setting("snooze_weekend_start", "22:0")}},
      {"Sunday, the first and last hours",
       [](SnoozesView& v) {
         v.workWeekStartPopUp()->chooseItemAtIndex(0);
         v.hoursForLaterPopUp()->chooseItemAtIndex(0);
       },
       {{"work_week_start_day", 0}, {"hours_for_later_today", 1}},
       {setting("snooze_week_start", 0), setting("snooze_later_today", 1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t eventsBefore = settingEvents().size();
    updatesBefore_ = received("PREFERENCE_UPDATE").size();
    SnoozesView& view = open();
    c.edit(view);
    ASSERT_NO_FATAL_FAILURE(leave());
    EXPECT_EQ(sentPreferences(), c.sent);
    const std::vector<Json> events = settingEvents();
    EXPECT_EQ(std::vector<Json>(events.begin() + static_cast<ptrdiff_t>(eventsBefore), events.end()),
              c.logged);
  }
  EXPECT_EQ(kestrun::Api::getWorkdayEndTimeComponents(), (TimeOfDay{21, 30}));
  EXPECT_EQ(kestrun::Api::getHoursForLaterTodaySnooze(), 1);

  // The last hours entry, and several changes at once: in the rows' order, each logged once.
  SnoozesView& view = open();
  view.monthsForSomedayPopUp()->chooseItemAtIndex(0);
  view.hoursForLaterPopUp()->chooseItemAtIndex(23);
  view.weekendStartPopUp()->chooseItemAtIndex(1);  // the same weekday as the work week's start
  view.workWeekStartPopUp()->chooseItemAtIndex(1);
  type(*view.dayStartDatePicker(), "6", "15", true);
  const size_t eventsBefore = settingEvents().size();
  leave();
  const std::vector<Json> events = settingEvents();
  EXPECT_EQ(std::vector<Json>(events.begin() + static_cast<ptrdiff_t>(eventsBefore), events.end()),
            (std::vector<Json>{setting("snooze_day_start", "6:15"), setting("snooze_week_start", 1),
                               setting("snooze_weekend_start", 1), setting("snooze_later_today", 24),
                               setting("snooze_someday", 1)}));
  EXPECT_EQ(kestrun::Api::getWorkWeekStartDay(), 1);
  EXPECT_EQ(kestrun::Api::getWeekendStartDay(), 1);
  EXPECT_EQ(kestrun::Api::getHoursForLaterTodaySnooze(), 24);
  ASSERT_FALSE(storedWhenLogged.empty());
  for (const auto& [logged, stored] : storedWhenLogged) EXPECT_EQ(stored, logged) << "stored before it is logged";
}

TEST_F(SnoozesPaneTest, AChangeFromAnotherDeviceReplacesEditsNotYetWritten) {
  SnoozesView& view = open();
  view.monthsForSomedayPopUp()->chooseItemAtIndex(5);  // in 6 months, not written yet
  type(*view.dayEndDatePicker(), "5", "45", false);
  ASSERT_NO_FATAL_FAILURE(changeOnAnotherDevice(Json::object{{"months_for_someday", 9}}, [&] {
    return view.monthsForSomedayPopUp()->titleOfSelectedItem() == "in 9 months";
  }));
  EXPECT_EQ(shown(*view.dayEndDatePicker()), "06:00 PM");
  EXPECT_EQ(view.originalMonthsForSomeday(), 9);
  leave();
  EXPECT_TRUE(preferenceUpdates().empty());
  EXPECT_TRUE(settingEvents().empty());
  EXPECT_EQ(kestrun::Api::getMonthsForSomedaySnooze(), 9);
}

TEST_F(SnoozesPaneTest, StoredValuesWithoutAnEntryShowNoneAndAreKeptUntilPicked) {
  kestrun::Api::setWorkWeekStartDay(9);
  kestrun::Api::setHoursForLaterTodaySnooze(30);
  kestrun::Api::setMonthsForSomedaySnooze(0);
  // Hours past the day's last: the pickers show another time, which is not written back.
  kestrun::Api::setWorkdayEndTimeComponents(TimeOfDay{24, 0});
  kestrun::Api::setWeekdayStartTimeComponents(TimeOfDay{35, 10});
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  updatesBefore_ = received("PREFERENCE_UPDATE").size();

  SnoozesView& view = open();
  EXPECT_EQ(view.workWeekStartPopUp()->indexOfSelectedItem(), -1);
  EXPECT_EQ(view.hoursForLaterPopUp()->indexOfSelectedItem(), -1);
  EXPECT_EQ(view.monthsForSomedayPopUp()->indexOfSelectedItem(), -1);
  view.hoursForLaterPopUp()->chooseItemAtIndex(1);
  leave();
  EXPECT_EQ(sentPreferences(), (Json::object{{"hours_for_later_today", 2}}));
  EXPECT_EQ(settingEvents(), std::vector<Json>{setting("snooze_later_today", 2)});
  EXPECT_EQ(kestrun::Api::getWorkWeekStartDay(), 9);
  EXPECT_EQ(kestrun::Api::getMonthsForSomedaySnooze(), 0);
  EXPECT_EQ(kestrun::Api::getWorkdayEndTimeComponents(), (TimeOfDay{24, 0}));
  EXPECT_EQ(kestrun::Api::getWeekdayStartTimeComponents(), (TimeOfDay{35, 10}));
}

}  // namespace
}  // namespace kestrun_test
