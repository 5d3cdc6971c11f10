// The defer picker: the snooze grid (defer_picker_grid_view.h) in a picker bubble, and behind its
// "Pick Date" option a calendar (defer_picker_calendar_view.h) in the same bubble. A snooze type
// reaches the delegate 0.3 seconds after the pick, with the chosen option shown meanwhile, and a
// date at once when the calendar's button is pressed; the picker then closes as completed. "Pick
// Date" sends nothing: it puts the calendar in the grid's place and gives its text picker the
// keyboard; the calendar never goes back to the grid.
//
// A picker closed during the pause (Escape, a click elsewhere, another picker) reports only its
// cancellation: the pending type is dropped. A pick belongs to the presentation it was made in, so a
// picker presented again reports what is picked then, and never a type left from before.
//
// Ownership and threads as its base (picker_popover.h); the pause's delayed work holds the picker
// until it runs. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/inbox/pickers/defer_picker_calendar_view.h"
#include "app/inbox/pickers/defer_picker_grid_view.h"
#include "app/inbox/pickers/picker_popover.h"
#include "ui/kit/view.h"

namespace kestrun {

class DeferPickerPopover : public PickerPopover,
                           public DeferPickerGridViewDelegate,
                           public DeferPickerCalendarViewDelegate {
 public:
  // Seconds between a pick in the grid and its report.
  static constexpr double kPickDelay = 0.3;

  DeferPickerPopover();
  ~DeferPickerPopover() override;

  // The grid, made on first use with this picker as its delegate.
  std::shared_ptr<kui::View> pickerView() override;
  const std::shared_ptr<DeferPickerGridView>& gridView();
  // The calendar, made on first use with this picker as its delegate.
  const std::shared_ptr<DeferPickerCalendarView>& calendarView();

  // 9 shows the calendar; any other type goes to the delegate after kPickDelay, then the picker
  // closes as completed.
  void didChooseSnoozeType(int snoozeType) override;
  // To the delegate at once, then the picker closes as completed.
  void didChooseDate(double date) override;

  void dismissPopoverCanceled(bool cancelled) override;

 private:
  std::shared_ptr<DeferPickerGridView> gridView_;
  std::shared_ptr<DeferPickerCalendarView> calendarView_;
  // The current presentation, numbered by the dismissals before it. Late dismissals count too: they
  // come only between presentations, where a new number is harmless.
  uint64_t presentation_ = 0;
  uint64_t calendarPresentation_ = 0;  // the presentation that showed the calendar
};

}  // namespace kestrun
