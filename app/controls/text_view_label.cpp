/*
 * Turns an editable text view into a static label; the intrinsic size is invalidated after the
 * base resize, so it is measured at the new width.
 */
#include "app/controls/text_view_label.h"

namespace kestrun {

KSTextViewLabel::KSTextViewLabel(const kui::Rect& frame) : kui::TextView(frame) {
  setDrawsBackground(false);
  setEditable(false);
  setSelectable(false);
}

void KSTextViewLabel::resizeWithOldSuperviewSize(kui::Size oldSuperviewSize) {
  kui::TextView::resizeWithOldSuperviewSize(oldSuperviewSize);
  invalidateIntrinsicContentSize();
}

}  // namespace kestrun
