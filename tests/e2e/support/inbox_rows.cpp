#include "e2e/support/inbox_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/controls/palette.h"
#include "app/inbox/anim_consts.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/item_cell_view.h"
#include "app/shell/main_window_controller.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace e2e {

using kui::testing::Picture;

// File-local; a named namespace, as the test program compiles in unity batches.
namespace inbox_rows {

constexpr int kRowHeight = static_cast<int>(kestrun::InboxViewController::kItemRowHeight);
constexpr int kListLeft = static_cast<int>(kestrun::MainWindowController::kSearchFieldLeftMargin);
// The column of a row's texts, across; down, the row but for its edges.
constexpr int kTextLeft = kListLeft + static_cast<int>(kestrun::ItemCellView::kTextLeft);
constexpr int kTextWidth = static_cast<int>(kestrun::ItemCellView::kTextWidth);
constexpr int kRowEdge = 2;

}  // namespace inbox_rows

std::vector<std::pair<int, int>> selectedRowPlates(const Picture& picture) {
  // The plate is the only thing drawn at the list's left edge taller than half a row (a row's
  // separator begins further in).
  std::vector<std::pair<int, int>> plates;
  const int x = inbox_rows::kListLeft + 2;
  int top = -1;
  for (int y = 0; y <= picture.height(); ++y) {
    const bool inked = y < picture.height() && picture.at(x, y) != kWhitePixel;
    if (inked && top < 0) top = y;
    if (!inked && top >= 0) {
      if (y - top >= inbox_rows::kRowHeight / 2) plates.emplace_back(top, y);
      top = -1;
    }
  }
  return plates;
}

Picture inboxRow(const Picture& picture, int top) {
  return picture.crop(inbox_rows::kTextLeft, top + inbox_rows::kRowEdge, inbox_rows::kTextWidth,
                      inbox_rows::kRowHeight - 2 * inbox_rows::kRowEdge);
}

bool sameConversationRow(const Picture& a, const Picture& b) {
  // Selection grounds a row in the lightest grey for white, which moves no pixel by more than the
  // two grounds differ (text blends into either); the rest of what selecting and reading change
  // (the plate's outline, the unread mark) stands outside the texts' column.
  const kui::Color& grey = kestrun::PellavineColor::kestrunLightestGrayColor();
  const int tolerance = static_cast<int>(std::ceil(255 * (1 - std::min({grey.red, grey.green, grey.blue}))));
  return a.compare(b, tolerance).matches();
}

}  // namespace e2e

namespace e2e {

bool swipeRow(unsigned long windowID, int y, int startX, double distance, int direction) {
  const kestrun::AnimConsts& tuning = kestrun::AnimConsts::inst();
  // Small enough that no move outruns the swipe's velocity cap, which would count it for less.
  constexpr double kStep = 8;
  const std::string window = std::to_string(windowID), row = std::to_string(y);
  double travelled = 0;
  int x = startX;
  std::vector<std::string> input = {"mousemove", "--sync", "--window", window, std::to_string(x), row, "mousedown", "1"};
  while (travelled < distance) {
    travelled += tuning.deltaXForCurrentX(travelled, kStep);
    x += direction * static_cast<int>(kStep);
    input.insert(input.end(), {"sleep", "0.02", "mousemove", "--window", window, std::to_string(x), row});
  }
  input.insert(input.end(), {"sleep", "0.02", "mouseup", "1", "mousemove", "10000", "10000"});
  return kui::testing::xdotool(input);
}

}  // namespace e2e

namespace e2e {

bool dragVertically(unsigned long windowID, int x, int fromY, int toY) {
  constexpr int kStep = 4;
  const std::string window = std::to_string(windowID), column = std::to_string(x);
  std::vector<std::string> input = {"mousemove", "--sync", "--window", window, column, std::to_string(fromY),
                                    "mousedown", "1"};
  for (int y = fromY; y != toY;) {
    y = toY > y ? std::min(y + kStep, toY) : std::max(y - kStep, toY);
    input.insert(input.end(), {"sleep", "0.02", "mousemove", "--window", window, column, std::to_string(y)});
  }
  input.insert(input.end(), {"sleep", "0.02", "mouseup", "1", "mousemove", "10000", "10000"});
  return kui::testing::xdotool(input);
}

}  // namespace e2e
