/*
 * Carries out the few commands that end at the window itself and otherwise leans on its
 * controller. The constructor ties action names to methods, and validateUserInterfaceItem says
 * when those actions may run. Undo and first-responder changes go through the weakly held
 * controller, and both cope with its absence.
 */
#include "app/shell/main_window.h"

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/triage_values.h"
#include "app/controls/menu_actions.h"
#include "app/controls/undo_manager.h"
#include "app/conversation/kt_html_printer.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/shell/main_window_controller.h"

namespace kestrun {

MainWindow::MainWindow(const kui::Rect& contentRect, uint64_t styleMask) : KTWindow(contentRect, styleMask) {
  setHasSeparator(true);
  setTitleBarHeight(kTitleBarHeight);
  setCollectionBehavior(kCollectionBehavior);
  handleAction("zoom", [this](kui::Responder*) { zoom(); });
  handleAction(actions::kPrintEmail, [this](kui::Responder*) { printEmail(); });
  handleAction("undo", [this](kui::Responder*) { undo(); });
}

void MainWindow::zoom() { toggleFullScreen(); }

KTUndoManager* MainWindow::getActiveUndoManager() {
  std::shared_ptr<MainWindowController> owner = controller();
  // The address stays good while the controller lives, since the controller owns the manager;
  // callers use it at once.
  return owner ? &owner->windowWillReturnUndoManager(*this) : nullptr;
}

void MainWindow::undo() {
  if (KTUndoManager* manager = getActiveUndoManager()) manager->undo();
}

bool MainWindow::makeFirstResponder(kui::Responder* responder) {
  // The controller hears of the change while the old first responder is still in place.
  if (std::shared_ptr<MainWindowController> owner = controller()) owner->willMakeFirstResponder(responder);
  return KTWindow::makeFirstResponder(responder);
}

void MainWindow::printEmail() {
  std::shared_ptr<InboxViewController> inbox = InboxViewController::createdInboxViewController();
  if (!inbox) return;
  const std::vector<std::string> selected = inbox->selectedItemIDList();
  // Validation makes the same check, but the action can also arrive without it.
  if (selected.size() != 1) return;
  std::optional<Item> item = Api::itemWithID(selected.front());
  // An item the core no longer has counts as not spam, so the flag passed on is true for it.
  const bool spam = item && item->state() == ItemState::Spam;
  KTHTMLPrinter::printHTML(Api::printConversation(selected.front()), !spam);
}

bool MainWindow::validateUserInterfaceItem(kui::UserInterfaceItem& item) {
  // This comes before the action tests, so a hidden window allows nothing.
  if (!isVisible()) return false;
  if (item.action == actions::kPrintEmail) {
    std::shared_ptr<InboxViewController> inbox = InboxViewController::createdInboxViewController();
    return inbox && inbox->numberOfRowsSelected() == 1;
  }
  if (item.action == "undo") {
    KTUndoManager* manager = getActiveUndoManager();
    return manager != nullptr && manager->canUndo();
  }
  if (item.action == "redo") return false;
  return true;
}

}  // namespace kestrun
