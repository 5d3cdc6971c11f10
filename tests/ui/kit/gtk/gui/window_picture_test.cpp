// A real window draws its view tree: a table of 100,000 rows, a label and a button, as a user
// sees them. Its picture matches the expected one within a tolerance, and the same tree drawn
// again (in another window, and after scrolling away and back, which redraws only what changed)
// gives the same pixels.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/ui/kit/gtk/gui/table_window.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace kui::testing {
namespace {

constexpr int kTolerance = 24;  // per channel, for antialiasing that a renderer update may move

std::optional<Picture> expected(const std::string& name, const Picture& actual) {
  return expectedPicture(std::string(KESTRUN_SOURCE_DIR) + "/tests/ui/kit/gtk/gui/expected", name, actual);
}

class WindowPictureTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(installRealBackend()); }
};

TEST_F(WindowPictureTest, TableLabelAndButtonDrawAsExpected) {
  TableWindow rows;
  ASSERT_TRUE(showAndWait(rows.window));
  std::optional<Picture> picture = capture(*rows.window);
  ASSERT_TRUE(picture);
  savePicture(*picture, "table-window");
  ASSERT_EQ(picture->width(), 360);
  ASSERT_EQ(picture->height(), 280);

  // The table made only the rows in view (and its margin), not 100,000.
  EXPECT_LT(rows.table->rowsWithViews().size(), 20u);

  std::optional<Picture> wanted = expected("table-window", *picture);
  ASSERT_TRUE(wanted) << "no expected picture: run with KUI_UPDATE_PICTURES=1 and look at it";
  PictureDifference difference = picture->compare(*wanted, kTolerance);
  EXPECT_LT(difference.differingPixels, 40u) << "largest channel difference " << difference.largest;

  // Each row's label has ink where its text stands, and the space right of it has none.
  for (int64_t row = 0; row < 9; ++row) {
    Rect r = rows.rowInWindow(row);
    auto ink = [&](int x0, int x1) {
      int dark = 0;
      for (int y = static_cast<int>(r.minY()) + 4; y < static_cast<int>(r.maxY()) - 4; ++y) {
        for (int x = x0; x < x1; ++x) dark += Picture::channel(picture->at(x, y), 1) < 128;
      }
      return dark;
    };
    EXPECT_GT(ink(0, 60), 10) << "row " << row;
    EXPECT_EQ(ink(120, 340), 0) << "row " << row;
  }
}

TEST_F(WindowPictureTest, TheSameTreeDrawsTheSamePixels) {
  TableWindow first;
  ASSERT_TRUE(showAndWait(first.window));
  std::optional<Picture> before = capture(*first.window);
  ASSERT_TRUE(before);

  TableWindow second;
  ASSERT_TRUE(showAndWait(second.window));
  std::optional<Picture> other = capture(*second.window);
  ASSERT_TRUE(other);
  EXPECT_TRUE(before->compare(*other, 0).matches());

  // Scrolled far down and back: frames redraw only what moved, and end where they began.
  first.scroll->contentView()->scrollToPoint({0, 50000 * TableWindow::kRowHeight});
  ASSERT_TRUE(waitForFrame(*first.window));
  std::optional<Picture> away = capture(*first.window);
  ASSERT_TRUE(away);
  savePicture(*away, "table-window-row-50000");
  EXPECT_FALSE(before->compare(*away, 0).matches());
  first.scroll->contentView()->scrollToPoint({0, 0});
  ASSERT_TRUE(waitForFrame(*first.window));
  std::optional<Picture> back = capture(*first.window);
  ASSERT_TRUE(back);
  PictureDifference difference = before->compare(*back, 0);
  EXPECT_TRUE(difference.matches()) << difference.differingPixels << " pixels differ";
}

}  // namespace
}  // namespace kui::testing
