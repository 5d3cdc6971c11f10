/*
 * Sets the row's first subview, when it has one, to the row's bounds after each setFrame.
 */
#include "app/conversation/email_thread_real_row_view.h"

namespace kestrun {

void EmailThreadRealRowView::setFrame(const kui::Rect& frame) {
  kui::TableRowView::setFrame(frame);
  if (subviews().empty()) return;
  const std::shared_ptr<kui::View>& cell = subviews().front();
  if (cell->frame() != bounds()) cell->setFrame(bounds());
}

}  // namespace kestrun
