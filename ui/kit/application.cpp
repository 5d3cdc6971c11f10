/*
 * Routes actions to responders and keeps weak records of windows: the key one, the main one and
 * the visible ones from front to back. Both status setters go through change(), which tells the
 * windows and the observers; orderOut() uses the stacking order to hand status on. sendAction()
 * and validate() both rest on targetForAction(), so an item is validated by the same responder
 * that would perform it.
 */
#include "ui/kit/application.h"

#include <algorithm>

#include "ui/kit/notification_center.h"
#include "ui/kit/window.h"

namespace kui {

namespace {

// Tells the old and the new window and posts the notifications, old first.
void change(std::weak_ptr<Window>& slot, const std::shared_ptr<Window>& window, bool key) {
  // Holding the old window here keeps it alive through its resign call and notification. An
  // expired slot reads as null, so setting null on it does nothing.
  std::shared_ptr<Window> old = slot.lock();
  if (old == window) return;
  // Stored before anyone is told, so an observer that asks for the key or main window already gets
  // the new one.
  slot = window;
  NotificationCenter& center = NotificationCenter::defaultCenter();
  if (old) {
    key ? old->resignKeyWindow() : old->resignMainWindow();
    center.post(key ? kWindowDidResignKeyNotification : kWindowDidResignMainNotification, old.get());
  }
  if (window) {
    key ? window->becomeKeyWindow() : window->becomeMainWindow();
    center.post(key ? kWindowDidBecomeKeyNotification : kWindowDidBecomeMainNotification, window.get());
  }
}

}  // namespace

Application& Application::shared() {
  static Application* const application = new Application;  // lives as long as the process
  return *application;
}

void Application::setKeyWindow(const std::shared_ptr<Window>& window) { change(keyWindow_, window, true); }

void Application::setMainWindow(const std::shared_ptr<Window>& window) { change(mainWindow_, window, false); }

void Application::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  NotificationCenter::defaultCenter().post(
      active ? kApplicationDidBecomeActiveNotification : kApplicationDidResignActiveNotification, nullptr);
}

std::vector<std::shared_ptr<Window>> Application::orderedWindows() const {
  std::vector<std::shared_ptr<Window>> windows;
  for (const std::weak_ptr<Window>& w : ordered_) {
    if (std::shared_ptr<Window> window = w.lock()) windows.push_back(std::move(window));
  }
  return windows;
}

void Application::orderFront(Window& window) {
  eraseWindow(ordered_, window);
  // The place is before the first window of the same or a lower level: with levels 3, 0, 0 a new
  // window of level 0 goes in at index 1.
  auto at = std::find_if(ordered_.begin(), ordered_.end(),
                         [&](const std::weak_ptr<Window>& w) { return w.lock()->level() <= window.level(); });
  ordered_.insert(at, window.weak_from_this());
}

void Application::orderOut(Window& window) {
  // Removed first, so that the search below cannot pick the window that is leaving.
  eraseWindow(ordered_, window);
  auto next = [this](bool key) -> std::shared_ptr<Window> {
    for (const std::shared_ptr<Window>& w : orderedWindows()) {
      if (key ? w->canBecomeKeyWindow() : w->canBecomeMainWindow()) return w;
    }
    return nullptr;
  };
  if (keyWindow().get() == &window) setKeyWindow(next(true));
  if (mainWindow().get() == &window) setMainWindow(next(false));
}

Responder* Application::targetForAction(const std::string& action, Responder* target) {
  // A given target is final: neither its chain nor the windows are tried when it does not respond.
  if (target != nullptr) return target->respondsTo(action) ? target : nullptr;
  std::shared_ptr<Window> key = keyWindow();
  if (key) {
    if (Responder* found = key->firstResponder()->targetForAction(action)) return found;
  }
  std::shared_ptr<Window> main = mainWindow();
  if (main && main != key) {
    if (Responder* found = main->firstResponder()->targetForAction(action)) return found;
  }
  if (respondsTo(action)) return this;
  if (delegate_ != nullptr && delegate_->respondsTo(action)) return delegate_;
  return nullptr;
}

bool Application::sendAction(const std::string& action, Responder* target, Responder* sender) {
  Responder* found = targetForAction(action, target);
  return found != nullptr && found->perform(action, sender);
}

bool Application::validate(UserInterfaceItem& item, Responder* target) {
  Responder* found = targetForAction(item.action, target);
  return found != nullptr && found->validateUserInterfaceItem(item);
}

}  // namespace kui
