// The row view of every conversation row but the subject. It adds nothing to the kit's row view
// but its type: the table already keeps the cell filling the row, less the spacing, after every
// change of the row's frame, animated ones included (ui/kit/table_view.h), and the row must not
// place the cell itself, or the two placings fight while a row slides.
//
// Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include "ui/kit/table_row_view.h"

namespace kestrun {

class EmailThreadRealRowView : public kui::TableRowView {
 public:
  using kui::TableRowView::TableRowView;
};

}  // namespace kestrun
