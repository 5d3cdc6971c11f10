// What the Harnvik sign-in form and the two-factor form ask of whoever runs the sign-in (the
// sign-in controller, harnvik_auth_view_controller.h). Kept apart from the forms so that the
// controller's interface does not depend on how the forms are drawn.
//
// Ownership: the forms hold their delegate weakly. Threads: main thread only.
#pragma once

#include <string>

namespace kestrun {

class HarnvikLoginViewDelegate {
 public:
  // "Sign in": the two fields' texts as typed, unchecked (the service judges them).
  virtual void loginWithEmail(const std::string& email, const std::string& password) = 0;
  virtual void onCancel() = 0;

 protected:
  ~HarnvikLoginViewDelegate() = default;
};

class HarnvikTwoFactorAuthViewDelegate {
 public:
  // "Verify code": a code of the right length (HarnvikTwoFactorAuthView::validateTwoFactorCode).
  virtual void verifyTwoFactorWithCode(const std::string& code) = 0;
  virtual void onCancel() = 0;

 protected:
  ~HarnvikTwoFactorAuthViewDelegate() = default;
};

}  // namespace kestrun
