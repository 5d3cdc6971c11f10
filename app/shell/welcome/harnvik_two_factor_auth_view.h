// The two-factor form shown when the maker-account service asks for a security code: the title
// "2-step Verification", the service's message for the user, a "6-digit code" field, "Verify code"
// (Return) and "Cancel". "Verify code" disables both buttons and checks the code's length: a code
// of six characters goes to the delegate, any other shows its alert and makes the form ready again.
//
// Ownership: made with std::make_shared; the form owns its subviews and holds its delegate weakly.
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/controls/labels.h"
#include "app/shell/welcome/harnvik_auth_view_delegates.h"
#include "app/shell/welcome/kt_welcome_form_controls.h"
#include "app/shell/welcome/kt_welcome_step_view.h"

namespace kestrun {

class HarnvikTwoFactorAuthView : public KTWelcomeStepView {
 public:
  // deliveryMode as the service gave it (0 a text message, 1 an authenticator app); kept, not shown.
  HarnvikTwoFactorAuthView(std::weak_ptr<HarnvikTwoFactorAuthViewDelegate> delegate, int deliveryMode,
                           std::string userFacingMessage);

  std::weak_ptr<HarnvikTwoFactorAuthViewDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<HarnvikTwoFactorAuthViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const std::string& descriptiveMessage() const { return descriptiveMessage_; }
  int deliveryMode() const { return deliveryMode_; }
  const std::shared_ptr<KTSimpleLabel>& descriptiveMessageLabel() const { return descriptiveMessageLabel_; }
  const std::shared_ptr<KTWelcomeTextField>& codeField() const { return codeField_; }
  const std::shared_ptr<KTWelcomeButton>& submitButton() const { return submitButton_; }
  const std::shared_ptr<KTWelcomeButton>& cancelButton() const { return cancelButton_; }

  // Ready for input: the code field focused (in a window), both buttons enabled, the code emptied.
  void setupFirstResponder() override;

  // The buttons' actions.
  void onSubmit(kui::Responder* sender);
  void onCancel(kui::Responder* sender);

  // True for a code of exactly six characters, whatever they are. An empty code shows "Security
  // Code Required", a code of another length "Valid Security Code Required"; both answer false.
  static bool validateTwoFactorCode(const std::string& code);

 private:
  std::weak_ptr<HarnvikTwoFactorAuthViewDelegate> delegate_;
  std::string descriptiveMessage_;
  int deliveryMode_;
  std::shared_ptr<KTSimpleLabel> descriptiveMessageLabel_;
  std::shared_ptr<KTWelcomeTextField> codeField_;
  std::shared_ptr<KTWelcomeButton> submitButton_;
  std::shared_ptr<KTWelcomeButton> cancelButton_;
};

}  // namespace kestrun
