/*
 * Opens e-mails in full-body windows of their own, at most one per e-mail id at a time. openEmail
 * makes the window, becomes its delegate and enters it in both the id map and the stacker;
 * windowWillClose takes it out of both, so the same e-mail can be opened again.
 */
#include "app/conversation/fullbody/full_body_email_window_controller.h"

#include <algorithm>
#include <vector>

#include "app/analytics/event_logger.h"
#include "app/analytics/view_stack.h"
#include "app/conversation/fullbody/full_body_email_window.h"
#include "ui/kit/app_services.h"
#include "ui/kit/process_slot.h"

namespace kestrun {
namespace {

kui::ProcessSlot<FullBodyEmailWindowController>& slot() {
  static auto* const controller = new kui::ProcessSlot<FullBodyEmailWindowController>;  // never destroyed
  return *controller;
}

kui::Screen mainScreen() {
  const std::vector<kui::Screen> screens = kui::AppServices::shared()->screens();
  return screens.empty() ? kui::Screen() : screens.front();
}

}  // namespace

// Made on demand, so the first call after reset() makes a new controller with an empty map.
std::shared_ptr<FullBodyEmailWindowController> FullBodyEmailWindowController::instance() {
  std::shared_ptr<FullBodyEmailWindowController> controller = slot().get();
  if (!controller) {
    controller = std::make_shared<FullBodyEmailWindowController>();
    slot().set(controller);
  }
  return controller;
}

void FullBodyEmailWindowController::reset() { slot().set(nullptr); }

FullBodyEmailWindowController::~FullBodyEmailWindowController() {
  // A window held elsewhere can outlive the controller, so its pointer back is cleared, unless
  // another delegate has since replaced this one.
  for (const auto& [emailID, window] : emailIDToWindows_) {
    if (window->delegate() == this) window->setDelegate(nullptr);
  }
}

void FullBodyEmailWindowController::openEmail(const Email& email) {
  PVViewStack::push("detail_message");
  PVEventLogger::openedDetailOfType("message", "none");
  const std::string emailID = email.emailID();
  // A repeated request is still pushed and logged above, but makes no second window.
  if (emailIDToWindows_.count(emailID) != 0) return;

  const kui::Screen screen = mainScreen();
  std::shared_ptr<FullBodyEmailWindow> window = FullBodyEmailWindow::create(email, screen);
  window->setReleasedWhenClosed(false);
  window->setDelegate(this);
  emailIDToWindows_[emailID] = window;
  stacker_.addAndPositionWindow(window, &screen);
  window->makeKeyAndOrderFront();
}

void FullBodyEmailWindowController::windowWillClose(kui::Window& window) {
  stacker_.removeWindow(window.shared_from_this());
  // Matched by address, as the map is keyed by e-mail id; an unlisted window changes nothing here.
  auto found = std::find_if(emailIDToWindows_.begin(), emailIDToWindows_.end(),
                            [&window](const auto& entry) { return entry.second.get() == &window; });
  if (found == emailIDToWindows_.end()) return;
  emailIDToWindows_.erase(found);
  window.setDelegate(nullptr);
}

}  // namespace kestrun
