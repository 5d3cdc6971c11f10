/*
 * Checks two path helpers by comparing the text description of the paths they return. One builds a
 * rounded rectangle whose top or bottom may be left square, the other copies a path and closes its
 * last open subpath.
 */
#include "app/controls/bezier_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrun {
namespace {

TEST(BezierPathsTest, UnroundedEndsArePushedOutOfTheRectangle) {
  struct Case {
    bool top;
    bool bottom;
    bool inset;
    std::string path;
  };
  // An end that isn't rounded moves out by 40, the rectangle's height, so its round corners lie
  // outside the given area. Without a round top, y goes from 0 to -40 and the height from 40 to
  // 80; with neither end round the height is 120. The inset then takes 0.5 off each side, as in
  // 100 x 80 becoming 99 x 79 at (0.5, 0.5).
  const Case cases[] = {
      {true, true, false, "roundedRect((0, 0, 100, 40) radii 6 6 6 6)"},
      {true, false, false, "roundedRect((0, 0, 100, 80) radii 6 6 6 6)"},
      {true, false, true, "roundedRect((0.5, 0.5, 99, 79) radii 6 6 6 6)"},
      {false, true, false, "roundedRect((0, -40, 100, 80) radii 6 6 6 6)"},
      {false, false, false, "roundedRect((0, -40, 100, 120) radii 6 6 6 6)"},
      {false, false, true, "roundedRect((0.5, -39.5, 99, 119) radii 6 6 6 6)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(KestrunBezierPath::bezierPathWithRoundedRect({0, 0, 100, 40}, 6, 6, c.top, c.bottom, c.inset)
                  .description(),
              c.path);
  }
  // One radius rounds a corner: the smaller keeps it inside both.
  EXPECT_EQ(
      KestrunBezierPath::bezierPathWithRoundedRect({0, 0, 100, 40}, 8, 3, true, true, false).description(),
      "roundedRect((0, 0, 100, 40) radii 3 3 3 3)");
}

TEST(BezierPathsTest, TheCopyEndsWithItsLastSubpathClosed) {
  struct Case {
    kui::Path path;
    std::string copy;
  };
  // Only the end of the path decides: a Z is added when the last subpath has drawn something and
  // is still open, and earlier subpaths keep their form.
  const Case cases[] = {
      {kui::Path().moveTo({0, 0}).lineTo({10, 0}).lineTo({10, 10}), "M(0, 0) L(10, 0) L(10, 10) Z"},
      {kui::Path().moveTo({0, 0}).curveTo({1, 1}, {2, 2}, {3, 0}), "M(0, 0) C(1, 1)(2, 2)(3, 0) Z"},
      // Closed already: nothing added.
      {kui::Path().moveTo({0, 0}).lineTo({10, 0}).close(), "M(0, 0) L(10, 0) Z"},
      {kui::Path().moveTo({0, 0}).lineTo({5, 5}).close().moveTo({1, 1}).lineTo({2, 2}),
       "M(0, 0) L(5, 5) Z M(1, 1) L(2, 2) Z"},
      // Whole shapes are closed subpaths; an open line before one is left as it is.
      {kui::Path().moveTo({0, 0}).lineTo({5, 5}).addRect({0, 0, 4, 4}), "M(0, 0) L(5, 5) rect(0, 0, 4, 4)"},
      {kui::Path::oval({0, 0, 4, 4}).lineTo({9, 9}), "oval(0, 0, 4, 4) L(9, 9) Z"},
      // A lone move draws nothing to close.
      {kui::Path().moveTo({3, 3}), "M(3, 3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copy);
    const std::optional<kui::Path> copy = BezierPathQuartzUtilities::newQuartzPath(c.path);
    // Stops before the copy is dereferenced, since an optional without a value must not be read.
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->description(), c.copy);
  }
  // An empty path gives no copy at all, unlike the lone move above, which is copied unchanged.
  EXPECT_FALSE(BezierPathQuartzUtilities::newQuartzPath(kui::Path()).has_value());
}

}  // namespace
}  // namespace kestrun
