// The shell's side of what the preferences' accounts pane asks of it (AccountsPaneShell): the
// application delegate's sign-in gate and its hand-over after the last mail account, the signed-in
// user's name and sign-out, the main window's tear-down, and the welcome window's provider picker,
// whose report of an added account this link passes on to the pane's block. The application
// delegate installs one when it is made.
//
// Ownership: the delegate is held weakly; the link is the welcome window's delegate (held weakly
// there) and keeps the pane's block until the next picker replaces it. Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/preferences/accounts_pane_shell.h"
#include "app/shell/welcome_window_controller.h"

namespace kestrun {

class AppDelegate;

class AccountsPaneShellLink : public AccountsPaneShell,
                              public WelcomeWindowControllerDelegate,
                              public std::enable_shared_from_this<AccountsPaneShellLink> {
 public:
  explicit AccountsPaneShellLink(std::weak_ptr<AppDelegate> appDelegate) : appDelegate_(std::move(appDelegate)) {}

  bool hvAuthGateForAction(int type) override;
  std::optional<std::string> harnvikUserName() override;
  void unlinkCurrentUser() override;
  void showPickProviderView(AccountAddedBlock added) override;
  void tearDownMainWindow() override;
  void lastEmailRemoved() override;

  void userDidSuccessfullyAddEmailAccount(const std::string& accountID) override;

 private:
  std::weak_ptr<AppDelegate> appDelegate_;
  AccountAddedBlock added_;
};

}  // namespace kestrun
