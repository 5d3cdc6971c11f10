/*
 * Forwards the accounts pane's requests to shell objects that are looked up at each call. Adding
 * an account is the one round trip: the pane's block is stored, the welcome window gets this link
 * as its delegate, and the later report runs the block. The link must be owned by a shared_ptr, or
 * weak_from_this would hand over an empty pointer.
 */
#include "app/shell/accounts_pane_shell_link.h"

#include "app/shell/app_delegate.h"
#include "app/shell/harnvik/harnvik_credential_store.h"
#include "app/shell/harnvik/ks_user.h"
#include "app/shell/main_window_controller.h"

namespace kestrun {

// Refuses the action when the application delegate is gone.
bool AccountsPaneShellLink::hvAuthGateForAction(int type) {
  std::shared_ptr<AppDelegate> delegate = appDelegate_.lock();
  return delegate && delegate->hvAuthGateForAction(type);
}

std::optional<std::string> AccountsPaneShellLink::harnvikUserName() {
  const std::optional<HarnvikCredentials> credentials = HarnvikCredentialStore::loadCredentials();
  if (!credentials) return std::nullopt;
  return credentials->userName;
}

void AccountsPaneShellLink::unlinkCurrentUser() {
  if (std::shared_ptr<KSUser> user = KSUser::currentUser()) user->unlink();
}

void AccountsPaneShellLink::showPickProviderView(AccountAddedBlock added) {
  added_ = std::move(added);
  std::shared_ptr<WelcomeWindowController> welcome = WelcomeWindowController::sharedWelcomeWindowController();
  welcome->showPickProviderView();
  welcome->setDelegate(weak_from_this());
}

void AccountsPaneShellLink::tearDownMainWindow() { MainWindowController::mainWindowController()->tearDown(); }

void AccountsPaneShellLink::lastEmailRemoved() {
  if (std::shared_ptr<AppDelegate> delegate = appDelegate_.lock()) delegate->lastEmailRemoved();
}

// The block stays stored after it runs, so a further report calls it again.
void AccountsPaneShellLink::userDidSuccessfullyAddEmailAccount(const std::string& accountID) {
  if (added_) added_(accountID);
}

}  // namespace kestrun
