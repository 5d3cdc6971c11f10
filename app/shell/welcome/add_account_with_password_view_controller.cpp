/*
 * Checks what was typed into the password form and passes it to handOver, or alerts and stops at
 * the first bad entry. passwordView_ stays null until loadView has run for the supported type, so
 * the code that uses the form tests it first. A re-authorisation address may arrive before or
 * after the form exists; both paths meet in showReauthAddress.
 */
#include "app/shell/welcome/add_account_with_password_view_controller.h"

#include <utility>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/string_helpers.h"
#include "app/shell/shell_text.h"
#include "app/shell/welcome/add_account_with_password_view.h"
#include "ui/kit/alert.h"
#include "ui/kit/bundle.h"

namespace kestrun {

namespace {

constexpr int32_t kICloudAccountType = 2;

void showError(const std::string& informative) {
  std::shared_ptr<kui::Alert> alert = kui::Alert::create();
  alert->setMessageText(kui::localized("Error"));
  alert->setInformativeText(informative);
  alert->addButtonWithTitle(kui::localized("OK"));
  alert->runModal([](int64_t) {});
}

}  // namespace

AddAccountWithPasswordViewController::AddAccountWithPasswordViewController(int32_t emailType)
    : AddAccountViewController(emailType) {}

std::shared_ptr<KTWelcomeStepView> AddAccountWithPasswordViewController::loadView() {
  if (emailType() != kICloudAccountType) return nullptr;
  passwordView_ = std::make_shared<AddAccountWithPasswordView>(emailType());
  setView(passwordView_);
  // Applies an address that was set before the form existed, when showReauthAddress had nothing to
  // show it in.
  showReauthAddress();
  return passwordView_;
}

void AddAccountWithPasswordViewController::setReauthEmailAddress(std::optional<std::string> address) {
  AddAccountViewController::setReauthEmailAddress(std::move(address));
  showReauthAddress();
}

void AddAccountWithPasswordViewController::showReauthAddress() {
  if (passwordView_) passwordView_->showFixedAddress(reauthEmailAddress());
}

void AddAccountWithPasswordViewController::onSignin() {
  if (!passwordView_) return;
  // A re-authorisation renews the account it was opened for, whatever the field holds.
  const std::string address =
      reauthEmailAddress().value_or(passwordView_->emailAddressField()->stringValue());
  const std::string password = passwordView_->passwordField()->stringValue();
  if (address.empty() || !stringIsValidEmailAddress(address)) {
    showError(text::format(kui::localized("You must enter a valid %@ email address."),
                           Api::getTitleForAccountType(emailType())));
    return;
  }
  if (password.empty()) {
    showError(kui::localized("The password cannot be empty."));
    return;
  }
  // Disabled before the hand-over, so that the failure callback, which enables both again, cannot
  // be overridden by these lines.
  passwordView_->signinButton()->setEnabled(false);
  passwordView_->cancelButton()->setEnabled(false);
  // The callback holds the form weakly: a late failure neither keeps a closed form alive nor
  // touches a destroyed one.
  std::weak_ptr<AddAccountWithPasswordView> view = passwordView_;
  handOver(address, password, emailType(), [view] {
    if (std::shared_ptr<AddAccountWithPasswordView> shown = view.lock()) shown->setupFirstResponder();
  });
  passwordView_->resignFields();
}

}  // namespace kestrun
