// One row of the list picker (list_picker_view_controller.h): a list's name, or the offer to create
// a list, in a label inset from the row's sides. A row that is neither selected nor the target of
// the filing draws only its separators (8 points in from both sides); a selected row lies on a
// light grey rounded fill, and the add target, the list being filed into, on a manilla one with
// white text.
//
// The cell keeps no state of its own beyond what the controller last filled it with: rows are
// reused under kIdentifier.
//
// Ownership: made with std::make_shared; owns its label. Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/controls/labels.h"
#include "app/controls/selectable_table.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/geometry.h"

namespace kestrun {

class ListPickerViewCell : public KSSelectableTableViewCell {
 public:
  static constexpr const char* kIdentifier = "ListPickerViewCell";
  static constexpr kui::Size kSize = {208, 32};
  // The label's frame.
  static constexpr kui::Rect kFieldFrame = {16, 0, 176, 32};
  // Of the separators, and of the fill on each side.
  static constexpr double kMargin = 8;
  static constexpr double kFillCornerRadius = 4;

  ListPickerViewCell();
  explicit ListPickerViewCell(const kui::Rect& frame);

  const std::shared_ptr<KTLabel>& field() const { return field_; }
  bool isAddTarget() const { return isAddTarget_; }

  // Sets the name and the flags, then redraws.
  void fillWithListName(const std::string& name, bool drawTopSeparator, bool drawBottomSeparator,
                        bool isSelected, bool isAddTarget);
  // Takes the label's colour from the flags as they stand and marks the cell for drawing.
  void redraw() override;
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

 private:
  std::shared_ptr<KTLabel> field_;
  bool isAddTarget_ = false;
};

}  // namespace kestrun
