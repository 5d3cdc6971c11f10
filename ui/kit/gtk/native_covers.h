// The kit's views that lie over native widgets. A native widget (a web page, an editing widget)
// stands over the canvas's drawing, so a kit view that the tree draws after it (a later sibling of
// the native view or of one of its ancestors, a control floating over a scroll view's content)
// would be hidden under it, and the widget would take its clicks: a page could then draw what it
// likes where the program's own control should be, and take the click meant for it.
//
// So the canvas draws each such view again over its native widgets, clipped to where they show
// (drawOver), and gives the pointer to the kit wherever the kit's own hit testing finds such a view
// (covers). Only views that show count (not hidden, opacity above 0); a view's reach is its frame
// and its layer's shadow.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <vector>

#include "ui/kit/geometry.h"
#include "ui/kit/view.h"

namespace kui {
class DrawContext;
}

namespace kui::gtk {

struct NativeCover {
  std::weak_ptr<View> view;
  Rect area;  // window coordinates: where the view reaches over one native widget that shows

  bool operator==(const NativeCover& other) const {
    return view.lock() == other.view.lock() && area == other.area;
  }
};

// A native widget's view and the part of it that shows, in window coordinates.
struct ShownNative {
  std::shared_ptr<View> view;
  Rect visible;
};

// The views drawn over the natives, in drawing order for each native.
std::vector<NativeCover> nativeCovers(const std::vector<ShownNative>& natives);

// Draws each cover's view, as the tree draws it, clipped to its area; `context` draws in window
// coordinates. Covers whose view has left `root`'s tree are passed over.
void drawCovers(const std::vector<NativeCover>& covers, const View& root, DrawContext& context);

// Whether a point (window coordinates) in a cover's area is the kit's: the tree's hit test there
// finds the cover's view or one of its subviews.
bool covers(const std::vector<NativeCover>& covers, View& root, Point point);

}  // namespace kui::gtk
