/*
 * Builds the date step from a text picker, a month calendar and a button, keeps the two pickers on
 * one date and reports that date once. A change in either picker arrives through a shared action
 * and goes to setDate(), which updates both and records what the text picker then holds; the
 * button sends that record. The pickers work in whole milliseconds, while date() and the delegate
 * use seconds.
 */
#include "app/inbox/pickers/defer_picker_calendar_view.h"

#include <cmath>
#include <map>
#include <string>

#include "app/bridge/date_text.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "ui/kit/constraint.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

// Each name ties a control's setAction() to the handleAction() registered on the view, so both
// sides must use the same constant.
constexpr const char* kDeferDateAction = "deferDateHandler:";
constexpr const char* kPickerAction = "datePickerDidChange:";

std::shared_ptr<kui::DatePicker> makePicker(kui::DatePickerStyle style, uint32_t elements, int64_t minimum) {
  auto picker = std::make_shared<kui::DatePicker>();
  picker->setTranslatesAutoresizingMaskIntoConstraints(false);
  picker->setDatePickerStyle(style);
  picker->setDatePickerElements(elements);
  picker->setMinDate(minimum);
  picker->setDateValue(minimum);
  picker->setAction(kPickerAction);
  return picker;
}

}  // namespace

// minimumMillis_ is declared first because the date and both pickers start from it. Rounding once
// keeps them equal: a clock reading of 1000.1234 s becomes 1000123 ms, and date_ starts at
// 1000.123.
DeferPickerCalendarView::DeferPickerCalendarView()
    : kui::View(kui::Rect({0, 0}, {kWidth, kHeight})),
      minimumMillis_(std::llround(KestrunUtilsDate::now() * 1000)),
      date_(static_cast<double>(minimumMillis_) / 1000),
      textDatePicker_(makePicker(kui::DatePickerStyle::kTextField,
                                 kui::kYearMonthDayDatePickerElements | kui::kHourMinuteDatePickerElements,
                                 minimumMillis_)),
      calendarDatePicker_(makePicker(kui::DatePickerStyle::kClockAndCalendar,
                                     kui::kYearMonthDayDatePickerElements, minimumMillis_)),
      pickButton_(std::make_shared<KTRoundedButton>()) {
  textDatePicker_->setFont(PellavineFont::h2());
  calendarDatePicker_->setCellSize(kCalendarCellSize);
  textDatePicker_->setTarget(this);
  calendarDatePicker_->setTarget(this);
  handleAction(kPickerAction, [this](kui::Responder* sender) {
    if (auto* picker = dynamic_cast<kui::DatePicker*>(sender)) pickerDidChange(*picker);
  });

  pickButton_->setTitle("Pick date");
  pickButton_->setBackgroundColor(PellavineColor::kestrunYellowColor());
  pickButton_->setAlternateBackgroundColor(PellavineColor::kestrunDarkYellowColor());
  pickButton_->setTarget(this);
  pickButton_->setAction(kDeferDateAction);
  pickButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
  pickButton_->setContentCompressionResistancePriority(kui::kLayoutPriorityDefaultHigh,
                                                       kui::Axis::kHorizontal);
  pickButton_->setContentCompressionResistancePriority(kui::kLayoutPriorityDefaultHigh, kui::Axis::kVertical);
  handleAction(kDeferDateAction, [this](kui::Responder*) { deferDateHandler(); });

  addSubview(textDatePicker_);
  addSubview(calendarDatePicker_);
  addSubview(pickButton_);
  // The names in the format must match the keys of the map. The 16 and 8 repeat kTextPickerTop and
  // kCalendarSpacing, so a change to one needs the other.
  addVisualConstraints(
      "V:|-(16)-[_textDatePicker]-(8)-[calendarDatePicker]", 0, {},
      {{"_textDatePicker", textDatePicker_.get()}, {"calendarDatePicker", calendarDatePicker_.get()}});
  using kui::LayoutAttribute;
  using kui::LayoutRelation;
  auto pin = [this](kui::View* view, LayoutAttribute attribute, double constant) {
    return kui::Constraint::make(view, attribute, LayoutRelation::kEqual, this, attribute, 1, constant);
  };
  // Right and bottom insets are negative because the constant is added to the view's own edge: 216
  // wide gives a button from 24 to 192, with its bottom at 248 - 8 = 240.
  addConstraints({pin(textDatePicker_.get(), LayoutAttribute::kCenterX, 0),
                  pin(calendarDatePicker_.get(), LayoutAttribute::kCenterX, 0),
                  pin(pickButton_.get(), LayoutAttribute::kLeft, kButtonSideInset),
                  pin(pickButton_.get(), LayoutAttribute::kRight, -kButtonSideInset),
                  pin(pickButton_.get(), LayoutAttribute::kBottom, -kButtonBottomInset)});
}

// The controls are shared and may outlive the view, so they must not keep a target pointing at it.
DeferPickerCalendarView::~DeferPickerCalendarView() {
  textDatePicker_->setTarget(nullptr);
  calendarDatePicker_->setTarget(nullptr);
  pickButton_->setTarget(nullptr);
}

void DeferPickerCalendarView::setDate(double date) {
  // Held by the pickers at the moment of creation; the date is what they show.
  textDatePicker_->setDateValue(std::llround(date * 1000));
  // Takes the value read back from the text picker, not the argument, so an early date ends the
  // same everywhere. With a minimum of 1000123 ms, setDate(900) leaves both pickers at 1000123 and
  // date_ at 1000.123.
  calendarDatePicker_->setDateValue(textDatePicker_->dateValue());
  date_ = static_cast<double>(textDatePicker_->dateValue()) / 1000;
}

void DeferPickerCalendarView::pickerDidChange(const kui::DatePicker& picker) {
  // The trip through seconds loses nothing, as setDate() rounds back to the nearest millisecond.
  setDate(static_cast<double>(picker.dateValue()) / 1000);
}

void DeferPickerCalendarView::present() {
  if (kui::Window* window = this->window()) window->makeFirstResponder(textDatePicker_.get());
}

void DeferPickerCalendarView::deferDateHandler() {
  if (chosen_) return;
  // Set before the call, so a press that comes in while the delegate is running sends nothing. It
  // is also set when there is no delegate, so that press uses up the one answer.
  chosen_ = true;
  if (delegate_) delegate_->didChooseDate(date_);
}

}  // namespace kestrun
