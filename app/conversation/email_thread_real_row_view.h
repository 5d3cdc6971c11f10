// The row view of every conversation row but the subject: whenever its frame is set it gives its
// cell (its subview, when it has one) a frame equal to its own bounds, so the cell follows the row
// through every resize, animated ones included. The table then places the cell inside the row
// with its spacing as it places every cell (ui/kit/table_view.h).
//
// Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include "ui/kit/table_row_view.h"

namespace kestrun {

class EmailThreadRealRowView : public kui::TableRowView {
 public:
  using kui::TableRowView::TableRowView;

  void setFrame(const kui::Rect& frame) override;
};

}  // namespace kestrun
