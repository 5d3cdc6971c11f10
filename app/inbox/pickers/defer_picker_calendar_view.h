// The calendar step of a deferral, 216 x 248 points: a date and time typed in a text date picker
// (font h2), the day picked on a month's calendar below it, and a "Pick date" button along the
// bottom that sends the date to the delegate.
//
// Both pickers show one date, date(): a change in either changes it and the other picker. It starts
// at the moment the view is made (KestrunUtilsDate::now()), and nothing earlier is taken: both
// pickers hold their dates at that moment, and setDate() holds an earlier date there too. The
// button sends whatever date the pickers last agreed on; one view sends one date, later presses
// send nothing.
//
// Layout (constraints): the text picker 16 points below the top, the calendar 8 below it, both
// centred horizontally; the button 24 points in from the left and right edges and 8 above the
// bottom.
//
// Ownership: made with std::make_shared; the delegate is not owned and is cleared by its owner before
// it goes. Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/controls/rounded_button.h"
#include "ui/kit/date_picker.h"
#include "ui/kit/view.h"

namespace kestrun {

class DeferPickerCalendarViewDelegate {
 public:
  // Seconds since 1970.
  virtual void didChooseDate(double date) = 0;

 protected:
  ~DeferPickerCalendarViewDelegate() = default;
};

class DeferPickerCalendarView : public kui::View {
 public:
  static constexpr double kWidth = 216;
  static constexpr double kHeight = 248;
  static constexpr double kTextPickerTop = 16;
  static constexpr double kCalendarSpacing = 8;
  static constexpr double kButtonSideInset = 24;
  static constexpr double kButtonBottomInset = 8;
  // The month's cells: small enough for the calendar to end above the button.
  static constexpr double kCalendarCellSize = 22;

  DeferPickerCalendarView();
  ~DeferPickerCalendarView() override;

  // Year, month, day, hour and minute, typed.
  const std::shared_ptr<kui::DatePicker>& textDatePicker() const { return textDatePicker_; }
  // Year, month and day, picked on the month's grid.
  const std::shared_ptr<kui::DatePicker>& calendarDatePicker() const { return calendarDatePicker_; }
  // "Pick date".
  const std::shared_ptr<KTRoundedButton>& pickButton() const { return pickButton_; }

  // Seconds since 1970; never before the view was made.
  double date() const { return date_; }
  void setDate(double date);
  // The moment the view was made, seconds since 1970: the earliest date it takes.
  double minimumDate() const { return static_cast<double>(minimumMillis_) / 1000; }

  // Gives the text picker the keyboard of the view's window.
  void present();
  // The button's action: sends date() to the delegate.
  void deferDateHandler();

  DeferPickerCalendarViewDelegate* delegate() const { return delegate_; }
  void setDelegate(DeferPickerCalendarViewDelegate* delegate) { delegate_ = delegate; }

 private:
  // Takes a picker's new value as the date and shows it in the other picker.
  void pickerDidChange(const kui::DatePicker& picker);

  int64_t minimumMillis_;
  double date_;
  std::shared_ptr<kui::DatePicker> textDatePicker_;
  std::shared_ptr<kui::DatePicker> calendarDatePicker_;
  std::shared_ptr<KTRoundedButton> pickButton_;
  bool chosen_ = false;
  DeferPickerCalendarViewDelegate* delegate_ = nullptr;
};

}  // namespace kestrun
