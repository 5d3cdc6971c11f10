// The row of a contact suggestion: it draws neither a background nor the table's selection, since
// the cell draws the highlighted look itself, and so its cell always lies on the normal
// background. It knows whether it is the first or the last row shown.
//
// Made with std::make_shared and reused under kIdentifier. Threads: main thread only.
#pragma once

#include "ui/kit/draw_context.h"
#include "ui/kit/geometry.h"
#include "ui/kit/table_row_view.h"

namespace kestrun {

class ContactDropdownRowView : public kui::TableRowView {
 public:
  static constexpr const char* kIdentifier = "DROPDOWN_ROW";

  ContactDropdownRowView();

  void setIsFirstRow(bool isFirst, bool isLast) {
    isFirst_ = isFirst;
    isLast_ = isLast;
  }
  bool isFirstRow() const { return isFirst_; }
  bool isLastRow() const { return isLast_; }

  void drawRect(kui::DrawContext& /*context*/, const kui::Rect& /*dirtyRect*/) override {}

 private:
  bool isFirst_ = false;
  bool isLast_ = false;
};

}  // namespace kestrun
