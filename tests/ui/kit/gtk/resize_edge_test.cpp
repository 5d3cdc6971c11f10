// Where a window without decoration resizes from: a band of kResizeMargin along each edge, and
// corners that reach kResizeCorner along the edges they join.
#include <gtest/gtest.h>

#include "ui/kit/gtk/window_canvas.h"

namespace kui::gtk {
namespace {

TEST(ResizeEdgeTest, EdgesAndCornersOfAWindow) {
  const Size size{300, 200};
  struct Case {
    Point at;
    std::optional<GdkSurfaceEdge> edge;
  };
  for (const Case& c : {
           Case{{150, 100}, std::nullopt},
           Case{{4, 100}, std::nullopt},  // just past the band
           Case{{295, 100}, std::nullopt},
           Case{{0, 100}, GDK_SURFACE_EDGE_WEST},
           Case{{3.5, 100}, GDK_SURFACE_EDGE_WEST},
           Case{{299, 100}, GDK_SURFACE_EDGE_EAST},
           Case{{296, 100}, GDK_SURFACE_EDGE_EAST},
           Case{{150, 0}, GDK_SURFACE_EDGE_NORTH},
           Case{{150, 199}, GDK_SURFACE_EDGE_SOUTH},
           Case{{0, 0}, GDK_SURFACE_EDGE_NORTH_WEST},
           Case{{299, 0}, GDK_SURFACE_EDGE_NORTH_EAST},
           Case{{0, 199}, GDK_SURFACE_EDGE_SOUTH_WEST},
           Case{{299, 199}, GDK_SURFACE_EDGE_SOUTH_EAST},
           // Along an edge, the corner reaches further than the band.
           Case{{15, 199}, GDK_SURFACE_EDGE_SOUTH_WEST},
           Case{{16, 199}, GDK_SURFACE_EDGE_SOUTH},
           Case{{299, 184.5}, GDK_SURFACE_EDGE_SOUTH_EAST},
           Case{{299, 183}, GDK_SURFACE_EDGE_EAST},
           Case{{285, 0}, GDK_SURFACE_EDGE_NORTH_EAST},
           // Outside the window (a pointer grabbed past its edge) is no edge.
           Case{{-1, 100}, std::nullopt},
           Case{{300, 100}, std::nullopt},
           Case{{150, 200}, std::nullopt},
       }) {
    EXPECT_EQ(resizeEdgeAt(size, c.at), c.edge) << c.at.x << ", " << c.at.y;
  }
}

}  // namespace
}  // namespace kui::gtk
