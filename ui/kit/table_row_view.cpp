/*
 * Paints a row's selection and passes the matching background style on to its subviews. The
 * setters return early when nothing changes; otherwise stateChanged asks for a redraw and hands
 * interiorBackgroundStyle to the subviews, so the fill and the cell's background style change
 * together.
 */
#include "ui/kit/table_row_view.h"

#include "ui/kit/draw_context.h"

namespace kui {

void TableRowView::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  stateChanged();
}

void TableRowView::setEmphasized(bool emphasized) {
  if (emphasized == emphasized_) return;
  emphasized_ = emphasized;
  stateChanged();
}

void TableRowView::setSelectionHighlightStyle(TableHighlightStyle style) {
  if (style == style_) return;
  style_ = style;
  stateChanged();
}

BackgroundStyle TableRowView::interiorBackgroundStyle() const {
  return selected_ && emphasized_ && style_ == TableHighlightStyle::kRegular ? BackgroundStyle::kEmphasized
                                                                             : BackgroundStyle::kNormal;
}

void TableRowView::stateChanged() {
  setNeedsDisplay();
  BackgroundStyle interior = interiorBackgroundStyle();
  for (const std::shared_ptr<View>& sub : subviews()) sub->setBackgroundStyle(interior);
}

void TableRowView::drawRect(DrawContext& context, const Rect& dirtyRect) {
  if (!selected_ || style_ == TableHighlightStyle::kNone) return;
  context.setFillColor(emphasized_ ? selectionColor() : inactiveSelectionColor());
  // Filling only the dirty part is enough, as the selection is one flat colour.
  context.fillRect(dirtyRect);
}

}  // namespace kui
