/*
 * Passes recipients down to the token view it owns, and turns the text changes and commands that
 * come back into calls on its own delegate. Without a delegate, those calls are skipped.
 */
#include "app/compose/fields/kt_contact_field.h"

#include <utility>

#include "ui/kit/window.h"

namespace kestrun {

KTContactField::KTContactField(std::string title)
    : KTComposeFieldView(std::move(title)), field_(std::make_shared<ContactTokenTextView>()) {
  field_->setDelegate(this);
  addSubview(field_);
  // The actions are registered on this view because the token view sends them to its superview.
  handleAction("moveUp", [this](kui::Responder*) { moveUp(); });
  handleAction("moveDown", [this](kui::Responder*) { moveDown(); });
}

// The token view is shared and can outlive this row, so its raw pointer back here is cleared
// first.
KTContactField::~KTContactField() { field_->setDelegate(nullptr); }

void KTContactField::addContacts(const std::vector<Contact>& contacts) {
  for (const Contact& contact : contacts) field_->addContact(contact);
}

void KTContactField::addEmailNames(const std::vector<EmailName>& emailNames) {
  for (const EmailName& emailName : emailNames) field_->addEmailName(emailName);
}

void KTContactField::setContent(const std::optional<std::string>& content) {
  if (content) field_->setContent(*content);
}

void KTContactField::moveUp() {
  if (delegate_ != nullptr) delegate_->KTContactFieldHideExtraField(*this);
}

void KTContactField::moveDown() {
  if (delegate_ != nullptr) delegate_->KTContactFieldShowExtraField(*this);
}

void KTContactField::textDidChange(kui::TextView& /*view*/) {
  setNeedsDisplay();
  if (delegate_ != nullptr) delegate_->KTContactFieldTextDidChange(*this);
}

// False leaves the command to the token view; true marks it as handled. Tab counts as handled even
// when the view is in no window, so it is not typed there either.
bool KTContactField::doCommandBySelector(kui::TextView& view, const std::string& command) {
  if (command != "insertTab" && command != "insertBacktab") return false;
  if (kui::Window* window = view.window()) {
    command == "insertTab" ? window->selectNextKeyView(&view) : window->selectPreviousKeyView(&view);
  }
  return true;
}

kui::UndoManager* KTContactField::undoManagerForTextView(kui::TextView& view) {
  return delegate_ != nullptr ? delegate_->undoManagerForTextView(view) : nullptr;
}

}  // namespace kestrun
