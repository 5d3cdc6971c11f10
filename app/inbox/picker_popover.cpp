/*
 * Keeps the set of presented popovers in one process-wide list and runs each popover's completion
 * block when it is dismissed. Presenting records the arguments and the block and makes sure the
 * popover is listed; dismissing takes it off the list first and calls the block afterwards. The
 * list's shared pointers keep a presented popover alive, and isOpen() goes by that same list, not
 * by a flag of its own.
 */
#include "app/inbox/picker_popover.h"

#include <algorithm>
#include <utility>

#include "ui/kit/label.h"

namespace kestrun {
namespace {

std::vector<std::shared_ptr<PickerPopover>>& open() {
  static std::vector<std::shared_ptr<PickerPopover>> popovers;
  return popovers;
}

}  // namespace

PickerPopover::PickerPopover(const std::string& title) : pickerView_(std::make_shared<kui::View>()) {
  pickerView_->setFrameSize(kPickerSize);
  pickerView_->addSubview(kui::Label::labelWithString(title));
}

PickerPopover::~PickerPopover() = default;

void PickerPopover::dismissAllPopovers() {
  // Walks the copy from openPopovers(), since dismiss() erases from the live list and would
  // invalidate its iterators. If one block dismisses a later popover, that one's turn here finds
  // nothing to do.
  for (const std::shared_ptr<PickerPopover>& popover : openPopovers()) popover->dismiss();
}

std::vector<std::shared_ptr<PickerPopover>> PickerPopover::openPopovers() { return open(); }

void PickerPopover::presentAtPoint(kui::Point point, const std::shared_ptr<kui::Window>& window,
                                   kui::PopoverSide side, double distance, bool showHotkey, bool showArrow,
                                   bool centered, std::function<void()> onComplete) {
  presentation_ = Presentation{point, window, side, distance, showHotkey, showArrow, centered};
  onComplete_ = std::move(onComplete);
  if (!isOpen()) open().push_back(shared_from_this());
}

bool PickerPopover::isOpen() const {
  return std::any_of(open().begin(), open().end(),
                     [this](const std::shared_ptr<PickerPopover>& popover) { return popover.get() == this; });
}

void PickerPopover::dismiss() {
  std::vector<std::shared_ptr<PickerPopover>>& popovers = open();
  const auto it =
      std::find_if(popovers.begin(), popovers.end(),
                   [this](const std::shared_ptr<PickerPopover>& popover) { return popover.get() == this; });
  // A popover that is not listed returns before its block is touched, so a second dismiss() does
  // nothing.
  if (it == popovers.end()) return;
  // Kept alive while the block runs: the list may have held the last reference.
  const std::shared_ptr<PickerPopover> self = *it;
  popovers.erase(it);
  // The member is emptied before the call, so a block that dismisses or presents this popover
  // again does not meet itself there. By now isOpen() is already false.
  if (std::function<void()> onComplete = std::exchange(onComplete_, nullptr)) onComplete();
}

}  // namespace kestrun
