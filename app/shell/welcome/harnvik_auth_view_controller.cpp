#include "app/shell/welcome/harnvik_auth_view_controller.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "app/shell/harnvik/harnvik_credential_store.h"
#include "app/shell/harnvik/hv_request.h"
#include "app/shell/harnvik/ks_user.h"
#include "app/shell/welcome/harnvik_login_view.h"
#include "app/shell/welcome/harnvik_two_factor_auth_view.h"
#include "ui/kit/bundle.h"
#include "ui/kit/log.h"

namespace kestrun {

namespace {

// The account the application needs: the service refuses a work-only one with a role mismatch.
constexpr int kPersonalRole = 1;

constexpr char kSignInFailed[] = "Sign In Failed";
constexpr char kCheckCredentials[] = "Please check that your email address and password are correct";
constexpr char kTryAgainLater[] = "Sorry, an error occurred. Please try again later.";
constexpr char kVerificationFailed[] = "Security Code Verification Failed";

std::string describe(const kui::Error& error) {
  std::ostringstream text;
  text << error;
  return text.str();
}

void show(const std::shared_ptr<kui::Alert>& alert) {
  alert->runModal([](int64_t) {});
}

}  // namespace

std::shared_ptr<HarnvikAuthViewController> HarnvikAuthViewController::create() {
  auto controller =
      std::make_shared<HarnvikAuthViewController>(Passkey(), harnvik::HVSession::sharedSession());
  controller->restClient_->setDelegate(controller);
  controller->loadView();
  return controller;
}

HarnvikAuthViewController::HarnvikAuthViewController(Passkey, std::shared_ptr<harnvik::HVSession> session)
    : session_(session), restClient_(std::make_unique<harnvik::HVRestClient>(std::move(session))) {}

HarnvikAuthViewController::~HarnvikAuthViewController() = default;

std::shared_ptr<HarnvikAuthViewController> HarnvikAuthViewController::self() {
  return std::static_pointer_cast<HarnvikAuthViewController>(shared_from_this());
}

std::shared_ptr<KTWelcomeStepView> HarnvikAuthViewController::stepView() const {
  return std::dynamic_pointer_cast<KTWelcomeStepView>(view());
}

void HarnvikAuthViewController::loadView() {
  harnvikLoginView_ = std::make_shared<HarnvikLoginView>();
  harnvikLoginView_->setDelegate(std::shared_ptr<HarnvikLoginViewDelegate>(self(), this));
  setView(harnvikLoginView_);
}

void HarnvikAuthViewController::loginWithEmail(const std::string& email, const std::string& password) {
  requestingForm_ = harnvikLoginView_;
  if (std::shared_ptr<harnvik::HVSession> linked = session()) usersBeforeSignIn_ = linked->userIds();
  restClient_->loginWithEmailPasswordRequireRole(email, password, kPersonalRole);
}

void HarnvikAuthViewController::verifyTwoFactorWithCode(const std::string& code) {
  requestingForm_ = harnvikTwoFactorAuthView_;
  restClient_->verifyTwoFactorWithCheckpointToken(checkpointToken_, code);
}

void HarnvikAuthViewController::onCancel() {
  if (std::shared_ptr<HarnvikAuthViewControllerDelegate> delegate = delegate_.lock()) delegate->onCancel();
}

void HarnvikAuthViewController::restClientDidLogin(harnvik::HVRestClient&) { restClient_->loadAccountInfo(); }

void HarnvikAuthViewController::loginFailedWithError(harnvik::HVRestClient&, const kui::Error& error) {
  kui::Log::info("Login Error: " + describe(error));
  harnvikLoginView_->setupFirstResponder();
  if (harnvik::HVRestClient::isRoleMismatchError(error)) {
    showAlert(kui::localized(kSignInFailed), kui::localized("You need a personal Harnvik to use Kestrun"));
    return;
  }
  show(alertWithDefaultTitle(kui::localized(kSignInFailed), kui::localized(kCheckCredentials), error));
}

void HarnvikAuthViewController::restClientDidReceiveTwoFactorAuthChallenge(
    harnvik::HVRestClient&, const std::string& checkpointToken, const std::string& userFacingMessage,
    int deliveryMode) {
  if (checkpointToken.empty()) {
    // No code could ever be verified without the token: showing the two-factor form would leave
    // the user typing codes that all fail. The sign-in form stays, ready for another try.
    kui::Log::error("Checkpoint token shouldn't be nil?");
    harnvikLoginView_->setupFirstResponder();
    showAlert(kui::localized(kVerificationFailed), kui::localized(kTryAgainLater));
    return;
  }
  checkpointToken_ = checkpointToken;
  harnvikTwoFactorAuthView_ = std::make_shared<HarnvikTwoFactorAuthView>(
      std::shared_ptr<HarnvikTwoFactorAuthViewDelegate>(self(), this), deliveryMode, userFacingMessage);
  setView(harnvikTwoFactorAuthView_);
  if (std::shared_ptr<HarnvikAuthViewControllerDelegate> delegate = delegate_.lock())
    delegate->continueWithTwoFactorAuth();
}

void HarnvikAuthViewController::twoFactorAuthVerifyFailedWithError(harnvik::HVRestClient&,
                                                                   const kui::Error& error) {
  if (harnvikTwoFactorAuthView_) harnvikTwoFactorAuthView_->setupFirstResponder();
  show(alertWithDefaultTitle(kui::localized(kVerificationFailed), kui::localized(kTryAgainLater), error));
}

void HarnvikAuthViewController::loadedAccountInfo(harnvik::HVRestClient&,
                                                  const harnvik::HVAccountInfo& info) {
  // The user delegate may drop this controller from userDidLink: the REST client holds its delegate
  // for the length of the callback.
  KSUser::userLinked();
  // None only when the shared session was replaced under the sign-in (KSUser::initialize again).
  const std::shared_ptr<KSUser> user = KSUser::currentUser();
  if (!user) return;
  user->setUserName(info.displayName);
  HarnvikCredentialStore::saveUser(*user);
}

void HarnvikAuthViewController::loadAccountInfoFailedWithError(harnvik::HVRestClient&,
                                                               const kui::Error& error) {
  kui::Log::info("LoadAccount Error: " + describe(error));
  // The service's token is already in the session: left there, this account would stay the
  // session's first user and become the user of the next sign-in, whoever signs in then. A user
  // the session held before this sign-in is not ours to remove.
  const std::string& userId = restClient_->userId();
  const std::shared_ptr<harnvik::HVSession> linked = session();
  if (linked &&
      std::find(usersBeforeSignIn_.begin(), usersBeforeSignIn_.end(), userId) == usersBeforeSignIn_.end())
    linked->unlinkUserId(userId);
  // The form that asked, not the view: after Cancel in the two-factor form the window shows the
  // sign-in form again while the view is still the two-factor one.
  if (std::shared_ptr<KTWelcomeStepView> form = requestingForm_.lock()) form->setupFirstResponder();
  show(alertWithDefaultTitle(kui::localized(kSignInFailed), kui::localized(kTryAgainLater), error));
}

std::shared_ptr<kui::Alert> HarnvikAuthViewController::alertWithDefaultTitle(
    const std::string& defaultTitle, const std::string& defaultMessage, const kui::Error& error) {
  if (error.domain == harnvik::NSURLErrorDomain) {
    return alertWithTitle(kui::localized("Unable to Connect to Harnvik"),
                          kui::localized("There may be a problem with your Internet connection"));
  }
  const auto userError = error.info.find("user_error");
  const bool hasUserError = userError != error.info.end() && !userError->second.empty();
  return alertWithTitle(defaultTitle, hasUserError ? userError->second : defaultMessage);
}

std::shared_ptr<kui::Alert> HarnvikAuthViewController::alertWithTitle(std::string title,
                                                                      std::string message) {
  std::shared_ptr<kui::Alert> alert = kui::Alert::create();
  alert->setMessageText(std::move(title));
  alert->setInformativeText(std::move(message));
  alert->addButtonWithTitle(kui::localized("OK"));
  return alert;
}

void HarnvikAuthViewController::showAlert(std::string title, std::string message) {
  show(alertWithTitle(std::move(title), std::move(message)));
}

}  // namespace kestrun
