// The time picker of the Snoozes pane: a two-digit hour field, ":", a two-digit minute field and an
// AM/PM control, 146 x 24 points. It shows a 12-hour time and speaks 24-hour TimeOfDay values.
//
// A field changes only through typed digits: a click starts an edit (the field remembers its value,
// counts from 0 and shows its highlight while its old text stays), and each digit extends the
// value when the result is valid (hours 1 to 12, minutes 0 to 59), whatever the pause before it.
// An invalid result starts a new value with the digit alone when more than 2 seconds have passed
// since the last accepted digit (or the click's first digit), and otherwise beeps. Each keystroke
// is reported at once (setHour / setMinute); an hour field left at 0 shows its old value again and
// reports nothing. Tab and shift-Tab move along hour, minute and the AM/PM control; other keys do
// nothing. The edit ends when the field gives up first-responder status.
//
// Time is the UI layer's main run loop clock; the beep is the desktop services'.
//
// Ownership: the view owns its fields and AM/PM control; the fields hold the view (their delegate)
// by a plain pointer that it outlives. Views are made with std::make_shared. Threads: main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/time_of_day.h"
#include "app/controls/labels.h"
#include "app/controls/segmented_cell.h"
#include "ui/kit/control.h"

namespace kestrun {

class KTPreferencesDatePickerDelegate {
 public:
  virtual void setHour(int32_t hour) = 0;
  virtual void setMinute(int32_t minute) = 0;

 protected:
  ~KTPreferencesDatePickerDelegate() = default;
};

// One field's value, typing rules and drawing.
class KTPreferencesDatePickerCell {
 public:
  static constexpr int32_t kHour = 0;
  static constexpr int32_t kMinute = 1;
  // How long after the last accepted digit an invalid one starts a new value instead of beeping.
  static constexpr double kNewEntryPause = 2.0;

  // 1 to 12 for an hour field, 0 to 59 for a minute field, nothing for any other type.
  bool isValid(int32_t value) const;
  // Stores a valid value and shows it in two digits; ignores any other.
  void setDateValue(int32_t value);
  // Counts from 0 again; the text stays.
  void reset() { dateValue_ = 0; }
  // Applies the typing rules to each character; anything but a digit is skipped.
  void insertText(const std::string& text);
  void drawWithFrame(kui::DrawContext& context, const kui::Rect& frame) const;

  int32_t pickerType() const { return pickerType_; }
  void setPickerType(int32_t type) { pickerType_ = type; }
  int32_t dateValue() const { return dateValue_; }
  bool isSelected() const { return isSelected_; }
  void setIsSelected(bool selected) { isSelected_ = selected; }
  const std::string& stringValue() const { return stringValue_; }

 private:
  int32_t pickerType_ = kHour;
  int32_t dateValue_ = 0;
  bool isSelected_ = false;
  std::optional<double> prevTime_;  // seconds on the run loop's clock; none before the first digit
  std::string stringValue_;
};

class KTPreferencesDatePicker : public kui::Control {
 public:
  explicit KTPreferencesDatePicker(const kui::Rect& frame);

  int32_t pickerType() const { return pickerCell_.pickerType(); }
  void setPickerType(int32_t type) { pickerCell_.setPickerType(type); }
  int32_t dateValue() const { return pickerCell_.dateValue(); }
  void setDateValue(int32_t value);
  const KTPreferencesDatePickerCell& cell() const { return pickerCell_; }

  KTPreferencesDatePickerDelegate* delegate() const { return delegate_; }
  void setDelegate(KTPreferencesDatePickerDelegate* delegate) { delegate_ = delegate; }

  // Reports the value: the hour (unless 0, which restores the old one) or the minute.
  void commitChanges();

  void mouseDown(const kui::Event& event) override;
  bool keyDown(const kui::Event& event) override;
  void insertText(const std::string& text) override;
  bool doCommandBySelector(const std::string& command) override;
  bool acceptsFirstResponder() const override { return true; }
  bool resignFirstResponder() override;
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

 private:
  KTPreferencesDatePickerCell pickerCell_;
  int32_t oldDateValue_ = 0;
  KTPreferencesDatePickerDelegate* delegate_ = nullptr;
};

// AM (segment 0) and PM (segment 1), one selected at a time.
class KTDatePickerButton : public KTSegmentedCell {
 public:
  static constexpr double kSegmentWidth = 34;

  explicit KTDatePickerButton(const kui::Rect& frame);

  static void setButtonState(KTDatePickerButton& control, bool isAM);

  // Tab reaches the control; it takes no keys of its own.
  bool acceptsFirstResponder() const override { return true; }
};

class KTPreferencesDatePickerView : public kui::View, public KTPreferencesDatePickerDelegate {
 public:
  static constexpr double kWidth = 146;
  static constexpr double kHeight = 24;

  // Builds the fields and the control; the frame is not used.
  explicit KTPreferencesDatePickerView(const kui::Rect& frame = {});
  ~KTPreferencesDatePickerView() override;

  // Shows a 24-hour time; none is ignored. The picker counts as not edited again.
  void setRepresentedDate(const std::optional<TimeOfDay>& time);
  // The picked time, 24-hour.
  TimeOfDay representedDate() const;
  // Whether the user changed a part since the time was last set: a stored hour of 24 or more
  // shows as another time, and only an edit may write that time back.
  bool isEdited() const { return edited_; }

  void setHour(int32_t hour) override;
  void setMinute(int32_t minute) override;
  void isAMButtonValueChanged(kui::Responder* sender);

  kui::Size intrinsicContentSize() const override { return {kWidth, kHeight}; }

  const std::shared_ptr<KTPreferencesDatePicker>& hourPicker() const { return hourPicker_; }
  const std::shared_ptr<KTPreferencesDatePicker>& minutePicker() const { return minutePicker_; }
  const std::shared_ptr<KTDatePickerButton>& isAMButton() const { return isAMButton_; }
  bool isAM() const { return isAM_; }

 private:
  std::shared_ptr<KTPreferencesDatePicker> hourPicker_;
  std::shared_ptr<KTLabel> colon_;
  std::shared_ptr<KTPreferencesDatePicker> minutePicker_;
  std::shared_ptr<KTDatePickerButton> isAMButton_;
  int32_t displayedHour_ = 0;  // 1 to 12 once set
  int32_t minute_ = 0;
  bool isAM_ = false;
  bool edited_ = false;
};

}  // namespace kestrun
