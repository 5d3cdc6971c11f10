/*
 * Makes the sheet on demand: whichever call comes first, view() builds it and links it back as
 * delegate and as popover. A client that replaces the delegate leaves the popover link alone, so a
 * press still closes the bubble.
 */
#include "app/inbox/pickers/kt_action_sheet_popover.h"

#include <utility>

namespace kestrun {

KTActionSheetPopover::~KTActionSheetPopover() {
  // The client's delegate may have taken this popover's place, and then it stays.
  if (view_ && view_->delegate() == this) view_->setDelegate(nullptr);
}

std::shared_ptr<kui::View> KTActionSheetPopover::pickerView() { return view(); }

std::shared_ptr<KTActionSheetView> KTActionSheetPopover::view() {
  if (!view_) {
    view_ = std::make_shared<KTActionSheetView>();
    view_->setDelegate(this);
    // weak_from_this() yields null until a shared_ptr owns the popover, so the first view() call
    // cannot come from a constructor.
    view_->setPopover(std::static_pointer_cast<KTActionSheetPopover>(weak_from_this().lock()));
  }
  return view_;
}

void KTActionSheetPopover::fillWithTitle(kui::AttributedText title, ImageRef optionalImage,
                                         const std::vector<KTActionSheetView::ButtonTitle>& buttonTitles,
                                         const kui::Color& colorForPressedState) {
  view()->fillWithTitle(std::move(title), std::move(optionalImage), buttonTitles, colorForPressedState);
}

void KTActionSheetPopover::setActionSheetDelegate(KTActionSheetViewDelegate* delegate) {
  view()->setDelegate(delegate);
}

std::shared_ptr<kui::View> KTActionSheetPopover::firstResponderTarget() {
  const std::shared_ptr<KTActionSheetView> sheet = view();
  if (sheet->buttons().empty()) return sheet;
  return sheet->buttons().back();
}

void KTActionSheetPopover::didClickButtonAtIndex(KTActionSheetView&, size_t) {}

}  // namespace kestrun
