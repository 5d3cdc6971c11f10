// The plain label of the conversation's cells: a text view that cannot be edited or selected, draws
// no background and passes its mouse-downs on to the view behind it, so that a click on a label
// counts as a click on its cell.
//
// It wraps at its own width: each layout pass takes the frame's width as the preferred width, so a
// label placed by constraints reports the height of its text at the width they gave it.
// sizeToFit keeps the width and makes the label as high as its text at that width, at most
// maxSize().height (unbounded by default); an empty text is 0 high.
//
// Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include <limits>

#include "app/conversation/cell/kt_text_view.h"

namespace kestrun {

class EmailTextLabel : public KTTextView {
 public:
  EmailTextLabel() : EmailTextLabel(kui::Rect()) {}
  explicit EmailTextLabel(const kui::Rect& frame);

  // The largest size sizeToFit gives; only the height bounds it, as the width stays.
  kui::Size maxSize() const { return maxSize_; }
  void setMaxSize(kui::Size size) { maxSize_ = size; }
  // The frame's height becomes that of the text laid out at the frame's width.
  void sizeToFit();

  void layout() override;

 private:
  kui::Size maxSize_{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
};

}  // namespace kestrun
