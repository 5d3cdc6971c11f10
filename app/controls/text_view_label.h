// A label of several lines built on a text view: no background, neither editable nor selectable.
// Its intrinsic size is its width and the height of its text wrapped at that width, and it asks
// for layout again whenever its text or its superview's size changes.
//
// Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include "ui/kit/text_view.h"

namespace kestrun {

class KSTextViewLabel : public kui::TextView {
 public:
  KSTextViewLabel() : KSTextViewLabel(kui::Rect()) {}
  explicit KSTextViewLabel(const kui::Rect& frame);

  void resizeWithOldSuperviewSize(kui::Size oldSuperviewSize) override;
};

}  // namespace kestrun
