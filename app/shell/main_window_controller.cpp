#include "app/shell/main_window_controller.h"

#include "app/compose/compose_windows_controller.h"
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

void MainWindowController::launch() {
  calls_.push_back("launch");
  launched_ = true;
  if (std::optional<std::string> url = KSStartupOptions::consumeMailtoURL()) {
    createNewComposeWindowFromURL(*url);
  }
}

void MainWindowController::show() { calls_.push_back("show"); }

void MainWindowController::tearDown() {
  calls_.push_back("tearDown");
  launched_ = false;
}

void MainWindowController::createNewComposeWindowFromURL(const std::string& url) {
  calls_.push_back("createNewComposeWindowFromURL " + url);
  ComposeWindowsController::composeWindowsController()->addComposeWindow(
      std::make_shared<ComposeWindow>(EmailTemplate(url)));
}

}  // namespace kestrun
