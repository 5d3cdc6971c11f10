// The picture the inbox list shows while its place is empty. A stand-in until the inbox lands: a
// labelled placeholder, hidden at first; the list shows and hides it.
//
// Threads: main thread only.
#pragma once

#include "ui/kit/view.h"

namespace kestrun {

class ZeroInboxView : public kui::View {
 public:
  ZeroInboxView();
};

}  // namespace kestrun
