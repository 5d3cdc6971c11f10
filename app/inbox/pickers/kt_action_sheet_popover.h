// An action sheet (kt_action_sheet_view.h) in a picker bubble: a press reports the button's index to
// the action-sheet delegate, then closes the bubble as completed; Escape, a click elsewhere or
// another picker close it cancelled (picker_popover.h). When the bubble opens, the last button has
// the keyboard (the sheet itself when it has no buttons).
//
// A client fills the sheet and sets the action-sheet delegate before presenting it; the popover
// itself answers no button.
//
// Ownership: made with std::make_shared, like every picker (the sheet finds its popover through a
// weak reference taken when the sheet is made). The action-sheet delegate is not owned. Threads:
// main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "app/controls/named_images.h"
#include "app/inbox/pickers/kt_action_sheet_view.h"
#include "app/inbox/pickers/picker_popover.h"
#include "ui/kit/attributed_text.h"
#include "ui/kit/color.h"
#include "ui/kit/view.h"

namespace kestrun {

class KTActionSheetPopover : public PickerPopover, public KTActionSheetViewDelegate {
 public:
  // A sheet that outlives its popover no longer reports to it.
  ~KTActionSheetPopover() override;

  // The sheet, made on the first call with this popover as its delegate and its popover.
  std::shared_ptr<kui::View> pickerView() override;
  // The same, as the sheet it is.
  std::shared_ptr<KTActionSheetView> view();

  // Fills the sheet (KTActionSheetView::fillWithTitle).
  void fillWithTitle(kui::AttributedText title, ImageRef optionalImage,
                     const std::vector<KTActionSheetView::ButtonTitle>& buttonTitles,
                     const kui::Color& colorForPressedState);
  // Makes `delegate` the sheet's delegate.
  void setActionSheetDelegate(KTActionSheetViewDelegate* delegate);
  // The last button, or the sheet when it has none.
  std::shared_ptr<kui::View> firstResponderTarget() override;

  // Nothing: the client's delegate hears the presses.
  void didClickButtonAtIndex(KTActionSheetView& actionSheet, size_t index) override;

 private:
  std::shared_ptr<KTActionSheetView> view_;
};

}  // namespace kestrun
