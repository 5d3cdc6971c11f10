#include "e2e/support/inbox_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/controls/palette.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/item_cell_view.h"
#include "app/shell/main_window_controller.h"

namespace e2e {

using kui::testing::Picture;

// File-local; a named namespace, as the test program compiles in unity batches.
namespace inbox_rows {

constexpr int kRowHeight = static_cast<int>(kestrun::InboxViewController::kItemRowHeight);
constexpr int kListLeft = static_cast<int>(kestrun::MainWindowController::kSearchFieldLeftMargin);
// The rows' width, without the list's scroller, which changes with the number of rows.
constexpr int kRowWidth = static_cast<int>(kestrun::ItemCellView::kContentWidth);
// The list's ground.
constexpr uint32_t kWhitePixel = 0xffffffffu;

}  // namespace inbox_rows

std::vector<std::pair<int, int>> selectedRowPlates(const Picture& picture) {
  // The plate is the only thing drawn at the list's left edge taller than half a row (a row's
  // separator begins further in).
  std::vector<std::pair<int, int>> plates;
  const int x = inbox_rows::kListLeft + 2;
  int top = -1;
  for (int y = 0; y <= picture.height(); ++y) {
    const bool inked = y < picture.height() && picture.at(x, y) != inbox_rows::kWhitePixel;
    if (inked && top < 0) top = y;
    if (!inked && top >= 0) {
      if (y - top >= inbox_rows::kRowHeight / 2) plates.emplace_back(top, y);
      top = -1;
    }
  }
  return plates;
}

Picture inboxRow(const Picture& picture, int top) {
  return picture.crop(inbox_rows::kListLeft, top, inbox_rows::kRowWidth, inbox_rows::kRowHeight);
}

bool sameConversationRow(const Picture& a, const Picture& b) {
  // Selection grounds a row in the lightest grey for white, which moves no pixel by more than the
  // two grounds differ (text blends into either); what else it changes, a separator line, stays
  // within one line of the row's width. Two conversations' text differs in far more pixels.
  const kui::Color& grey = kestrun::PellavineColor::kestrunLightestGrayColor();
  const int tolerance = static_cast<int>(std::ceil(255 * (1 - std::min({grey.red, grey.green, grey.blue}))));
  const kui::testing::PictureDifference difference = a.compare(b, tolerance);
  return !difference.sizesDiffer && difference.differingPixels <= static_cast<size_t>(inbox_rows::kRowWidth);
}

}  // namespace e2e
