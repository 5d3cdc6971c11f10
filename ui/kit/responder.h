// A link of the responder chain: view -> superview -> ... -> window -> window controller, with a
// view controller spliced in right after its view (view.h, window.h). Events that a responder does
// not handle go on to its next responder; actions, named by strings ("completeCurrentItem"), are
// found by walking the chain from the first responder.
//
// An action is handled by a responder that registered a handler for it (handleAction) or that
// overrides respondsTo() and perform(). validateUserInterfaceItem() decides whether a menu item or
// key command with that action is enabled (and may retitle it); the default enables it.
//
// Ownership: the chain does not own: a next responder set with setNextResponder() must outlive the
// link or be cleared by its owner before it goes. The built-in links (superview, controller,
// window) are kept safe by their owners.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "ui/kit/event.h"

namespace kui {

class Responder;

// What a menu item or key command shows to validation: its action and tag, and its title when it
// has one that may be changed.
struct UserInterfaceItem {
  std::string action;
  int64_t tag = 0;
  std::optional<std::string> title;

  // Sets the title only on an item that has one (a menu item, not a key command).
  void setTitle(std::string newTitle) {
    if (title) title = std::move(newTitle);
  }
};

class Responder {
 public:
  using ActionHandler = std::function<void(Responder* sender)>;

  virtual ~Responder() = default;

  virtual Responder* nextResponder() const { return next_; }
  virtual void setNextResponder(Responder* next) { next_ = next; }

  // First responder: whether it may become one, and its answers when asked to become or stop
  // being one; a false answer refuses (window.h).
  virtual bool acceptsFirstResponder() const { return false; }
  virtual bool becomeFirstResponder() { return true; }
  virtual bool resignFirstResponder() { return true; }
  // Told when the window has taken first responder from this responder without asking, because
  // it is leaving the window (window.h): it ends what resigning would end, and cannot refuse. By
  // default it resigns and its answer goes unheeded.
  virtual void loseFirstResponder() { resignFirstResponder(); }

  // Events not handled here go to the next responder.
  virtual void mouseDown(const Event& event);
  virtual void mouseDragged(const Event& event);
  virtual void mouseUp(const Event& event);
  virtual void rightMouseDown(const Event& event);
  virtual void rightMouseUp(const Event& event);
  virtual void mouseMoved(const Event& event);
  virtual void mouseEntered(const Event& event);
  virtual void mouseExited(const Event& event);
  virtual void scrollWheel(const Event& event);
  // True when this responder or one after it handled the key; false at the end of the chain.
  virtual bool keyDown(const Event& event);
  virtual void keyUp(const Event& event);
  virtual void flagsChanged(const Event& event);
  // Offered every key equivalent before the key goes up the chain (window.h); true claims it.
  virtual bool performKeyEquivalent(const Event& event);

  // Turns a key into a command (doCommandBySelector) or typed text (insertText) by the standard
  // key bindings (key_bindings.h).
  void interpretKeyEvents(const Event& event);
  // Typed text; ignored by default.
  virtual void insertText(const std::string& /*text*/) {}
  // A command of the key bindings: performed as an action by this responder or the first after
  // it that responds to it; false when none does.
  virtual bool doCommandBySelector(const std::string& command);

  virtual bool respondsTo(const std::string& action) const;
  // Runs this responder's handler of the action; false when it has none.
  virtual bool perform(const std::string& action, Responder* sender);
  virtual bool validateUserInterfaceItem(UserInterfaceItem& item);

  // This responder or the first after it that responds to the action; null when none does.
  Responder* targetForAction(const std::string& action);
  // Performs the action on targetForAction(); false when no responder handles it.
  bool tryToPerform(const std::string& action, Responder* sender);

 protected:
  void handleAction(std::string action, ActionHandler handler);

 private:
  Responder* next_ = nullptr;
  std::map<std::string, ActionHandler> actions_;
};

}  // namespace kui
