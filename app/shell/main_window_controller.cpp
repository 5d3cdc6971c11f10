#include "app/shell/main_window_controller.h"

#include "app/compose/compose_windows_controller.h"
#include "app/controls/undo_manager.h"
#include "app/shell/ks_startup_options.h"

namespace kestrun {
namespace {

std::shared_ptr<MainWindowController>& shared() {
  static std::shared_ptr<MainWindowController> controller;
  return controller;
}

}  // namespace

std::shared_ptr<MainWindowController> MainWindowController::mainWindowController() {
  if (!shared()) shared() = std::make_shared<MainWindowController>();
  return shared();
}

std::shared_ptr<MainWindowController> MainWindowController::createdMainWindowController() { return shared(); }

void MainWindowController::reset() { shared().reset(); }

MainWindowController::MainWindowController() = default;
MainWindowController::~MainWindowController() = default;

void MainWindowController::launch() {
  isLaunched_ = true;
  if (std::optional<std::string> url = KSStartupOptions::consumeMailtoURL()) {
    createNewComposeWindowFromURL(*url);
  }
}

void MainWindowController::show() {}

void MainWindowController::tearDown() {}

void MainWindowController::windowDidResignKey(kui::Window& /*window*/) { hideHotkeyOverlay(); }

bool MainWindowController::createNewComposeWindowFromURL(const std::string& url) {
  ComposeWindowsController::composeWindowsController()->addComposeWindow(
      std::make_shared<ComposeWindow>(EmailTemplate(url)));
  return true;
}

}  // namespace kestrun
