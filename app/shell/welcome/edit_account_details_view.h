// The account-details step ("Account Details"), shown once a mail account was added: the
// account's name, address (not editable) and description in three rows of a form, then the
// primary "Done" (Return) and the secondary "Add another account":
//
//   V:|-(60)-[form]-(>=8)-[done]-(8)-[add another]-(32)-|      H:|-(36)-[form]-(36)-|
//
// setEmailAccount() fills the fields from the core's account. The name field stays empty when the
// account's name is its address; the placeholders are a sample person's name and "Work".
//
// Saving (saveAccountInfoWithOption, "Done" with false, "Add another account" with true):
//   1. the delegate's checkCurrentConnection() must answer true (no delegate: nothing happens);
//   2. a description another account uses shows the "Duplicate Entry" alert, and nothing more;
//   3. both buttons are disabled;
//   4. nothing changed: the delegate hears editDidFinishWithAddAnotherAccountOption(option) at
//      once, without a request;
//   5. otherwise the update goes to the core; on success the step gives up the keyboard and the
//      delegate hears editDidFinishWithAddAnotherAccountOption(option); on failure the step is
//      made ready for input again (setupFirstResponder) and an alert shows the core's title and
//      message for the error.
// The name counts as unchanged while its field is left empty on an account whose name is its
// address: the field showed nothing for that name, so sending the empty text would erase a name
// the user never touched.
//
// Ownership: the delegate is held weakly; the core's answers reach the step through the main
// queue and find nothing to do once the step has gone. Make the step with make_shared: the
// answers find it through a weak pointer, so a step no shared_ptr holds still saves but never
// hears the answer (its buttons stay disabled). Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/bridge/shared_values.h"
#include "app/shell/welcome/kt_welcome_form_controls.h"
#include "app/shell/welcome/kt_welcome_step_view.h"
#include "ui/kit/responder.h"

namespace kestrun {

class EditAccountDetailsViewDelegate {
 public:
  virtual ~EditAccountDetailsViewDelegate() = default;
  // The details are saved (or there was nothing to save); true when the user asked for another
  // account.
  virtual void editDidFinishWithAddAnotherAccountOption(bool addAnotherAccount) = 0;
  // True when the core has a connection; otherwise tells the user and answers false.
  virtual bool checkCurrentConnection() = 0;
};

class EditAccountDetailsView : public KTWelcomeStepView {
 public:
  // The buttons' actions, handled by the view.
  static constexpr char kGoToKestrunAction[] = "goToKestrunButtonHandler";
  static constexpr char kCreateAnotherAccountAction[] = "createAnotherAccountButtonHandler";
  static constexpr double kLabelWidth = 75;
  // "Add another account" stands this far above the step's bottom, under "Done".
  static constexpr double kBottomMargin = 32;

  EditAccountDetailsView() : EditAccountDetailsView(kui::Rect()) {}
  explicit EditAccountDetailsView(const kui::Rect& frame);

  std::shared_ptr<EditAccountDetailsViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<EditAccountDetailsViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  const std::shared_ptr<KTWelcomeTextField>& emailNameField() const { return emailNameField_; }
  const std::shared_ptr<KTWelcomeTextField>& emailAddressField() const { return emailAddressField_; }
  const std::shared_ptr<KTWelcomeTextField>& emailDescriptionField() const { return emailDescriptionField_; }
  const std::shared_ptr<KTWelcomeButton>& goToKestrunButton() const { return goToKestrunButton_; }
  const std::shared_ptr<KTWelcomeButton>& createAnotherAccountButton() const {
    return createAnotherAccountButton_;
  }
  const std::shared_ptr<KTWelcomeFormView>& form() const { return form_; }
  // The account being edited; none before setEmailAccount() or for an id the core does not know.
  const std::optional<EmailAccount>& emailAccount() const { return emailAccount_; }

  // Takes the account with this id from the core and fills the fields.
  void setEmailAccount(const std::string& accountID);
  // The name field gets the keyboard (when the step is in a window) and both buttons are enabled.
  void setupFirstResponder() override;

  void goToKestrunButtonHandler(kui::Responder* sender);
  void createAnotherAccountButtonHandler(kui::Responder* sender);
  void saveAccountInfoWithOption(bool addAnotherAccount);

 private:
  // What the name field should send: its text, or the account's name while the field is left
  // empty on an account whose name is its address.
  std::string nameToSave() const;
  // The core's answer to an update, on the main queue.
  void updateSucceeded(bool addAnotherAccount);
  void updateFailed(int error);

  std::weak_ptr<EditAccountDetailsViewDelegate> delegate_;
  std::shared_ptr<KTWelcomeFormView> form_;
  std::shared_ptr<KTWelcomeTextField> emailNameField_;
  std::shared_ptr<KTWelcomeTextField> emailAddressField_;
  std::shared_ptr<KTWelcomeTextField> emailDescriptionField_;
  std::shared_ptr<KTWelcomeButton> goToKestrunButton_;
  std::shared_ptr<KTWelcomeButton> createAnotherAccountButton_;
  std::optional<EmailAccount> emailAccount_;
};

}  // namespace kestrun
