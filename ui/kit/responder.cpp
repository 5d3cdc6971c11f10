/*
 * Passes unhandled events along the responder chain and finds the responder that performs a named
 * action. Mouse, scroll and key events recurse through nextResponder() until an override stops
 * them or the chain ends. A key given to interpretKeyEvents becomes text or a command, and a
 * command takes the same route as other actions: find the first responder that answers to the
 * name, then perform it there.
 */
#include "ui/kit/responder.h"

#include <utility>

#include "ui/kit/key_bindings.h"

namespace kui {

void Responder::mouseDown(const Event& event) {
  if (Responder* next = nextResponder()) next->mouseDown(event);
}

void Responder::mouseDragged(const Event& event) {
  if (Responder* next = nextResponder()) next->mouseDragged(event);
}

void Responder::mouseUp(const Event& event) {
  if (Responder* next = nextResponder()) next->mouseUp(event);
}

void Responder::rightMouseDown(const Event& event) {
  if (Responder* next = nextResponder()) next->rightMouseDown(event);
}

void Responder::rightMouseUp(const Event& event) {
  if (Responder* next = nextResponder()) next->rightMouseUp(event);
}

void Responder::mouseMoved(const Event& event) {
  if (Responder* next = nextResponder()) next->mouseMoved(event);
}

void Responder::mouseEntered(const Event& event) {
  if (Responder* next = nextResponder()) next->mouseEntered(event);
}

void Responder::mouseExited(const Event& event) {
  if (Responder* next = nextResponder()) next->mouseExited(event);
}

void Responder::scrollWheel(const Event& event) {
  if (Responder* next = nextResponder()) next->scrollWheel(event);
}

bool Responder::keyDown(const Event& event) {
  Responder* next = nextResponder();
  return next != nullptr && next->keyDown(event);
}

void Responder::keyUp(const Event& event) {
  if (Responder* next = nextResponder()) next->keyUp(event);
}

void Responder::flagsChanged(const Event& event) {
  if (Responder* next = nextResponder()) next->flagsChanged(event);
}

// Unlike keyDown, the default does not ask the next responder.
bool Responder::performKeyEquivalent(const Event&) { return false; }

void Responder::interpretKeyEvents(const Event& event) {
  KeyBinding binding = keyBindingForEvent(event);
  // A command wins over text. Its result is dropped, so a command that nobody handles does not
  // fall back to inserting text.
  if (binding.command) {
    doCommandBySelector(*binding.command);
  } else if (!binding.text.empty()) {
    insertText(binding.text);
  }
}

// The sender is this responder, even when one further along performs the command.
bool Responder::doCommandBySelector(const std::string& command) { return tryToPerform(command, this); }

bool Responder::respondsTo(const std::string& action) const { return actions_.count(action) != 0; }

bool Responder::perform(const std::string& action, Responder* sender) {
  auto found = actions_.find(action);
  if (found == actions_.end()) return false;
  // A copy: the handler may replace itself.
  ActionHandler handler = found->second;
  handler(sender);
  return true;
}

bool Responder::validateUserInterfaceItem(UserInterfaceItem&) { return true; }

Responder* Responder::targetForAction(const std::string& action) {
  for (Responder* r = this; r != nullptr; r = r->nextResponder()) {
    if (r->respondsTo(action)) return r;
  }
  return nullptr;
}

bool Responder::tryToPerform(const std::string& action, Responder* sender) {
  Responder* target = targetForAction(action);
  // Only the first target is tried: if its perform() returns false, the search does not go on past
  // it.
  return target != nullptr && target->perform(action, sender);
}

void Responder::handleAction(std::string action, ActionHandler handler) {
  // A name holds one handler, so registering it again replaces the earlier one.
  actions_[std::move(action)] = std::move(handler);
}

}  // namespace kui
