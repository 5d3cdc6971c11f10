// The Harnvik sign-in inside the welcome window: shows the sign-in form, sends the address and
// password to the maker-account service asking for a personal account, switches to a two-factor
// form when the service asks for a security code, and once signed in loads the account's
// information, announces the signed-in user (KSUser) and saves the credentials.
//
// The controller's view is the sign-in form until a challenge arrives, then the two-factor form of
// the latest challenge; the window shows it and keeps its own stack of steps, so going back from the
// two-factor form does not change the view here. A later challenge makes a new two-factor form.
//
// Every failure shows one modal alert after putting the form that sent the request back into its
// ready-for-input state (buttons enabled, password or code emptied, first field focused):
//   sign-in refused        "Sign In Failed" with the service's text, or "Please check that your
//                          email address and password are correct"; a work-only account
//                          "You need a personal Harnvik to use Kestrun"
//   code refused           "Security Code Verification Failed" with the service's text, or
//                          "Sorry, an error occurred. Please try again later."
//   account info failed    "Sign In Failed", "Sorry, an error occurred. Please try again later.";
//                          the account just signed in is unlinked from the session again,
//                          unless the session held it before this sign-in
// and any failure below HTTP "Unable to Connect to Harnvik" with "There may be a problem with your
// Internet connection" instead. A challenge without a checkpoint token cannot be answered: it is
// refused as it arrives (the error logged, the sign-in form kept and made ready) with "Security
// Code Verification Failed", "Sorry, an error occurred. Please try again later.".
//
// After sign-in the order is fixed: KSUser::userLinked() (the user delegate hears userDidLink while
// the user's name is still unset), then the name from the account information, then the saved
// credentials. The user delegate may tear the welcome window down from userDidLink; the REST
// client keeps the controller alive until its callback has returned.
//
// Ownership: made with create() and owned by the welcome window controller; the delegate is held
// weakly. The controller owns its REST client (dropping the controller cancels a request under way,
// and nobody is told) and both forms. Threads: main thread only; the REST client answers there.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shell/harnvik/hv_rest_client.h"
#include "app/shell/harnvik/hv_session.h"
#include "app/shell/welcome/harnvik_auth_view_delegates.h"
#include "ui/kit/alert.h"
#include "ui/kit/error.h"
#include "ui/kit/view_controller.h"

namespace kestrun {

class HarnvikLoginView;
class HarnvikTwoFactorAuthView;
class KTWelcomeStepView;

// Implemented by the welcome window controller.
class HarnvikAuthViewControllerDelegate {
 public:
  // A challenge arrived: the controller's view is now the two-factor form, to be shown.
  virtual void continueWithTwoFactorAuth() = 0;
  // Cancel in either form: the window goes back one step.
  virtual void onCancel() = 0;

 protected:
  ~HarnvikAuthViewControllerDelegate() = default;
};

class HarnvikAuthViewController : public kui::ViewController,
                                  public harnvik::HVRestClientDelegate,
                                  public HarnvikLoginViewDelegate,
                                  public HarnvikTwoFactorAuthViewDelegate {
 public:
  // A controller for the shared session (which must be set: KSUser::initialize makes it), its
  // REST client for no user yet, and the sign-in form as its view.
  static std::shared_ptr<HarnvikAuthViewController> create();
  // Only create() can call this (it alone has a Passkey): the REST client and the forms need the
  // controller's shared pointer, so a controller built otherwise would never hear its answers.
  class Passkey {
   private:
    friend class HarnvikAuthViewController;
    Passkey() = default;
  };
  HarnvikAuthViewController(Passkey, std::shared_ptr<harnvik::HVSession> session);
  ~HarnvikAuthViewController() override;

  std::weak_ptr<HarnvikAuthViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<HarnvikAuthViewControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // The step shown now: the sign-in form, or the two-factor form of the latest challenge.
  std::shared_ptr<KTWelcomeStepView> stepView() const;
  std::shared_ptr<harnvik::HVSession> session() const { return session_.lock(); }
  const std::unique_ptr<harnvik::HVRestClient>& restClient() const { return restClient_; }
  // The latest challenge's token; "" before any.
  const std::string& checkpointToken() const { return checkpointToken_; }
  const std::shared_ptr<HarnvikLoginView>& harnvikLoginView() const { return harnvikLoginView_; }
  // Null until the first challenge.
  const std::shared_ptr<HarnvikTwoFactorAuthView>& harnvikTwoFactorAuthView() const {
    return harnvikTwoFactorAuthView_;
  }

  // Makes the sign-in form, with this controller as its delegate, and makes it the view.
  void loadView();

  // --- The forms' requests. ---
  // Signs in asking for a personal account (role 1).
  void loginWithEmail(const std::string& email, const std::string& password) override;
  // Sends the code with the latest challenge's token.
  void verifyTwoFactorWithCode(const std::string& code) override;
  // Tells the delegate.
  void onCancel() override;

  // --- The REST client's answers. ---
  void restClientDidLogin(harnvik::HVRestClient& client) override;
  void loginFailedWithError(harnvik::HVRestClient& client, const kui::Error& error) override;
  void restClientDidReceiveTwoFactorAuthChallenge(harnvik::HVRestClient& client,
                                                  const std::string& checkpointToken,
                                                  const std::string& userFacingMessage,
                                                  int deliveryMode) override;
  void twoFactorAuthVerifyFailedWithError(harnvik::HVRestClient& client, const kui::Error& error) override;
  void loadedAccountInfo(harnvik::HVRestClient& client, const harnvik::HVAccountInfo& info) override;
  void loadAccountInfoFailedWithError(harnvik::HVRestClient& client, const kui::Error& error) override;

  // The alert of a failure, not yet shown: for a failure below HTTP (NSURLErrorDomain) "Unable to
  // Connect to Harnvik" / "There may be a problem with your Internet connection" (translated when
  // the bundle has the texts); otherwise the default title, and the service's "user_error" text
  // when it sent a non-empty one, else the default message (defaults as shown, already
  // translated). One button, "OK".
  static std::shared_ptr<kui::Alert> alertWithDefaultTitle(const std::string& defaultTitle,
                                                           const std::string& defaultMessage,
                                                           const kui::Error& error);
  // The one-button ("OK") alert of both forms, with texts already in the user's language: made,
  // or made and run modally, its answer ignored.
  static std::shared_ptr<kui::Alert> alertWithTitle(std::string title, std::string message);
  static void showAlert(std::string title, std::string message);

 private:
  std::shared_ptr<HarnvikAuthViewController> self();

  std::weak_ptr<HarnvikAuthViewControllerDelegate> delegate_;
  std::weak_ptr<harnvik::HVSession> session_;
  std::unique_ptr<harnvik::HVRestClient> restClient_;
  std::string checkpointToken_;
  std::shared_ptr<HarnvikLoginView> harnvikLoginView_;
  std::shared_ptr<HarnvikTwoFactorAuthView> harnvikTwoFactorAuthView_;
  // The session's users when the latest sign-in started: a failure unlinks only a user it added.
  std::vector<std::string> usersBeforeSignIn_;
  // The form whose request is under way: the one to make ready again when it fails.
  std::weak_ptr<KTWelcomeStepView> requestingForm_;
};

}  // namespace kestrun
