// Placeholder definitions of the controller's key handling and menu validation, so that the
// controller links while they are being written: keys go on up the chain, every item is valid.
#include "app/shell/main_window_controller.h"

namespace kestrun {

bool MainWindowController::keyDown(const kui::Event& event) { return kui::WindowController::keyDown(event); }
void MainWindowController::keyUp(const kui::Event& event) { kui::WindowController::keyUp(event); }
void MainWindowController::flagsChanged(const kui::Event& event) { kui::WindowController::flagsChanged(event); }
void MainWindowController::hideHotkeyOverlay() {}
void MainWindowController::willMakeFirstResponder(kui::Responder* /*responder*/) {}
bool MainWindowController::validateUserInterfaceItem(kui::UserInterfaceItem& /*item*/) { return true; }

}  // namespace kestrun
