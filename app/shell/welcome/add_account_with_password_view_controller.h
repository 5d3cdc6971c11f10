// The password step of adding a mail account (iCloud, type 2): the user types an e-mail address
// and a password, which are checked here and handed to the core.
//
// onSignin, the sign-in button's action: an empty or malformed address alerts "Error" / "You must
// enter a valid <provider> email address." and an empty password "Error" / "The password cannot be
// empty.", in that order, and nothing is sent. Otherwise both buttons are disabled while the core
// answers; a failure makes the step ready for input again (password emptied, buttons enabled) and
// then shows the core's add-error alert.
//
// Re-authorising (setReauthEmailAddress with an address): the address field shows that address and
// cannot be edited, and that address is what is sent, so that a typed address can never renew
// another account. Without a re-authorisation address the field is editable again.
//
// Ownership: the controller owns its view, made once, on the first view() call, for type 2 only.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/welcome/add_account_view_controller.h"

namespace kestrun {

class AddAccountWithPasswordView;

class AddAccountWithPasswordViewController : public AddAccountViewController {
 public:
  explicit AddAccountWithPasswordViewController(int32_t emailType);

  // Null until the view is made, and for a type other than 2.
  const std::shared_ptr<AddAccountWithPasswordView>& addAccountWithPasswordView() const {
    return passwordView_;
  }

  void setReauthEmailAddress(std::optional<std::string> address) override;

  // The check and the hand-over.
  void onSignin();

 protected:
  std::shared_ptr<KTWelcomeStepView> loadView() override;

 private:
  // Shows the re-authorisation address (fixed) or an editable field in the view, when made.
  void showReauthAddress();

  std::shared_ptr<AddAccountWithPasswordView> passwordView_;
};

}  // namespace kestrun
