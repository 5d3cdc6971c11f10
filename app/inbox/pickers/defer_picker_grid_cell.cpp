/*
 * Builds one cell of the defer grid, turns its snooze type into a title and a pair of images, and
 * paints its background and edge lines. The type and the state are set separately, and both
 * setters end in showState, which picks title attributes and image from the two together and asks
 * for a redraw. drawRect then reads the state again for the background, so the highlight shows
 * there alone. A mouse-down goes out to the delegate, and the look changes when setState is called
 * in return.
 */
#include "app/inbox/pickers/defer_picker_grid_cell.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "app/bridge/date_text.h"
#include "app/bridge/lib_kestrun.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "ui/kit/constraint.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/log.h"

namespace kestrun {
namespace {

// The image field is a base name: setSnoozeType loads it as it stands for the normal look and with
// "-active" added for the chosen one, so a new row needs both images.
struct Option {
  int snoozeType;
  const char* title;
  const char* image;
};

// The weekend option's title is decided apart (isThisWeekend).
constexpr Option kOptions[] = {
    {2, "Later Today", "later-today"},  {3, "This Evening", "later-thisevening"},
    {4, "Tomorrow", "later-tomorrow"},  {5, "This Weekend", "later-thisweekend"},
    {6, "Next Week", "later-nextweek"}, {7, "In a Month", "later-inamonth"},
    {8, "Someday", "later-someday"},    {12, "Mobile", "later-mobile"},
    {9, "Pick Date", "later-pickdate"},
};

// Returns a pointer into the constant table, so it stays valid for the whole run. A type without a
// row, such as 1 or 10, gives null, which the caller must test.
const Option* optionOfType(int snoozeType) {
  for (const Option& option : kOptions) {
    if (option.snoozeType == snoozeType) return &option;
  }
  return nullptr;
}

}  // namespace

// The subviews go in before the constraints that tie them to the cell and to each other.
// setSnoozeType comes last because it ends in showState, which writes to the label and the image
// view.
DeferPickerGridCell::DeferPickerGridCell(const kui::Rect& frame, int snoozeType)
    : kui::View(frame),
      containerView_(std::make_shared<KSView>()),
      imageView_(std::make_shared<kui::ImageView>()),
      label_(std::make_shared<KTLabel>()) {
  containerView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  imageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  label_->setTranslatesAutoresizingMaskIntoConstraints(false);
  label_->setAlignment(kui::TextAlignment::kCenter);
  addSubview(containerView_);
  addSubview(label_);
  containerView_->addSubview(imageView_);

  const std::map<std::string, kui::View*> views = {{"containerView", containerView_.get()},
                                                   {"_label", label_.get()}};
  addVisualConstraints("V:|-(0)-[containerView]-(0)-[_label]-(16)-|", 0, {}, views);
  addVisualConstraints("H:|-(0)-[containerView]-(0)-|", 0, {}, views);
  addVisualConstraints("H:|-(0)-[_label]-(0)-|", 0, {}, views);
  using kui::LayoutAttribute;
  using kui::LayoutRelation;
  // The offset of 8 is half the 16 points left under the title, so the image is centred in the
  // height left over by the title alone. In a cell 100 high with a title 20 high, the container is
  // 64 high with its centre at 32; the image centre lands at 40, which is (100 - 20) / 2.
  containerView_->addConstraints(
      {kui::Constraint::make(imageView_.get(), LayoutAttribute::kCenterX, LayoutRelation::kEqual,
                             containerView_.get(), LayoutAttribute::kCenterX),
       kui::Constraint::make(imageView_.get(), LayoutAttribute::kCenterY, LayoutRelation::kEqual,
                             containerView_.get(), LayoutAttribute::kCenterY, 1, kImageCenterOffset)});
  addConstraint(kui::Constraint::make(label_.get(), LayoutAttribute::kCenterX, LayoutRelation::kEqual, this,
                                      LayoutAttribute::kCenterX));
  setSnoozeType(snoozeType);
}

// The attributes are allocated on the first call and not deleted, so the returned reference stays
// good even while other statics are destroyed at exit.
const kui::TextAttributes& DeferPickerGridCell::normalAttributes() {
  static const auto* const attributes = new kui::TextAttributes(KestrunTextAttributes::dictionaryWithFont(
      PellavineFont::p(), kui::TextAlignment::kCenter, PellavineColor::kestrunDarkGrayColor()));
  return *attributes;
}

const kui::TextAttributes& DeferPickerGridCell::chosenAttributes() {
  static const auto* const attributes = new kui::TextAttributes(KestrunTextAttributes::dictionaryWithFont(
      PellavineFont::p(), kui::TextAlignment::kCenter, kui::Color{1, 1, 1, 1}));
  return *attributes;
}

void DeferPickerGridCell::setSnoozeType(int snoozeType) {
  snoozeType_ = snoozeType;
  const Option* option = optionOfType(snoozeType);
  if (!option) {
    // Both images are cleared with the title, or a cell that had a known type before would keep
    // showing the old pictures.
    title_.clear();
    image_ = alternateImage_ = nullptr;
  } else {
    title_ = option->title;
    // With a weekend of Saturday and Sunday, a cell given type 5 on a Wednesday keeps the table's
    // title, and one given it on either weekend day gets this one.
    if (snoozeType == 5 && !isThisWeekend()) title_ = "Next Weekend";
    image_ = PellavineImage::cachedImageNamed(option->image);
    alternateImage_ = PellavineImage::cachedImageNamed(std::string(option->image) + "-active");
  }
  showState();
}

void DeferPickerGridCell::setState(int state) {
  state_ = state;
  showState();
}

// A highlighted cell takes the same title attributes and image as a normal one. The redraw request
// is needed because the background depends on the state too.
void DeferPickerGridCell::showState() {
  const bool chosen = state_ == kStateChosen;
  label_->setAttributedStringValue(
      kui::AttributedText(title_, chosen ? chosenAttributes() : normalAttributes()));
  imageView_->setImage(chosen ? alternateImage_ : image_);
  setNeedsDisplay();
}

void DeferPickerGridCell::setHasTopBorder(bool has) {
  hasTopBorder_ = has;
  setNeedsDisplay();
}

void DeferPickerGridCell::setHasBottomBorder(bool has) {
  hasBottomBorder_ = has;
  setNeedsDisplay();
}

void DeferPickerGridCell::setHasLeftBorder(bool has) {
  hasLeftBorder_ = has;
  setNeedsDisplay();
}

void DeferPickerGridCell::setHasRightBorder(bool has) {
  hasRightBorder_ = has;
  setNeedsDisplay();
}

// The weekday and both weekend days are compared as plain numbers, so the date helper and the
// bridge must count weekdays alike. A std::runtime_error is handled here; an exception of another
// type would pass to the caller.
bool DeferPickerGridCell::isThisWeekend() {
  int32_t day = 0;
  try {
    day = KestrunUtilsDate::dayOfWeekOfDate(KestrunUtilsDate::now());
  } catch (const std::runtime_error& error) {
    // A wrong "Next Weekend" would contradict the option's name; the title keeps that name.
    kui::Log::error(std::string("weekend title: ") + error.what());
    return true;
  }
  return day != Api::getWeekendStartDay() && day != Api::getWeekendEndDay();
}

void DeferPickerGridCell::mouseDown(const kui::Event& /*event*/) {
  if (delegate_) delegate_->cellDidPressed(*this);
}

// Paints the whole bounds whatever part is dirty. The background comes first, since it would cover
// the edge lines if it came after them.
void DeferPickerGridCell::drawRect(kui::DrawContext& context, const kui::Rect& /*dirtyRect*/) {
  const kui::Rect bounds = this->bounds();
  switch (state_) {
    case kStateHighlighted:
      context.setColor(PellavineColor::kestrunLightestGrayColor());
      break;
    case kStateChosen:
      context.setColor(PellavineColor::kestrunYellowColor());
      break;
    // Takes in kStateNormal and also a number outside the enum, because setState accepts any int.
    default:
      context.setColor(kui::Color{1, 1, 1, 1});
      break;
  }
  context.fillRect(bounds);
  if (state_ == kStateChosen) return;
  context.setColor(PellavineColor::kestrunLightGrayColor());
  const double width = bounds.size.width;
  const double height = bounds.size.height;
  // The lines lie inside the bounds: in a cell 102 wide the right one fills x from 101 to 102.
  if (hasTopBorder_) context.fillRect(kui::Rect({0, 0}, {width, 1}));
  if (hasBottomBorder_) context.fillRect(kui::Rect({0, height - 1}, {width, 1}));
  if (hasLeftBorder_) context.fillRect(kui::Rect({0, 0}, {1, height}));
  if (hasRightBorder_) context.fillRect(kui::Rect({width - 1, 0}, {1, height}));
}

}  // namespace kestrun
