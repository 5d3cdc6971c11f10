// What of a window must be drawn again. The tracker remembers, for each layer drawn last time,
// where it stood on the window (its bounds through every transform above it, cut by the layers
// that mask to their bounds) and how opaque it was (through its ancestors), and compares that with
// the layer tree as it is now (presentation values, so running animations count). A layer's old
// and new boxes are dirty when it appeared, went, moved, changed size, transform or opacity, or
// asked to be drawn again (Layer::needsDisplay). A layer with running animations stays dirty, and
// the result says so, so that the next frame comes.
//
// A view that draws outside its bounds (other than its layer's shadow) leaves what it drew there
// until something redraws it.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "ui/kit/geometry.h"
#include "ui/kit/layer.h"

namespace kui::gtk {

class DamageTracker {
 public:
  struct Result {
    std::vector<Rect> dirty;  // window coordinates, may overlap
    bool animating = false;
  };

  // Compares the tree under `root` (drawn at the window's origin, within `windowBounds`) with the
  // last call's and remembers it.
  Result update(const std::shared_ptr<Layer>& root, const Rect& windowBounds);
  // Forgets what was drawn: the next update finds the whole tree dirty.
  void invalidate() { seen_.clear(); }

 private:
  struct Seen {
    std::weak_ptr<Layer> layer;
    Rect box;
    double opacity = 1;
  };
  struct Walk;

  std::unordered_map<const Layer*, Seen> seen_;
};

}  // namespace kui::gtk
