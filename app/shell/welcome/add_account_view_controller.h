// The base of the welcome window's two add-account steps (the password step and the OAuth step):
// it holds the provider's email type, the delegate that hears the outcome, and, when the step
// re-authorises an existing account instead of adding one, that account's address and the block
// told the outcome. It hands an address and a pass token (a password or an authorisation code) to
// the core and reports success and failure the same way for both steps.
//
// view() makes the step's view on its first call (loadView of the subclass) and answers the same
// view ever after; a controller that makes no view for its type answers null.
//
// Ownership: the welcome window's controller owns the step controllers and is their delegate, held
// weakly. The re-authorisation block is the controller's own copy. A hand-over under way does not
// keep the controller: its answer is dropped when the controller has gone meanwhile.
//
// Threads: main thread only. The core answers a hand-over on its own thread; the answer is posted
// to the main queue before it touches anything.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/kit/error.h"
#include "ui/kit/view_controller.h"

namespace kestrun {

class KTWelcomeStepView;

class AddAccountViewControllerDelegate {
 public:
  // A mail account was added (or re-authorised) with the id `accountID`.
  virtual void userDidSuccessfullyAddEmailAccount(const std::string& accountID) = 0;
  // The step wants to go back (its Cancel, or a provider that sent no code).
  virtual void onCancel() = 0;

 protected:
  ~AddAccountViewControllerDelegate() = default;
};

class AddAccountViewController : public kui::ViewController {
 public:
  // Told once per outcome of a re-authorisation: true after a success, false after a failure.
  using ReauthResultBlock = std::function<void(bool reauthorized)>;

  // `emailType` is an EmailAccountType: 1 Gmail, 2 iCloud.
  explicit AddAccountViewController(int32_t emailType);
  ~AddAccountViewController() override;

  int32_t emailType() const { return emailType_; }
  const std::weak_ptr<AddAccountViewControllerDelegate>& delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<AddAccountViewControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  // Set: the step re-authorises the account of that address; none: it adds a new account.
  const std::optional<std::string>& reauthEmailAddress() const { return reauthEmailAddress_; }
  virtual void setReauthEmailAddress(std::optional<std::string> address);
  const ReauthResultBlock& reauthResultBlock() const { return reauthResultBlock_; }
  void setReauthResultBlock(ReauthResultBlock block) { reauthResultBlock_ = std::move(block); }

  // The step's view, made on the first call; null when the controller makes none for its type.
  std::shared_ptr<KTWelcomeStepView> view();

  // With a re-authorisation address and a block: the block hears true.
  void authorizationSuccess();
  // `error.code` is the core's AccountActionErrorType. With `showAlert`, a modal alert with the
  // core's add-error title and message for the code, button "OK"; then, with a re-authorisation
  // address and a block, the block hears false.
  void authorizationFailedWithError(const kui::Error& error, bool showAlert);
  // The delegate's onCancel: the welcome window goes back one step. Also the controller's action
  // "onCancel" (the OAuth step's Cancel link).
  void onCancel();

 protected:
  // Makes the step's view, sets it as this controller's view (setView) and answers it; null when
  // the controller makes none.
  virtual std::shared_ptr<KTWelcomeStepView> loadView() = 0;

  // Hands `address` and `passToken` to the core: a re-authorisation while reauthEmailAddress is
  // set, else an add. On success, on the main queue: authorizationSuccess, the delegate's
  // userDidSuccessfullyAddEmailAccount, and the "user_linked_email" event with `loggedType` and the
  // number of primary accounts there were before. On failure, on the main queue: `beforeAlert`
  // (when given), then authorizationFailedWithError with the core's code and an alert.
  void handOver(const std::string& address, const std::string& passToken, int32_t loggedType,
                std::function<void()> beforeAlert);

 private:
  void handOverSucceeded(const std::string& accountID, int32_t loggedType, int64_t existingAccounts);

  int32_t emailType_;
  std::weak_ptr<AddAccountViewControllerDelegate> delegate_;
  std::optional<std::string> reauthEmailAddress_;
  ReauthResultBlock reauthResultBlock_;
  bool loaded_ = false;
  std::shared_ptr<KTWelcomeStepView> stepView_;
};

}  // namespace kestrun
