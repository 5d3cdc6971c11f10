// The Snoozes pane (sidebar row 3): one table of a header and seven rows that set when the user's
// day and weekend start, when the workday ends (three time pickers), on which weekdays the work
// week and the weekend start, and how many hours "Later Today" and months "Someday" mean (four
// pop-ups).
//
// The pane reads the seven values when it is built and again whenever the core reports a
// preference change while it is on show (a change from the server or from elsewhere in the
// application, its own writes included); a re-read replaces edits not yet written and becomes what
// the next commit compares with. Edits live in the controls until commitChanges(), which writes
// each value that differs from the one read, in the order of the rows, through its own setter and
// logs the setting after it.
//
// A stored day, hour count or month count outside its pop-up's entries shows no selection and is
// written only when the user picks an entry, so that leaving the pane never stores a value nobody
// chose.
//
// Ownership: the controller owns its view and the SnoozesView; the view owns its table and
// controls. The preference listener is registered under the controller and ends in tearDown(); its
// block holds the controller weakly. Threads: main thread; the listener's block arrives on the main
// queue and schedules the refresh once more, so a refresh never runs inside the bridge's callback.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/bridge/time_of_day.h"
#include "app/controls/pop_up_buttons.h"
#include "app/preferences/preference_pane_view_controller.h"
#include "app/preferences/preferences_date_picker.h"
#include "app/preferences/preferences_section_view.h"

namespace kestrun {

class SnoozesView : public PreferencesSectionView {
 public:
  static constexpr int64_t kRows = 8;
  // The row of the "Later Today" pop-up, below the header and the five times and days.
  static constexpr int64_t kLaterTodayRow = 6;

  // The pop-ups' entries: the weekdays from Sunday, "in 1 hour" to "in 24 hours", "in 1 month" to
  // "in 12 months".
  static const std::vector<std::string>& weekdays();
  static const std::vector<std::string>& hours();
  static const std::vector<std::string>& months();
  // A time for the settings event: hour and minute without leading zeros ("8:0", "18:30").
  static std::string logStringForSnooze(const TimeOfDay& time);

  SnoozesView();

  // Reads the seven values and shows them.
  void loadSnoozeData();
  // Reads again and rebuilds the rows.
  void refresh();
  // Writes the values that differ from those read, logging each.
  void commitChanges();

  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;
  kui::Size intrinsicContentSize() const override;

  const std::shared_ptr<KTPreferencesDatePickerView>& dayStartDatePicker() const {
    return dayStartDatePicker_;
  }
  const std::shared_ptr<KTPreferencesDatePickerView>& weekendStartDatePicker() const {
    return weekendStartDatePicker_;
  }
  const std::shared_ptr<KTPreferencesDatePickerView>& dayEndDatePicker() const { return dayEndDatePicker_; }
  const std::shared_ptr<KSPopUpButton>& workWeekStartPopUp() const { return workWeekStartPopUp_; }
  const std::shared_ptr<KSPopUpButton>& weekendStartPopUp() const { return weekendStartPopUp_; }
  const std::shared_ptr<KSPopUpButton>& hoursForLaterPopUp() const { return hoursForLaterPopUp_; }
  const std::shared_ptr<KSPopUpButton>& monthsForSomedayPopUp() const { return monthsForSomedayPopUp_; }

  const TimeOfDay& originalDayStartComponents() const { return originalDayStartComponents_; }
  const TimeOfDay& originalWeekendStartComponents() const { return originalWeekendStartComponents_; }
  const TimeOfDay& originalDayEndComponents() const { return originalDayEndComponents_; }
  int64_t originalWorkWeekStart() const { return originalWorkWeekStart_; }
  int64_t originalWeekendStart() const { return originalWeekendStart_; }
  int64_t originalHoursForLater() const { return originalHoursForLater_; }
  int64_t originalMonthsForSomeday() const { return originalMonthsForSomeday_; }

 private:
  std::shared_ptr<KTPreferencesDatePickerView> dayStartDatePicker_;
  std::shared_ptr<KTPreferencesDatePickerView> weekendStartDatePicker_;
  std::shared_ptr<KTPreferencesDatePickerView> dayEndDatePicker_;
  std::shared_ptr<KSPopUpButton> workWeekStartPopUp_;
  std::shared_ptr<KSPopUpButton> weekendStartPopUp_;
  std::shared_ptr<KSPopUpButton> hoursForLaterPopUp_;
  std::shared_ptr<KSPopUpButton> monthsForSomedayPopUp_;
  TimeOfDay originalDayStartComponents_;
  TimeOfDay originalWeekendStartComponents_;
  TimeOfDay originalDayEndComponents_;
  int64_t originalWorkWeekStart_ = 0;
  int64_t originalWeekendStart_ = 0;
  int64_t originalHoursForLater_ = 0;
  int64_t originalMonthsForSomeday_ = 0;
};

class SnoozesPreferencesViewController : public PreferencePaneViewController {
 public:
  // Builds the pane and starts listening for preference changes.
  void init() override;
  void commitChanges() override;
  void tearDown() override;

  const std::shared_ptr<SnoozesView>& snoozesView() const { return snoozesView_; }

 private:
  std::shared_ptr<SnoozesView> snoozesView_;
};

}  // namespace kestrun
