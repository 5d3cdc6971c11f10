/*
 * Stores the hosting row as a weak link and opts the cell out of autoresizing-mask constraints.
 */
#include "app/conversation/cell/email_cell_view.h"

#include <utility>

namespace kestrun {

EmailCellView::EmailCellView(std::weak_ptr<EmailThreadCellController> controller)
    : kui::View(kui::Rect()), controller_(std::move(controller)) {
  setTranslatesAutoresizingMaskIntoConstraints(false);
}

}  // namespace kestrun
