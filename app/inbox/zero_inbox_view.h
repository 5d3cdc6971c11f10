// The picture the inbox list shows while its place is empty. A stand-in until the inbox lands: a
// labelled placeholder as large as its label (its intrinsic size, so that the window's constraints
// only need to place it), hidden at first; the list shows and hides it.
//
// Threads: main thread only.
#pragma once

#include "ui/kit/view.h"

namespace kestrun {

class ZeroInboxView : public kui::View {
 public:
  ZeroInboxView();

  kui::Size intrinsicContentSize() const override { return size_; }
  void fadeIn() { setHidden(false); }
  void fadeOut() { setHidden(true); }

 private:
  kui::Size size_;
};

}  // namespace kestrun
