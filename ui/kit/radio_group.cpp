/*
 * Stacks radio buttons, holds one choice among them and reports a click as the group's own action.
 * The group stores no selection: queries scan the buttons' states, and selecting rewrites them
 * all. A button's row is its index in buttons_, which its click handler captures when it is added.
 */
#include "ui/kit/radio_group.h"

#include <algorithm>

namespace kui {

RadioGroup::~RadioGroup() {
  // Callers may hold a button longer than the group lives, so its target must not go on naming the
  // group.
  for (const std::shared_ptr<Button>& button : buttons_) button->setTarget(nullptr);
}

std::shared_ptr<Button> RadioGroup::addRadioButton(std::string title, int64_t tag) {
  auto button = std::make_shared<Button>();
  button->setTitle(std::move(title));
  addRadioButtonView(button, tag);
  return button;
}

void RadioGroup::addRadioButtonView(const std::shared_ptr<Button>& button, int64_t tag) {
  button->setButtonType(ButtonType::kRadio);
  button->setTag(tag);
  button->setEnabled(isEnabled());
  // A button turned on by a click turns the others off, then the group speaks.
  size_t row = buttons_.size();
  button->setTarget(this);
  // Handlers are kept by action name, so the row in the name keeps one button's handler from
  // replacing another's.
  button->setAction("radioGroupButtonClicked" + std::to_string(row));
  handleAction(button->action(), [this, row](Responder*) {
    // The states change before the action goes out, so its receiver reads the new row.
    selectCellAtRow(static_cast<int64_t>(row));
    sendAction();
  });
  buttons_.push_back(button);
  addSubview(button);
  setNeedsLayout();
  invalidateIntrinsicContentSize();
}

void RadioGroup::setSpacing(double spacing) {
  spacing_ = spacing;
  setNeedsLayout();
  invalidateIntrinsicContentSize();
}

int64_t RadioGroup::selectedRow() const {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i]->state() == kOnState) return static_cast<int64_t>(i);
  }
  return -1;
}

int64_t RadioGroup::selectedTag() const {
  int64_t row = selectedRow();
  return row < 0 ? -1 : buttons_[static_cast<size_t>(row)]->tag();
}

// A row that matches no button, such as -1, turns them all off.
void RadioGroup::selectCellAtRow(int64_t row) {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setState(static_cast<int64_t>(i) == row ? kOnState : kOffState);
  }
}

bool RadioGroup::selectCellWithTag(int64_t tag) {
  auto found =
      std::find_if(buttons_.begin(), buttons_.end(), [tag](const auto& b) { return b->tag() == tag; });
  if (found == buttons_.end()) return false;
  selectCellAtRow(found - buttons_.begin());
  return true;
}

void RadioGroup::setEnabled(bool enabled) {
  Control::setEnabled(enabled);
  for (const std::shared_ptr<Button>& button : buttons_) button->setEnabled(enabled);
}

void RadioGroup::layout() {
  double y = 0;
  for (const std::shared_ptr<Button>& button : buttons_) {
    Size size = button->intrinsicContentSize();
    button->setFrame(Rect(0, y, std::max(size.width, bounds().width()), size.height));
    y += size.height + spacing_;
  }
}

Size RadioGroup::intrinsicContentSize() const {
  Size total;
  for (const std::shared_ptr<Button>& button : buttons_) {
    Size size = button->intrinsicContentSize();
    total.width = std::max(total.width, size.width);
    total.height += size.height;
  }
  // Spacing counts only between buttons: heights 20 and 18 at spacing 4 make 42.
  if (buttons_.size() > 1) total.height += spacing_ * static_cast<double>(buttons_.size() - 1);
  return total;
}

}  // namespace kui
