// The application as the responder machinery needs it: which window is key (receives keys) and
// which is main, where actions sent without a target go, and the main menu that gets the key
// equivalents no view claimed.
//
// An action sent without a target goes to the first responder of the key window that responds to
// it along the chain (up to the window controller), then along the main window's chain when that
// is another window, then to the application itself, then to its delegate. validate() asks that
// same target to validate the item; an action that no one responds to is disabled.
//
// Changing the key or main window tells the windows (become/resign) and posts the window
// notifications (window.h) on the default notification centre, with the window as the object.
// The application keeps the order of the visible windows (Window::orderFront, orderOut).
//
// The program is active while one of its windows has the desktop's focus: the GTK backend follows
// the desktop; headless it stays as set, active from the start. A change posts
// kApplicationDidBecomeActiveNotification or kApplicationDidResignActiveNotification, with no
// object. The key window is no sign of it: a program in the background keeps its key window.
//
// Threads: main thread only; shared() is the process's application.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/responder.h"

namespace kui {

class Window;

constexpr const char* kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActive";
constexpr const char* kApplicationDidResignActiveNotification = "ApplicationDidResignActive";

// What the main menu offers the application: a chance to claim a key equivalent.
class KeyEquivalentHandler {
 public:
  virtual bool performKeyEquivalent(const Event& event) = 0;

 protected:
  ~KeyEquivalentHandler() = default;
};

class Application : public Responder {
 public:
  static Application& shared();

  std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
  void setKeyWindow(const std::shared_ptr<Window>& window);
  std::shared_ptr<Window> mainWindow() const { return mainWindow_.lock(); }
  void setMainWindow(const std::shared_ptr<Window>& window);
  // The visible windows, front to back: a higher level in front of a lower one, and within a
  // level the window ordered front last.
  std::vector<std::shared_ptr<Window>> orderedWindows() const;
  // The event being handled (Window::sendEvent), for handlers that ask how they were reached.
  const Event* currentEvent() const { return currentEvent_; }
  bool isActive() const { return active_; }
  void setActive(bool active);

  // Not owned; cleared by their owners before they go.
  Responder* delegate() const { return delegate_; }
  void setDelegate(Responder* delegate) { delegate_ = delegate; }
  KeyEquivalentHandler* mainMenu() const { return mainMenu_; }
  void setMainMenu(KeyEquivalentHandler* menu) { mainMenu_ = menu; }

  // `target` when it responds to the action, else (with no target) the responder described above;
  // null when none responds.
  Responder* targetForAction(const std::string& action, Responder* target = nullptr);
  bool sendAction(const std::string& action, Responder* target, Responder* sender);
  bool validate(UserInterfaceItem& item, Responder* target = nullptr);

 private:
  friend class Window;

  void orderFront(Window& window);
  // Takes the window out of the order; key and main status go to the frontmost visible window
  // that can take them.
  void orderOut(Window& window);
  void setCurrentEvent(const Event* event) { currentEvent_ = event; }

  std::vector<std::weak_ptr<Window>> ordered_;
  const Event* currentEvent_ = nullptr;
  std::weak_ptr<Window> keyWindow_;
  std::weak_ptr<Window> mainWindow_;
  bool active_ = true;
  Responder* delegate_ = nullptr;
  KeyEquivalentHandler* mainMenu_ = nullptr;
};

}  // namespace kui
