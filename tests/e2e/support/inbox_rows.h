// The main window's inbox list as its picture shows it: where the selected rows' plates stand and
// whether two rows show the same conversation. Read from the pixels where the list's layout
// (inbox_view_controller.h, item_cell_view.h) puts its rows.
//
// Plain functions; any thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ui/kit/testing/gtk/picture.h"

namespace e2e {

// The ground of the list, the selection's summary and the empty-inbox screen.
inline constexpr uint32_t kWhitePixel = 0xffffffffu;

// The spans of pixel rows of the selected rows' plates in the main window's picture, top first.
std::vector<std::pair<int, int>> selectedRowPlates(const kui::testing::Picture& picture);
// The texts of the list's row that begins at pixel row `top`, as far as the window shows them:
// the row's text column, without the row's edges, where a selection's plate draws its outline and
// an unselected row its separator, a line each.
kui::testing::Picture inboxRow(const kui::testing::Picture& picture, int top);
// Whether two rows' texts (inboxRow) show the same conversation, selected or not.
bool sameConversationRow(const kui::testing::Picture& a, const kui::testing::Picture& b);

}  // namespace e2e

namespace e2e {

// Swipes the main window's (`windowID`) list row through pixel row `y`: the pointer goes down at
// `startX`, moves in small steps at a user's pace in `direction` (+1 right, -1 left) until the row,
// which follows it damped, has travelled `distance` points, and goes up; then the pointer leaves
// the window so that no row shows it hovering. False when the input could not be sent.
bool swipeRow(unsigned long windowID, int y, int startX, double distance, int direction);

}  // namespace e2e

namespace e2e {

// Drags with the pointer down at (`x`, `fromY`) in window `windowID` straight up or down to `toY`,
// in small steps at a user's pace, a row's reordering seeing every step, and lets go there; then
// the pointer leaves the window. False when the input could not be sent.
bool dragVertically(unsigned long windowID, int x, int fromY, int toY);

}  // namespace e2e
