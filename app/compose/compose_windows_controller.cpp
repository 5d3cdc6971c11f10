#include "app/compose/compose_windows_controller.h"

namespace kestrun {
namespace {

std::shared_ptr<ComposeWindowsController>& shared() {
  static std::shared_ptr<ComposeWindowsController> controller;
  return controller;
}

}  // namespace

ComposeWindow::ComposeWindow(std::optional<EmailTemplate> emailTemplate)
    : kui::Window(kContentSize), template_(std::move(emailTemplate)) {
  setContentView(composeView_);
}

ComposeWindow::ComposeWindow(int, std::optional<std::string>, std::optional<std::string> toEmailAddress,
                             std::optional<std::string> initialSubject, bool)
    : kui::Window(kContentSize),
      toEmailAddress_(std::move(toEmailAddress)),
      initialSubject_(std::move(initialSubject)) {
  setContentView(composeView_);
}

std::shared_ptr<ComposeWindowsController> ComposeWindowsController::composeWindowsController() {
  if (!shared()) shared() = std::make_shared<ComposeWindowsController>();
  return shared();
}

std::shared_ptr<ComposeWindowsController> ComposeWindowsController::createdComposeWindowsController() {
  return shared();
}

void ComposeWindowsController::addComposeWindow(const std::shared_ptr<ComposeWindow>& window) {
  calls_.push_back("addComposeWindow" +
                   (window->emailTemplate() ? " " + window->emailTemplate()->generateMailtoLink() : std::string()));
  windows_.push_back(window);
}

std::shared_ptr<ComposeWindow> ComposeWindowsController::createNewComposeWindowWithOptions(
    int options, std::optional<std::string> fromEmailID, std::optional<std::string> toEmailAddress,
    std::optional<std::string> initialSubject, bool showDismissButton) {
  auto window = std::make_shared<ComposeWindow>(options, std::move(fromEmailID), std::move(toEmailAddress),
                                                std::move(initialSubject), showDismissButton);
  addComposeWindow(window);
  return window;
}

void ComposeWindowsController::tearDown() {
  calls_.push_back("tearDown");
  if (shared().get() == this) shared().reset();
}

}  // namespace kestrun
