// Letting a chain of self-sizing views settle: a view whose size follows its content lays itself
// out, and while that changes its frame or the size it wants, its superview does the same, and so
// on up. The conversation's e-mail header calls it after it switches between collapsed and
// expanded.
//
// Threads: main thread only.
#pragma once

#include "ui/kit/geometry.h"
#include "ui/kit/view.h"

namespace kestrun {

// Implemented by views that size themselves to their content (the conversation's cells and
// headers); KTSettleLayoutUpwards walks up through the views that implement it.
class ManualResizing {
 public:
  virtual ~ManualResizing() = default;
  // Lays the view out (it may change its own frame) and returns the size it wants.
  virtual kui::Size updateLayoutAndReturnContentSize() = 0;
};

// Starting with `view`, while the view is ManualResizing: lays it out; stops when its frame did not
// change and the size it wants is its frame's size, else goes on with its superview. The walk also
// ends at the first view that is not ManualResizing and at the top of the tree, so each ancestor is
// visited at most once. A null view does nothing.
void KTSettleLayoutUpwards(kui::View* view);

// The same walk under the name the conversation's views use.
inline void KTRelayoutSuperviewChain(kui::View* view) { KTSettleLayoutUpwards(view); }

}  // namespace kestrun
