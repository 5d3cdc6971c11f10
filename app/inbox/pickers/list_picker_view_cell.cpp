/*
 * Shows a list's name in a row and paints the row's state behind it. A filling stores the text and
 * flags, then redraw() picks the text colour and asks for drawing, where the same flags choose
 * between a rounded fill and separators. Each filling sets all of them, so a reused cell keeps
 * nothing from its previous row.
 */
#include "app/inbox/pickers/list_picker_view_cell.h"

#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/controls/view_geometry.h"
#include "ui/kit/color.h"
#include "ui/kit/path.h"

namespace kestrun {

ListPickerViewCell::ListPickerViewCell() : ListPickerViewCell(kui::Rect({0, 0}, kSize)) {}

ListPickerViewCell::ListPickerViewCell(const kui::Rect& frame)
    : KSSelectableTableViewCell(frame), field_(std::make_shared<KTLabel>(kFieldFrame)) {
  setIdentifier(kIdentifier);
  field_->setFont(PellavineFont::h3());
  field_->setTextColor(PellavineColor::kestrunDarkestGrayColor());
  field_->setVCentered(true);
  addSubview(field_);
}

void ListPickerViewCell::fillWithListName(const std::string& name, bool drawTopSeparator,
                                          bool drawBottomSeparator, bool isSelected, bool isAddTarget) {
  field_->setStringValue(name);
  setShouldDrawTopSeparator(drawTopSeparator);
  setShouldDrawBottomSeparator(drawBottomSeparator);
  setIsSelected(isSelected);
  isAddTarget_ = isAddTarget;
  // Last, because the text colour depends on the isAddTarget_ just stored.
  redraw();
}

void ListPickerViewCell::redraw() {
  field_->setTextColor(isAddTarget_ ? kui::Color::white() : PellavineColor::kestrunDarkestGrayColor());
  setNeedsDisplay();
}

void ListPickerViewCell::drawRect(kui::DrawContext& context, const kui::Rect& /*dirtyRect*/) {
  // A filled row draws no separators, whatever the two separator flags say.
  if (!isSelected() && !isAddTarget_) {
    if (shouldDrawTopSeparator()) KestrunView::drawTopSeparatorWithMargin(*this, context, kMargin);
    if (shouldDrawBottomSeparator()) KestrunView::drawBottomSeparatorWithMargin(*this, context, kMargin);
    return;
  }
  // One point short of the row at its bottom edge.
  kui::Rect fill = bounds().insetBy(kMargin, 0);
  fill.size.height -= 1;
  // The add-target colour wins when the row is also selected, matching the white text set in
  // redraw().
  context.setFillColor(isAddTarget_ ? PellavineColor::kestrunManillaColor()
                                    : PellavineColor::kestrunLightestGrayColor());
  context.fillPath(kui::Path::roundedRect(fill, kui::CornerRadii::all(kFillCornerRadius)));
}

}  // namespace kestrun
