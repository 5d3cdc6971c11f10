// The view of one table row: it holds the row's cell view (table_view.h) and shows whether the row
// is selected. A table makes plain row views itself; its delegate may give its own (rowViewForRow),
// reused by identifier like cells. The default look draws the selection as a filled background
// when the table's highlight style is regular, and nothing with style none (rows that draw their
// own selected look).
//
// A selection is emphasized while the table has the keyboard in the key window: it fills with the
// strong selection colour and the cell lies on an emphasized background (view.h), so its text
// takes the selected-text colour. Otherwise a selected row fills with the quiet colour and its
// cell keeps the normal background. The row view gives its style to each subview it gets and to
// all of them when its state changes.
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
  bool isEmphasized() const { return emphasized_; }
  virtual void setEmphasized(bool emphasized);
  TableHighlightStyle selectionHighlightStyle() const { return style_; }
  void setSelectionHighlightStyle(TableHighlightStyle style);
  // The background the row's cell lies on: emphasized when the row is selected, emphasized and
  // drawn in the regular style; normal otherwise.
  BackgroundStyle interiorBackgroundStyle() const override;
  // The selected backgrounds of the regular style, emphasized and not.
  static Color selectionColor() { return Color::rgb255(0, 99, 225); }
  static Color inactiveSelectionColor() { return Color::rgb255(220, 220, 220); }

  void drawRect(DrawContext& context, const Rect& dirtyRect) override;

 private:
  // Redraws the row and gives its cell the interior style.
  void stateChanged();

  bool selected_ = false;
  bool emphasized_ = false;
  TableHighlightStyle style_ = TableHighlightStyle::kRegular;
};

}  // namespace kui
