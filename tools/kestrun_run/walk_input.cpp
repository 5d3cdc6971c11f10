/*
 * Turns views and inbox rows into window points for real input to aim at, and throws when there is
 * no main window or an input was not taken.
 */
#include "walk_input.h"

#include <stdexcept>

#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/item_table_view.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_controller.h"

namespace kestrun_run {

kui::Rect inWindow(const kui::View& view) { return view.convertRectToView(view.bounds(), nullptr); }

std::shared_ptr<kui::Window> mainWindow() {
  const auto controller = kestrun::MainWindowController::createdMainWindowController();
  if (!controller || !controller->mainWindow()) throw std::runtime_error("no main window shows");
  return controller->mainWindow();
}

kui::Rect rowInWindow(int64_t row) {
  const std::shared_ptr<kestrun::ItemTableView>& table =
      kestrun::InboxViewController::inboxViewController()->itemTableView();
  // A null target converts to the window's own points. The result goes stale once the list scrolls
  // or its rows change, so ask again before each click.
  return table->convertRectToView(table->rectOfRow(row), nullptr);
}

kui::Point middle(const kui::Rect& rect) { return {rect.midX(), rect.midY()}; }

void check(bool sent, const std::string& what) {
  if (!sent) throw std::runtime_error("the X server took no " + what);
}

}  // namespace kestrun_run
