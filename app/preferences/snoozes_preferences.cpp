/*
 * Copies seven snooze settings from the core into pickers and pop-ups and writes back the ones the
 * user changed. loadSnoozeData() fills the controls and the original values from the same read,
 * and commitChanges() compares the two. A commit leaves the originals as they are; they move on
 * when the controller's preference listener brings a refresh().
 */
#include "app/preferences/snoozes_preferences.h"

#include <map>

#include "app/analytics/event_logger.h"
#include "app/bridge/lib_kestrun.h"
#include "app/controls/ks_view.h"
#include "jsonette/json.h"
#include "ui/kit/main_queue.h"

namespace kestrun {
namespace {

// Titles start at 1 but positions at 0: "in 1 hour" is entry 0 and "in 24 hours" entry 23. Loading
// therefore subtracts one from the stored count and committing adds it back.
std::vector<std::string> counted(const char* unit, int count) {
  std::vector<std::string> titles;
  for (int i = 1; i <= count; ++i)
    titles.push_back("in " + std::to_string(i) + " " + unit + (i == 1 ? "" : "s"));
  return titles;
}

std::shared_ptr<KSPopUpButton> makePopUp(const std::vector<std::string>& options) {
  auto popUp = std::make_shared<KSPopUpButton>();
  popUp->setPreferredHeight(25);
  KSPopUpButton::setupPopUpButton(*popUp, options, 0);
  return popUp;
}

// A pop-up's entry that stands for a value, or none when the value has no entry.
void selectValue(KSPopUpButton& popUp, int64_t index) {
  // Stored hours of 24 select entry 23. Stored hours of 30 give 29, past the last entry, and 0
  // gives -1; both end as -1, no selection, which commitChanges() skips.
  popUp.selectItemAtIndex(index >= 0 && index < static_cast<int64_t>(popUp.numberOfItems()) ? index : -1);
}

}  // namespace

const std::vector<std::string>& SnoozesView::weekdays() {
  // A day's position in this list is the number stored for it, Sunday being 0, so the order must
  // not change.
  static const std::vector<std::string> days{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};
  return days;
}

const std::vector<std::string>& SnoozesView::hours() {
  static const std::vector<std::string> titles = counted("hour", 24);
  return titles;
}

const std::vector<std::string>& SnoozesView::months() {
  static const std::vector<std::string> titles = counted("month", 12);
  return titles;
}

std::string SnoozesView::logStringForSnooze(const TimeOfDay& time) {
  return std::to_string(time.hour) + ":" + std::to_string(time.minute);
}

SnoozesView::SnoozesView()
    : dayStartDatePicker_(std::make_shared<KTPreferencesDatePickerView>()),
      weekendStartDatePicker_(std::make_shared<KTPreferencesDatePickerView>()),
      dayEndDatePicker_(std::make_shared<KTPreferencesDatePickerView>()),
      workWeekStartPopUp_(makePopUp(weekdays())),
      weekendStartPopUp_(makePopUp(weekdays())),
      hoursForLaterPopUp_(makePopUp(hours())),
      monthsForSomedayPopUp_(makePopUp(months())) {
  // The pop-ups were made with their first entry selected; this replaces that with the stored
  // values, so that a commit does not take the first entry for a choice.
  loadSnoozeData();
  tableView()->reloadData();
}

void SnoozesView::loadSnoozeData() {
  originalDayStartComponents_ = LibKestrun::getWeekdayStartTimeComponents();
  originalWeekendStartComponents_ = LibKestrun::getWeekendStartTimeComponents();
  originalDayEndComponents_ = LibKestrun::getWorkdayEndTimeComponents();
  originalWorkWeekStart_ = LibKestrun::getWorkWeekStartDay();
  originalWeekendStart_ = LibKestrun::getWeekendStartDay();
  originalHoursForLater_ = LibKestrun::getHoursForLaterTodaySnooze();
  originalMonthsForSomeday_ = LibKestrun::getMonthsForSomedaySnooze();
  // The controls get the values just kept as originals, so a commit right after a load finds
  // nothing to write in them.
  dayStartDatePicker_->setRepresentedDate(originalDayStartComponents_);
  weekendStartDatePicker_->setRepresentedDate(originalWeekendStartComponents_);
  dayEndDatePicker_->setRepresentedDate(originalDayEndComponents_);
  selectValue(*workWeekStartPopUp_, originalWorkWeekStart_);
  selectValue(*weekendStartPopUp_, originalWeekendStart_);
  selectValue(*hoursForLaterPopUp_, originalHoursForLater_ - 1);
  selectValue(*monthsForSomedayPopUp_, originalMonthsForSomeday_ - 1);
}

void SnoozesView::refresh() {
  loadSnoozeData();
  tableView()->reloadData();
}

void SnoozesView::commitChanges() {
  const struct {
    const KTPreferencesDatePickerView& picker;
    const TimeOfDay& original;
    void (*set)(TimeOfDay);
    const char* setting;
  } times[] = {
      {*dayStartDatePicker_, originalDayStartComponents_, &LibKestrun::setWeekdayStartTimeComponents,
       "snooze_day_start"},
      {*weekendStartDatePicker_, originalWeekendStartComponents_, &LibKestrun::setWeekendStartTimeComponents,
       "snooze_weekend_start"},
      {*dayEndDatePicker_, originalDayEndComponents_, &LibKestrun::setWorkdayEndTimeComponents,
       "snooze_workday_end"},
  };
  // Each write can cause a preference notice, but the refresh it brings runs on a later turn of
  // the main queue. The edits further down are therefore still in their controls when their turn
  // comes.
  for (const auto& t : times) {
    const TimeOfDay picked = t.picker.representedDate();
    // A picker the user has not edited is skipped whatever time it reports. One edited and put
    // back, say from 8:00 to 9:00 and to 8:00 again, equals its original and is skipped too.
    if (!t.picker.isEdited() || picked == t.original) continue;
    t.set(picked);
    PVEventLogger::changedSetting(t.setting, logStringForSnooze(picked));
  }
  // Each pop-up's value is its entry's position plus an offset; no entry writes nothing.
  const struct {
    const KSPopUpButton& popUp;
    int64_t offset;
    int64_t original;
    void (*set)(int64_t);
    const char* setting;
  } choices[] = {
      {*workWeekStartPopUp_, 0, originalWorkWeekStart_, &LibKestrun::setWorkWeekStartDay,
       "snooze_week_start"},
      {*weekendStartPopUp_, 0, originalWeekendStart_, &LibKestrun::setWeekendStartDay,
       "snooze_weekend_start"},
      {*hoursForLaterPopUp_, 1, originalHoursForLater_, &LibKestrun::setHoursForLaterTodaySnooze,
       "snooze_later_today"},
      {*monthsForSomedayPopUp_, 1, originalMonthsForSomeday_, &LibKestrun::setMonthsForSomedaySnooze,
       "snooze_someday"},
  };
  for (const auto& c : choices) {
    const int64_t index = c.popUp.indexOfSelectedItem();
    // The test for no selection must come first: with offset 1, an index of -1 would become 0 and
    // be stored as a count of 0. For a real choice, "in 3 hours" is entry 2, so 2 + 1 = 3 is
    // compared with the original and written.
    if (index < 0 || index + c.offset == c.original) continue;
    c.set(index + c.offset);
    // Days and counts are logged as JSON numbers, the times above as text such as "18:30".
    PVEventLogger::changedSetting(c.setting, jsonette::Json(static_cast<long long>(index + c.offset)));
  }
}

int64_t SnoozesView::numberOfRowsInTableView(kui::TableView&) { return kRows; }

std::shared_ptr<kui::View> SnoozesView::viewForTableColumn(kui::TableView&, const kui::TableColumn*,
                                                           int64_t row) {
  if (row == 0) {
    auto header = std::make_shared<KTPreferencesTableViewLabelCell>(KTPreferencesCellStyleHeader);
    header->fillWithHeaderLabel("Snoozes");
    return header;
  }
  // The order here is the order on screen and must fit kLaterTodayRow: "Later Today" is element 5,
  // shown in row 6 below the header.
  const struct {
    const char* label;
    std::shared_ptr<kui::View> control;
  } rows[] = {
      {"Start my day at...", dayStartDatePicker_},
      {"Start my weekend at...", weekendStartDatePicker_},
      {"End my workday at...", dayEndDatePicker_},
      {"My week starts on...", workWeekStartPopUp_},
      {"My weekend starts on...", weekendStartPopUp_},
      {"Later Today", hoursForLaterPopUp_},
      {"Someday", monthsForSomedayPopUp_},
  };
  static_assert(sizeof(rows) / sizeof(rows[0]) == kRows - 1, "a row below the header for each control");
  // Rejects rows outside the table before the index is used; row 1 maps to element 0 and row 7 to
  // element 6.
  if (row < 1 || row >= kRows) return nullptr;
  const auto& r = rows[row - 1];
  // The cell is new on every request, but the control in it is the view's own member. A reload by
  // itself therefore keeps an unwritten choice; it is loadSnoozeData() that replaces it.
  auto cell = std::make_shared<KTPreferencesTableViewLabelCell>(KTPreferencesCellStyleOneControl);
  cell->fillWithLabel(r.label, {r.control}, true, row != kRows - 1);
  // Every control is as wide as a time picker.
  cell->addVisualConstraints("H:[button(==width)]", 0, {{"width", KTPreferencesDatePickerView::kWidth}},
                            {{"button", r.control.get()}});
  cell->setNeedsLayout();
  return cell;
}

kui::Size SnoozesView::intrinsicContentSize() const {
  return {KTPreferencesTableView::kWidth, KTPreferencesTableView::kRowHeight * kRows};
}

void SnoozesPreferencesViewController::init() {
  auto view = std::make_shared<KSView>();
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  setView(view);
  snoozesView_ = std::make_shared<SnoozesView>();
  snoozesView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The section must be a subview before the constraints below tie its four edges to the pane's.
  view->addSubview(snoozesView_);
  const std::map<std::string, kui::View*> views{{"_snoozesView", snoozesView_.get()}};
  view->addVisualConstraints("V:|[_snoozesView]|", 0, {}, views);
  view->addVisualConstraints("H:|[_snoozesView]|", 0, {}, views);

  std::weak_ptr<SnoozesView> weakView = snoozesView_;
  // The block ignores both strings: whichever preference changed, all seven values are read again.
  // It captures a weak pointer, so the registration does not keep the section alive.
  LibKestrun::listenToPreferenceChangedWithNotificationBlock(
      [weakView](const std::string&, const std::string&) {
        kui::MainQueue::postToOwner(weakView, [](const auto& snoozes) { snoozes->refresh(); });
      },
      this);
}

// Needs init() to have run, since the section is created there.
void SnoozesPreferencesViewController::commitChanges() { snoozesView_->commitChanges(); }

// The listener is found by the same pointer it was registered under in init().
void SnoozesPreferencesViewController::tearDown() { LibKestrun::stopListeningForIdentifier(this); }

}  // namespace kestrun
