// The password step's view: under the provider's title, a form with two rows (label width 65),
// "Email" with the address field and a separator, "Password" with the password field; below it
// the primary button "Sign into <title>" (Return) and the secondary "Cancel". Laid out with
// "V:|-(80)-[form]-(>=10)-[signin]-(8)-[cancel]-(32)-|", all centred, and
// "H:|-(35)-[form]-(35)-|". The title is "iCloud" for type 2 and none otherwise; it is also the
// window's title.
//
// The buttons' actions ("onSignin:", "onCancel:") go to the view's controller as onSignin and
// onCancel (the controller is the add-account step's, linked through KSView's controller link).
//
// Ownership: the view owns its fields and buttons; its controller is held weakly.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/welcome/kt_welcome_form_controls.h"
#include "app/shell/welcome/kt_welcome_step_view.h"

namespace kestrun {

class AddAccountWithPasswordView : public KTWelcomeStepView {
 public:
  explicit AddAccountWithPasswordView(int32_t emailType);

  const std::optional<std::string>& title() const { return title_; }
  int32_t emailType() const { return emailType_; }
  const std::shared_ptr<KTWelcomeTextField>& emailAddressField() const { return emailAddressField_; }
  const std::shared_ptr<KTWelcomeSecureTextField>& passwordField() const { return passwordField_; }
  const std::shared_ptr<KTWelcomeButton>& signinButton() const { return signinButton_; }
  const std::shared_ptr<KTWelcomeButton>& cancelButton() const { return cancelButton_; }

  // The address field (the password field when the address is fixed) takes the keyboard, both
  // buttons are enabled and the password is emptied.
  void setupFirstResponder() override;
  // With an address: the address field shows it and cannot be edited (a re-authorisation); none:
  // the field is editable again, emptied if it showed a fixed address.
  void showFixedAddress(const std::optional<std::string>& address);
  // Neither field keeps the keyboard.
  void resignFields();

 private:
  int32_t emailType_;
  std::optional<std::string> title_;
  std::shared_ptr<KTWelcomeTextField> emailAddressField_;
  std::shared_ptr<KTWelcomeSecureTextField> passwordField_;
  std::shared_ptr<KTWelcomeButton> signinButton_;
  std::shared_ptr<KTWelcomeButton> cancelButton_;
  bool addressFixed_ = false;
};

}  // namespace kestrun
