/*
 * Sets a text view up as a passive label whose height follows its text at the frame's current
 * width, so the width must be set first.
 */
#include "app/conversation/cell/email_text_label.h"

#include <algorithm>

#include "ui/kit/text_measurer.h"

namespace kestrun {

EmailTextLabel::EmailTextLabel(const kui::Rect& frame) : KTTextView(frame) {
  setEditable(false);
  setSelectable(false);
  setDrawsBackground(false);
  setDeferMouseDown(true);
}

void EmailTextLabel::sizeToFit() {
  const double width = frame().width();
  const double height = attributedString().isEmpty()
                            ? 0
                            : kui::TextMeasurer::current()->boundingRect(attributedString(), width).height();
  // With a maximum height of 50, text 80 high gives 50 and text 30 high stays 30.
  setFrameSize({width, std::min(height, maxSize_.height)});
}

void EmailTextLabel::layout() {
  // Set before the base layout, as it also invalidates the intrinsic size, which would otherwise
  // still be measured at the old width.
  setPreferredMaxLayoutWidth(frame().width());
  KTTextView::layout();
}

}  // namespace kestrun
