// The main window's sidebar as its picture shows it: the lines of text its rows draw, read from the
// pixels where the row's layout (sidebar_view_cell.h) puts the icon, the title and the count, under
// the window's title bar. A test finds the rows from the selected one.
//
// Plain functions; any thread.
#pragma once

#include <string>
#include <vector>

#include "ui/kit/testing/gtk/picture.h"

namespace e2e {

// The sidebar's left edge in the main window (the main window's layout).
int sidebarLeft();
// Where the main window's panes (the sidebar, the list) begin in its picture: under the menu bar
// the UI kit draws across the window's top, a band of its own colour, and the window's own title
// bar, which holds the search field.
int panesTop(const kui::testing::Picture& picture);

// A line of text drawn in a sidebar row: the span of pixel rows it inks, whether the row's icon
// stands beside it, and whether it stands on the plate of the selected row.
struct SidebarLine {
  int top = 0, bottom = 0;
  bool withIcon = false;
  bool selected = false;

  int middle() const { return (top + bottom) / 2; }
};

// The lines of text in the sidebar column of the main window's picture, top first.
std::vector<SidebarLine> sidebarLines(const kui::testing::Picture& picture);
// The first selected line's index; lines.size() when none is.
size_t selectedLine(const std::vector<SidebarLine>& lines);
// The lines as a failure message shows them: "top-bottom [icon] [selected];" each.
std::string describe(const std::vector<SidebarLine>& lines);

}  // namespace e2e
