#include "app/compose/contact/contact_dropdown_row_view.h"

namespace kestrun {

ContactDropdownRowView::ContactDropdownRowView() {
  setIdentifier(kIdentifier);
  // No selected look of the row's own, and no emphasized background under the cell.
  setSelectionHighlightStyle(kui::TableHighlightStyle::kNone);
}

}  // namespace kestrun
