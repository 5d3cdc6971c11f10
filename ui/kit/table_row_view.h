// The view of one table row: it holds the row's cell view (table_view.h) and shows whether the row
// is selected. A table makes plain row views itself; its delegate may give its own (rowViewForRow),
// reused by identifier like cells. The default look draws the selection as a filled background
// when the table's highlight style is regular, and nothing with style none (rows that draw their
// own selected look).
//
// Threads: main thread only.
#pragma once

#include "ui/kit/color.h"
#include "ui/kit/view.h"

namespace kui {

enum class TableHighlightStyle : int { kNone = -1, kRegular = 0 };

class TableRowView : public View {
 public:
  using View::View;

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  TableHighlightStyle selectionHighlightStyle() const { return style_; }
  void setSelectionHighlightStyle(TableHighlightStyle style);
  // The selected background of the regular style.
  static Color selectionColor() { return Color::rgb255(0, 99, 225); }

  void drawRect(DrawContext& context, const Rect& dirtyRect) override;

 private:
  bool selected_ = false;
  TableHighlightStyle style_ = TableHighlightStyle::kRegular;
};

}  // namespace kui
