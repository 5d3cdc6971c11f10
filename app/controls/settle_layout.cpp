/*
 * Lays out a view and then its superviews in turn, until one comes out unchanged or is not
 * self-sizing.
 */
#include "app/controls/settle_layout.h"

namespace kestrun {

void KTSettleLayoutUpwards(kui::View* view) {
  for (kui::View* current = view; current != nullptr; current = current->superview()) {
    auto* resizing = dynamic_cast<ManualResizing*>(current);
    if (resizing == nullptr) return;
    const kui::Rect before = current->frame();
    const kui::Size wanted = resizing->updateLayoutAndReturnContentSize();
    // Both tests are needed: a view may keep a frame 40 high yet ask for 60, and its superview
    // must then still run.
    if (current->frame() == before && wanted == before.size) return;
  }
}

}  // namespace kestrun
