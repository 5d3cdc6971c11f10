#include "app/controls/settle_layout.h"

#include <memory>

namespace kestrun {

void KTSettleLayoutUpwards(kui::View* view) {
  kui::View* current = view;
  while (current != nullptr) {
    auto* resizing = dynamic_cast<ManualResizing*>(current);
    if (resizing == nullptr) return;
    // Held while its layout runs: the layout may take the view out of its superview, which then
    // no longer keeps it alive.
    const std::shared_ptr<kui::View> hold = current->weak_from_this().lock();
    const kui::Rect before = current->frame();
    const kui::Size wanted = resizing->updateLayoutAndReturnContentSize();
    if (current->frame() == before && wanted == before.size) return;
    current = current->superview();
  }
}

}  // namespace kestrun
