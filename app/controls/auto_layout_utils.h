// Layout of a list of views with constraints made edge by edge, as the form views lay out their
// rows. The constraints are held by the views' superview, and each view stacked stops translating
// its autoresizing mask.
//
// Threads: main thread only, like every view.
#pragma once

#include <memory>
#include <vector>

#include "ui/kit/constraint.h"
#include "ui/kit/geometry.h"
#include "ui/kit/view.h"

namespace kestrun {

class AutoLayoutUtils {
 public:
  // Stacks the views, siblings in one superview, from top to bottom, and returns the constraints
  // made, in this order: the first view's top at the superview's top + insets.top; the last view's
  // bottom at the superview's bottom - insets.bottom; each view's leading edge at the superview's
  // leading + insets.left and its trailing edge at the superview's trailing - insets.right; each
  // later view's top at the bottom of the one before + spacing. One view is pinned on all four
  // sides; no views make no constraints. A view without a superview is not pinned to one.
  static std::vector<kui::ConstraintRef> autoWaterfallWithInsets(
      const std::vector<std::shared_ptr<kui::View>>& views, const kui::EdgeInsets& insets, double spacing);
};

}  // namespace kestrun
