#include "ui/kit/table_row_view.h"

#include "ui/kit/draw_context.h"

namespace kui {

void TableRowView::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  setNeedsDisplay();
}

void TableRowView::setSelectionHighlightStyle(TableHighlightStyle style) {
  if (style == style_) return;
  style_ = style;
  setNeedsDisplay();
}

void TableRowView::drawRect(DrawContext& context, const Rect& dirtyRect) {
  if (!selected_ || style_ == TableHighlightStyle::kNone) return;
  context.setFillColor(selectionColor());
  context.fillRect(dirtyRect);
}

}  // namespace kui
