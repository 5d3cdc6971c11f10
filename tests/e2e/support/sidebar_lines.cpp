#include "e2e/support/sidebar_lines.h"

#include <cstdint>

#include "app/controls/kt_window.h"
#include "app/inbox/sidebar/sidebar_view_cell.h"
#include "app/shell/main_window_controller.h"

namespace e2e {

using kestrun::MainWindowController;
using kestrun::SidebarViewCell;

int sidebarLeft() { return static_cast<int>(MainWindowController::kPaneMargin); }

int panesTop(const kui::testing::Picture& picture) {
  // The menu bar's colour runs down the window's left edge, left of the window's buttons.
  const int titleBar = static_cast<int>(kestrun::KTWindow::kTitleBarHeight);
  int menuBar = 0;
  while (menuBar < picture.height() && picture.at(0, menuBar) == picture.at(0, 0)) ++menuBar;
  // A band as tall as the title bar is the title bar's own colour: there is no menu bar.
  if (menuBar >= titleBar) menuBar = 0;
  return menuBar + titleBar;
}

std::vector<SidebarLine> sidebarLines(const kui::testing::Picture& picture) {
  const int left = sidebarLeft();
  const int iconLeft =
      left + static_cast<int>(SidebarViewCell::kIconCenterX - SidebarViewCell::kNoIconSide / 2);
  const int iconRight =
      left + static_cast<int>(SidebarViewCell::kIconCenterX + SidebarViewCell::kNoIconSide / 2);
  const int textLeft = left + static_cast<int>(SidebarViewCell::kTextX);
  const int textRight = left + static_cast<int>(SidebarViewCell::kTextX + SidebarViewCell::kTextWidth);
  // The selected row's plate begins at the row's left edge; the column is blank beyond it.
  const int plateLeft = left + 1;
  const int beyondPlate = left + static_cast<int>(SidebarViewCell::kSelectedWidth) + 4;
  if (picture.width() <= beyondPlate) return {};
  // A pixel inks when it differs from its row's own background, read between the icon and the text.
  auto inks = [&](int y, int from, int to) {
    const uint32_t background = picture.at(textLeft - 2, y);
    for (int x = from; x < to; ++x)
      if (picture.at(x, y) != background) return true;
    return false;
  };
  std::vector<SidebarLine> lines;
  bool inLine = false;
  for (int y = panesTop(picture); y < picture.height(); ++y) {
    const bool text = inks(y, textLeft, textRight);
    if (text && !inLine)
      lines.push_back({y, y, false, picture.at(plateLeft, y) != picture.at(beyondPlate, y)});
    if (text) {
      lines.back().bottom = y;
      lines.back().withIcon = lines.back().withIcon || inks(y, iconLeft, iconRight);
    }
    inLine = text;
  }
  return lines;
}

size_t selectedLine(const std::vector<SidebarLine>& lines) {
  size_t line = 0;
  while (line < lines.size() && !lines[line].selected) ++line;
  return line;
}

std::string describe(const std::vector<SidebarLine>& lines) {
  std::string text;
  for (const SidebarLine& line : lines)
    text += " " + std::to_string(line.top) + "-" + std::to_string(line.bottom) +
            (line.withIcon ? " icon" : "") + (line.selected ? " selected" : "") + ";";
  return text;
}

}  // namespace e2e
