/*
 * Draws and edits a time of day as an hour field, a minute field and an AM/PM switch.
 * setRepresentedDate() splits a 24-hour time into these controls, and representedDate() joins the
 * parts again. Typed digits go through the field to its cell, which accepts or refuses them; the
 * field then commits the cell's value to its delegate, the picker view. The view keeps its own
 * hour, minute and half of the day, so what it returns is the last committed state rather than the
 * text on screen.
 */
#include "app/preferences/preferences_date_picker.h"

#include "app/controls/named_images.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "ui/kit/app_services.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/path.h"
#include "ui/kit/run_loop.h"
#include "ui/kit/text_measurer.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

constexpr char kAMAction[] = "isAMButtonValueChanged";

double nowInSeconds() { return kui::toSeconds(kui::RunLoop::main()->now()); }

std::optional<kui::Image> image(const std::string& name) {
  ImageRef found = PellavineImage::imageNamed(name);
  return found ? std::optional<kui::Image>(*found) : std::nullopt;
}

}  // namespace

// --- The field's value. ---

bool KTPreferencesDatePickerCell::isValid(int32_t value) const {
  // Hour 0 is refused but minute 0 is a value, which is why commitChanges() can read 0 as "no hour
  // yet". Without one of these two types nothing is valid, so the type must be set before a value.
  if (pickerType_ == kHour) return value >= 1 && value <= 12;
  if (pickerType_ == kMinute) return value >= 0 && value <= 59;
  return false;
}

void KTPreferencesDatePickerCell::setDateValue(int32_t value) {
  // A refused value leaves number and text as they were, so the two stay in step.
  if (!isValid(value)) return;
  dateValue_ = value;
  stringValue_ = (value <= 9 ? "0" : "") + std::to_string(value);
}

void KTPreferencesDatePickerCell::insertText(const std::string& text) {
  // Read once, so digits arriving in one text count as typed at the same moment.
  const double now = nowInSeconds();
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    const int32_t digit = c - '0';
    // The digit is appended to the number shown: in the hour field 1 then 2 gives 12, while 1 then
    // 5 gives 15, which is refused.
    const int32_t candidate = dateValue_ * 10 + digit;
    if (isValid(candidate)) {
      setDateValue(candidate);
      prevTime_ = now;
    } else if (!prevTime_ || now - *prevTime_ > kNewEntryPause) {
      setDateValue(digit);  // changes nothing when the digit alone is no value (0 hours)
      prevTime_ = now;
    } else {
      kui::AppServices::shared()->beep();
    }
  }
}

void KTPreferencesDatePickerCell::drawWithFrame(kui::DrawContext& context, const kui::Rect& frame) const {
  context.setStrokeColor(PellavineColor::kestrunMediumGrayColor());
  context.strokePath(kui::Path::roundedRect(frame.insetBy(0.5, 0.5), kui::CornerRadii::all(4)));
  if (isSelected_) {
    context.setFillColor(PellavineColor::kestrunLightGrayColor());
    context.fillPath(kui::Path::roundedRect(frame.insetBy(3.5, 3.5), kui::CornerRadii::all(3)));
  }
  const kui::AttributedText text(stringValue_, KestrunTextAttributes::dictionaryWithFont(
                                                   PellavineFont::h3(), kui::TextAlignment::kCenter,
                                                   PellavineColor::kestrunDarkGrayColor()));
  // Centred on the frame's height, so that the digits sit in the middle of the field.
  const double height = kui::TextMeasurer::current()->boundingRect(text, frame.width()).height();
  context.drawText(
      text, kui::Rect(frame.minX(), frame.minY() + (frame.height() - height) / 2, frame.width(), height));
}

// --- The field. ---

KTPreferencesDatePicker::KTPreferencesDatePicker(const kui::Rect& frame) : kui::Control(frame) {}

void KTPreferencesDatePicker::setDateValue(int32_t value) {
  pickerCell_.setDateValue(value);
  setNeedsDisplay();
}

void KTPreferencesDatePicker::commitChanges() {
  const int32_t value = pickerCell_.dateValue();
  if (pickerType() == KTPreferencesDatePickerCell::kHour) {
    // The cell holds no hour, so the one saved by mouseDown() returns and the delegate hears
    // nothing. Minutes need no such case, as 0 is passed on like other values.
    if (value == 0) {
      setDateValue(oldDateValue_);
    } else if (delegate_) {
      delegate_->setHour(value);
    }
  } else if (pickerType() == KTPreferencesDatePickerCell::kMinute && delegate_) {
    delegate_->setMinute(value);
  }
}

void KTPreferencesDatePicker::mouseDown(const kui::Event&) {
  // Must be read before reset(), or commitChanges() would have no earlier hour to restore.
  oldDateValue_ = pickerCell_.dateValue();
  pickerCell_.reset();
  pickerCell_.setIsSelected(true);
  setNeedsDisplay();
}

bool KTPreferencesDatePicker::keyDown(const kui::Event& event) {
  if (event.type == kui::EventType::kKeyDown) interpretKeyEvents(event);
  // Key events count as handled even when they are not interpreted.
  return true;
}

void KTPreferencesDatePicker::insertText(const std::string& text) {
  pickerCell_.insertText(text);
  // Commits after each text, so the view follows the typing without waiting for the field to lose
  // focus.
  commitChanges();
  setNeedsDisplay();
}

bool KTPreferencesDatePicker::doCommandBySelector(const std::string& command) {
  kui::Window* owner = window();
  // Commands other than the two tabs are swallowed too, as the result is true for them all.
  if (owner == nullptr) return true;
  if (command == "insertTab") owner->selectNextKeyView(this);
  if (command == "insertBacktab") owner->selectPreviousKeyView(this);
  return true;
}

