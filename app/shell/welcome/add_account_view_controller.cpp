/*
 * Passes an address and pass token to the core, then routes the answer to the re-authorisation
 * block, the delegate and the event log. Both core callbacks hold the controller weakly and post
 * to the main queue, where success ends in handOverSucceeded and failure in an alert. The stored
 * re-authorisation address selects the core call and also decides whether the block is told.
 */
#include "app/shell/welcome/add_account_view_controller.h"

#include <utility>

#include "app/analytics/event_logger.h"
#include "app/bridge/lib_kestrun.h"
#include "ui/kit/alert.h"
#include "ui/kit/bundle.h"
#include "ui/kit/main_queue.h"

namespace kestrun {

namespace {

constexpr char kAddAccountCancelAction[] = "onCancel";

}  // namespace

AddAccountViewController::AddAccountViewController(int32_t emailType) : emailType_(emailType) {
  handleAction(kAddAccountCancelAction, [this](kui::Responder*) { onCancel(); });
}

AddAccountViewController::~AddAccountViewController() = default;

void AddAccountViewController::setReauthEmailAddress(std::optional<std::string> address) {
  reauthEmailAddress_ = std::move(address);
}

std::shared_ptr<KTWelcomeStepView> AddAccountViewController::view() {
  if (!loaded_) {
    // The flag, not the pointer, records the first call, so a null result from loadView is kept
    // and loadView is not run again.
    loaded_ = true;
    stepView_ = loadView();
  }
  return stepView_;
}

void AddAccountViewController::authorizationSuccess() {
  if (reauthEmailAddress_ && reauthResultBlock_) reauthResultBlock_(true);
}

void AddAccountViewController::authorizationFailedWithError(const kui::Error& error, bool showAlert) {
  // The alert's completion may run after the controller is gone, so it locks a weak pointer and
  // then tells nobody. shared_from_this needs the controller to be owned by a shared_ptr already.
  std::weak_ptr<AddAccountViewController> weak =
      std::static_pointer_cast<AddAccountViewController>(shared_from_this());
  auto tellBlock = [weak] {
    std::shared_ptr<AddAccountViewController> self = weak.lock();
    if (self && self->reauthEmailAddress_ && self->reauthResultBlock_) self->reauthResultBlock_(false);
  };
  if (!showAlert) {
    tellBlock();
    return;
  }
  const auto code = static_cast<KSAccountActionErrorType>(error.code);
  std::shared_ptr<kui::Alert> alert = kui::Alert::create();
  alert->setMessageText(Api::getAlertTitleForAccountAddError(code));
  alert->setInformativeText(Api::getAlertMessageForAccountAddError(code));
  alert->addButtonWithTitle(kui::localized("OK"));
  // The block hears false only once the alert has ended, not while it is showing.
  alert->runModal([tellBlock](int64_t) { tellBlock(); });
}

void AddAccountViewController::onCancel() {
  if (std::shared_ptr<AddAccountViewControllerDelegate> delegate = delegate_.lock()) delegate->onCancel();
}

void AddAccountViewController::handOver(const std::string& address, const std::string& passToken,
                                        int32_t loggedType, std::function<void()> beforeAlert) {
  // Counted before the core is called, so the logged number excludes an account this hand-over
  // adds: with two present, the event reports 2 even though there are then three.
  const auto existing = static_cast<int64_t>(Api::allPrimaryAccountIDs().size());
  std::weak_ptr<AddAccountViewController> weak =
      std::static_pointer_cast<AddAccountViewController>(shared_from_this());
  AccountSuccessBlock success = [weak, loggedType, existing](const std::string& accountID) {
    kui::MainQueue::postToOwner(weak, [loggedType, existing, accountID](const auto& self) {
      self->handOverSucceeded(accountID, loggedType, existing);
    });
  };
  AccountFailureBlock failure = [weak, beforeAlert = std::move(beforeAlert)](KSAccountActionErrorType code) {
    kui::MainQueue::postToOwner(weak, [beforeAlert, code](const auto& self) {
      if (beforeAlert) beforeAlert();
      // Only the code matters here: authorizationFailedWithError casts it back to the enum to look
      // up the alert's words.
      self->authorizationFailedWithError(kui::Error{"", static_cast<int64_t>(code), {}}, true);
    });
  };
  // The address is read again when the answer arrives, so changing it in between changes whether
  // the block is told.
  if (reauthEmailAddress_) {
    Api::reauthorizeEmailAccountForEmail(address, passToken, emailType_, std::move(success),
                                         std::move(failure));
  } else {
    Api::addEmailAccountForEmail(address, passToken, emailType_, std::move(success), std::move(failure));
  }
}

void AddAccountViewController::handOverSucceeded(const std::string& accountID, int32_t loggedType,
                                                 int64_t existingAccounts) {
  authorizationSuccess();
  if (std::shared_ptr<AddAccountViewControllerDelegate> delegate = delegate_.lock())
    delegate->userDidSuccessfullyAddEmailAccount(accountID);
  PVEventLogger::linkedEmailOfType(loggedType, existingAccounts);
}

}  // namespace kestrun
