// A recipient row of the compose view (To, Cc, Bcc): the labelled compose field whose display field
// is a recipient token view (contact_token_text_view.h), which it owns and whose delegate it is.
// It reports to the compose view (its KTContactFieldDelegate):
//
// - every change of the recipients' text (KTContactFieldTextDidChange), after marking itself for
//   redisplay;
// - the caret leaving the text upwards or downwards without a completion list open
//   (KTContactFieldHideExtraField, KTContactFieldShowExtraField): the compose view hides or shows
//   its Cc and Bcc rows. The token view reaches these through the moveUp and moveDown actions of
//   its superview.
//
// Tab and Shift-Tab move the keyboard to the next and the previous key view and are never typed;
// the token view commits what was typed when it resigns. Every other command goes on to the token
// view. The token view's edits join the undo manager the delegate gives, so that they are undone
// with the rest of the message.
//
// The delegate is not owned; its owner clears it before it goes. Views are made with
// std::make_shared. Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/people_text.h"
#include "app/bridge/record_values.h"
#include "app/bridge/shared_values.h"
#include "app/compose/contact/contact_token_text_view.h"
#include "app/compose/fields/kt_compose_field_view.h"

namespace kestrun {

class KTContactField;

class KTContactFieldDelegate {
 public:
  virtual void KTContactFieldDidChangeFrame(KTContactField& /*field*/) {}
  virtual void KTContactFieldTextDidChange(KTContactField& /*field*/) {}
  virtual void KTContactFieldShouldReturn(KTContactField& /*field*/) {}
  virtual void KTContactFieldDidBeginEditing(KTContactField& /*field*/) {}
  virtual void KTContactFieldDidEndEditing(KTContactField& /*field*/) {}
  virtual void KTContactFieldShowExtraField(KTContactField& /*field*/) {}
  virtual void KTContactFieldHideExtraField(KTContactField& /*field*/) {}
  // The undo manager the recipients' edits join (the compose view's); null leaves the token view
  // its own.
  virtual kui::UndoManager* undoManagerForTextView(kui::TextView& /*view*/) { return nullptr; }

 protected:
  ~KTContactFieldDelegate() = default;
};

class KTContactField : public KTComposeFieldView, public kui::TextViewDelegate {
 public:
  explicit KTContactField(std::string title);
  ~KTContactField() override;

  const std::shared_ptr<ContactTokenTextView>& contactField() const { return field_; }
  std::shared_ptr<kui::View> displayField() const override { return field_; }

  KTContactFieldDelegate* delegate() const { return delegate_; }
  void setDelegate(KTContactFieldDelegate* delegate) { delegate_ = delegate; }

  // Whether the recipients can be edited.
  void setEnabled(bool enabled) { field_->setEditable(enabled); }

  // The token view's recipients.
  std::vector<std::string> emails() const { return field_->emails(); }
  PeopleList contactDicts() const { return field_->contactDicts(); }
  std::vector<jsonette::Json> sendingDicts() const { return field_->sendingDicts(); }
  std::vector<EmailName> emailNames() const { return field_->emailNames(); }

  // Tokens one by one, in order.
  void addContact(const std::optional<Contact>& contact) { field_->addContact(contact); }
  void addContacts(const std::vector<Contact>& contacts);
  void addEmailAddress(const std::string& address) { field_->addEmail(address); }
  void addEmailName(const std::optional<EmailName>& emailName) { field_->addEmailName(emailName); }
  void addEmailNames(const std::vector<EmailName>& emailNames);
  // Nothing leaves the recipients as they are.
  void setContent(const std::optional<std::string>& content);

  // Ask the delegate to hide or to show the extra fields.
  void moveUp();
  void moveDown();

  // The token view's delegate.
  void textDidChange(kui::TextView& view) override;
  bool doCommandBySelector(kui::TextView& view, const std::string& command) override;
  kui::UndoManager* undoManagerForTextView(kui::TextView& view) override;

 private:
  std::shared_ptr<ContactTokenTextView> field_;
  KTContactFieldDelegate* delegate_ = nullptr;
};

}  // namespace kestrun