bool KTPreferencesDatePicker::resignFirstResponder() {
  pickerCell_.setIsSelected(false);
  setNeedsDisplay();
  return true;
}

void KTPreferencesDatePicker::drawRect(kui::DrawContext& context, const kui::Rect&) {
  pickerCell_.drawWithFrame(context, bounds());
}

// --- AM and PM. ---

KTDatePickerButton::KTDatePickerButton(const kui::Rect& frame) : KTSegmentedCell(frame) {
  setTrackingMode(kui::SegmentTracking::kSelectOne);
  setSegmentCount(2);
  // The order fixes segment 0 as AM and 1 as PM; setButtonState() and isAMButtonValueChanged()
  // rely on it.
  const char* names[] = {"settings_snooze_am", "settings_snooze_pm"};
  for (size_t segment = 0; segment < 2; ++segment) {
    setWidth(kSegmentWidth, segment);
    // A missing image is skipped and the segment keeps its width.
    if (auto plain = image(names[segment])) setImage(*plain, segment);
  }
  for (size_t segment = 0; segment < 2; ++segment) {
    if (auto pressed = image(std::string(names[segment]) + "_pressed")) setAlternateImage(*pressed, segment);
  }
}

void KTDatePickerButton::setButtonState(KTDatePickerButton& control, bool isAM) {
  control.setSelectedSegment(isAM ? 0 : 1);
}

// --- The picker. ---

KTPreferencesDatePickerView::KTPreferencesDatePickerView(const kui::Rect&)
    : kui::View(kui::Rect(0, 0, kWidth, kHeight)),
      hourPicker_(std::make_shared<KTPreferencesDatePicker>(kui::Rect(0, 1, 32, 23))),
      colon_(std::make_shared<KTLabel>(kui::Rect(32, 1, 6, 23))),
      minutePicker_(std::make_shared<KTPreferencesDatePicker>(kui::Rect(38, 1, 32, 23))),
      isAMButton_(std::make_shared<KTDatePickerButton>(kui::Rect(76, 0, 70, 25))) {
  // Frames in this flipped view: the layout's unflipped y of 0 (23 high) is 1 here, -1 (25 high) 0.
  hourPicker_->setPickerType(KTPreferencesDatePickerCell::kHour);
  hourPicker_->setDelegate(this);
  colon_->setVCentered(true);
  colon_->setAttributedStringValue(kui::AttributedText(
      ":", KestrunTextAttributes::dictionaryWithFont(PellavineFont::h3(), kui::TextAlignment::kCenter,
                                                     PellavineColor::kestrunDarkGrayColor())));
  minutePicker_->setPickerType(KTPreferencesDatePickerCell::kMinute);
  minutePicker_->setDelegate(this);
  isAMButton_->setTarget(this);
  isAMButton_->setAction(kAMAction);
  handleAction(kAMAction, [this](kui::Responder* sender) { isAMButtonValueChanged(sender); });
  for (const std::shared_ptr<kui::View>& view :
       std::initializer_list<std::shared_ptr<kui::View>>{hourPicker_, colon_, minutePicker_, isAMButton_}) {
    addSubview(view);
  }
  hourPicker_->setNextKeyView(minutePicker_);
  minutePicker_->setNextKeyView(isAMButton_);
}

KTPreferencesDatePickerView::~KTPreferencesDatePickerView() {
  // The controls are shared and may outlive this view, so their pointers back to it are cleared
  // here.
  hourPicker_->setDelegate(nullptr);
  minutePicker_->setDelegate(nullptr);
  isAMButton_->setTarget(nullptr);
}

void KTPreferencesDatePickerView::setRepresentedDate(const std::optional<TimeOfDay>& time) {
  // Without a time the controls and edited_ stay as they are.
  if (!time) return;
  isAM_ = time->hour < 12;
  const auto shown = static_cast<int32_t>(time->hour % 12);
  // Hour 0 shows as 12 AM, 12 as 12 PM and 13 as 1 PM.
  displayedHour_ = shown == 0 ? 12 : shown;
  minute_ = static_cast<int32_t>(time->minute);
  hourPicker_->setDateValue(displayedHour_);
  minutePicker_->setDateValue(minute_);
  KTDatePickerButton::setButtonState(*isAMButton_, isAM_);
  // Cleared last, so filling the controls cannot leave the picker marked as edited.
  edited_ = false;
}

TimeOfDay KTPreferencesDatePickerView::representedDate() const {
  // The remainder turns 12 into 0 before the half of the day is added: 12 AM gives 0, 12 PM gives
  // 12 and 1 PM gives 13.
  return {displayedHour_ % 12 + (isAM_ ? 0 : 12), minute_};
}

void KTPreferencesDatePickerView::setHour(int32_t hour) {
  if (hour < 1 || hour > 12) return;
  displayedHour_ = hour;
  // Set by a commit even when the hour is unchanged.
  edited_ = true;
}

void KTPreferencesDatePickerView::setMinute(int32_t minute) {
  if (minute < 0 || minute > 59) return;
  minute_ = minute;
  edited_ = true;
}

void KTPreferencesDatePickerView::isAMButtonValueChanged(kui::Responder* sender) {
  auto* control = dynamic_cast<kui::SegmentedControl*>(sender);
  isAM_ = control != nullptr && control->selectedSegment() == 0;
  edited_ = true;
}

}  // namespace kestrun
