// What the accounts pane asks of the application shell, which lies above the preferences: the
// maker account's sign-in gate, its user name and its sign-out, the welcome window's provider
// picker for another mail account, and the hand-over once the last mail account is gone. The shell
// installs its implementation at start-up; tests install their own.
//
// Without one installed, the gate refuses, no user name is known and the rest does nothing.
//
// Threads: setShared and shared from any thread; every call on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kestrun {

class AccountsPaneShell {
 public:
  // The welcome window's report of an account added through the picker it showed.
  using AccountAddedBlock = std::function<void(const std::string& accountID)>;

  virtual ~AccountsPaneShell() = default;

  // May the action of `type` go on (1: from settings)? Signed out, the shell offers sign-in itself.
  virtual bool hvAuthGateForAction(int type) = 0;
  // The user name of the saved maker-account credentials; none when there are none.
  virtual std::optional<std::string> harnvikUserName() = 0;
  // Signs the current maker-account user out; the shell then leaves the signed-in states.
  virtual void unlinkCurrentUser() = 0;
  // Opens the welcome window on the mail-provider picker. `added` hears of an account added there
  // (the window closes right after); a later call replaces it.
  virtual void showPickProviderView(AccountAddedBlock added) = 0;
  // Tears the main window down (which closes the preferences window).
  virtual void tearDownMainWindow() = 0;
  // The preferences removed the last mail account.
  virtual void lastEmailRemoved() = 0;

  // The installed shell, or null.
  static std::shared_ptr<AccountsPaneShell> shared();
  // Null removes it.
  static void setShared(std::shared_ptr<AccountsPaneShell> shell);
};

}  // namespace kestrun
