// The Harnvik sign-in form: an address and a password in one welcome form, a line on why Kestrun
// asks for a Harnvik account, "Sign in" (Return) and "Cancel" (Escape). "Sign in" disables both
// buttons and hands the two texts, unchecked, to the delegate; the delegate's failure paths make
// the form ready again through setupFirstResponder.
//
// Ownership: made with std::make_shared; the form owns its subviews and holds its delegate weakly.
// Threads: main thread only.
#pragma once

#include <memory>

#include "app/controls/labels.h"
#include "app/shell/welcome/harnvik_auth_view_delegates.h"
#include "app/shell/welcome/kt_welcome_form_controls.h"
#include "app/shell/welcome/kt_welcome_step_view.h"

namespace kestrun {

class HarnvikLoginView : public KTWelcomeStepView {
 public:
  // Titled "Sign in with Harnvik", laid out for the welcome window's width.
  HarnvikLoginView();

  std::weak_ptr<HarnvikLoginViewDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<HarnvikLoginViewDelegate> delegate) { delegate_ = std::move(delegate); }

  const std::shared_ptr<KTWelcomeButton>& signinButton() const { return signinButton_; }
  const std::shared_ptr<KTWelcomeButton>& cancelButton() const { return cancelButton_; }
  const std::shared_ptr<KTWelcomeFormView>& formView() const { return formView_; }
  const std::shared_ptr<KTLabel>& label() const { return label_; }
  const std::shared_ptr<KTWelcomeTextField>& emailField() const { return emailField_; }
  const std::shared_ptr<KTWelcomeSecureTextField>& passwordField() const { return passwordField_; }

  // Ready for input: the address field focused (in a window), both buttons enabled, the password
  // emptied.
  void setupFirstResponder() override;

  // The buttons' actions.
  void onSignin(kui::Responder* sender);
  void onCancel(kui::Responder* sender);

 private:
  void setupViews();

  std::weak_ptr<HarnvikLoginViewDelegate> delegate_;
  std::shared_ptr<KTWelcomeButton> signinButton_;
  std::shared_ptr<KTWelcomeButton> cancelButton_;
  std::shared_ptr<KTWelcomeFormView> formView_;
  std::shared_ptr<KTLabel> label_;
  std::shared_ptr<KTWelcomeTextField> emailField_;
  std::shared_ptr<KTWelcomeSecureTextField> passwordField_;
};

}  // namespace kestrun
