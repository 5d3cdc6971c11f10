// The welcome window's controller: everything a user does before the main window is usable, one
// step at a time in one small window (welcome/welcome_window.h): the welcome screen, the maker
// account's sign-in and two-factor steps, the provider picker, adding a mail account by OAuth or by
// password, and the new account's details. The preferences' accounts pane opens the picker to add
// another account, and a mail account whose credentials the server rejected is re-authorised here.
//
// Steps: every step displayed is pushed on a view stack, so that a step's Cancel (onCancel) goes
// back to the one below. showWelcomeView and showPickProviderView start the stack afresh. A step
// tells the window its title, background and title-bar button through KTWelcomeStepView; the
// welcome screen asks for none of them.
//
// Life: one shared controller, made by the first sharedWelcomeWindowController() and kept until
// tearDown(), which closes its window and empties the shared slot; the next call makes a new
// controller with a new window and new steps. A controller torn down still answers the objects
// that hold it, but shows nothing any more. The window is kept when the user closes it: the next
// step displayed brings the same window back, centred.
//
// Re-authorisation: launch(), addAccountForEmailType() with the account's type, then
// setReauthEmailAddress() with its address and a block. The block hears exactly once: true when
// the account was authorised again (the window then closes), false when the window or the step
// goes first (tearDown, the window's close button, Cancel, another add-account step) or when that
// addAccountForEmailType showed no step for the type. A step the user opened is never taken over:
// without a step of its own, a re-authorisation leaves what shows as it is (an empty window is torn
// down). A failed attempt keeps the step for another try and is not reported.
//
// Ownership: the controller owns its window, its steps and the step controllers (the sign-in
// controller and the add-account controllers, made anew for each use); the steps and the window
// hold it weakly. Its own delegate is held weakly. The start-up states are reached through the
// application delegate registered with setAppStateDelegate (weakly). Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/ks_app_state.h"
#include "app/shell/welcome/add_account_view_controller.h"
#include "app/shell/welcome/edit_account_details_view.h"
#include "app/shell/welcome/harnvik_auth_view_controller.h"
#include "app/shell/welcome/kt_view_stack.h"
#include "app/shell/welcome/pick_provider_view.h"
#include "app/shell/welcome/welcome_view.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/window.h"

namespace kestrun {

class AddAccountWithOAuthViewController;
class AddAccountWithPasswordViewController;
class WelcomeWindow;

// The preferences' accounts pane, told what became of the picker it opened.
class WelcomeWindowControllerDelegate {
 public:
  virtual void userDidSuccessfullyAddEmailAccount(const std::string& accountID) = 0;
  // The window is closing (optional).
  virtual void welcomeWindowDidClose(const kui::Notification& /*notification*/) {}

 protected:
  ~WelcomeWindowControllerDelegate() = default;
};

class WelcomeWindowController : public kui::WindowController,
                                public kui::WindowDelegate,
                                public WelcomeViewDelegate,
                                public HarnvikAuthViewControllerDelegate,
                                public PickProviderViewDelegate,
                                public AddAccountViewControllerDelegate,
                                public EditAccountDetailsViewDelegate {
 public:
  // EmailAccountType values this window can add.
  static constexpr int32_t kGmailType = 1;
  static constexpr int32_t kICloudType = 2;
  // Insets of a step's title-bar button from the title bar's top, bottom and right edges.
  static constexpr double kBarButtonTopInset = 16;
  static constexpr double kBarButtonBottomInset = 20;
  static constexpr double kBarButtonRightInset = 16;

  // Called once: true when the account was authorised again, false when the window went first.
  using ReauthBlock = std::function<void(bool reauthorized)>;

  // The shared controller, made (with its window and steps) when there is none / or null.
  static std::shared_ptr<WelcomeWindowController> sharedWelcomeWindowController();
  static std::shared_ptr<WelcomeWindowController> createdWelcomeWindowController();
  // Drops the shared controller, as a new process would (tests); nothing is told.
  static void reset();
  // Where the start-up states are found: the application delegate, held weakly.
  static void setAppStateDelegate(std::weak_ptr<KSAppStateDelegate> delegate);

  ~WelcomeWindowController() override;

  // --- The window. ---

  const std::shared_ptr<WelcomeWindow>& welcomeWindow() const { return welcomeWindow_; }
  // Centres the window and brings it in, unless it is visible already or this controller was torn
  // down.
  void launch();
  // Orders the window out, closes it and empties the shared slot (when this is the shared one). A
  // re-authorisation under way ends without success.
  void tearDown();
  void windowWillClose(kui::Window& window) override;

  // --- Steps. ---

  void showWelcomeView();
  void showPickProviderView();
  // The details of the account; the stack is kept.
  void showEditAccountDetailsView(const std::string& accountID);
  // Shows `view`: pushed, the window launched, made the content with Tab going through its fields
  // in reading order, readied for input, and the window's background, title and title-bar button
  // set as the step asks.
  void displayView(const std::shared_ptr<kui::View>& view);
  // True when the core has a connection; otherwise the "Connection Error" alert, and false.
  bool checkCurrentConnection() override;
  // Sets the re-authorisation address and block on the add-account step shown (see above).
  void setReauthEmailAddress(const std::string& address, ReauthBlock block);

  // --- What the steps report. ---

  void signInWithHarnvik() override;
  void continueWithTwoFactorAuth() override;
  // Logs the add-account state, checks the connection and shows the step for type 1 (OAuth) or 2
  // (password); any other type shows nothing.
  void addAccountForEmailType(int32_t type) override;
  // By the state: without mail accounts the user is signed out; in the inbox the window closes and
  // the main window shows; elsewhere nothing.
  void cancelOnPickProviderView() override;
  // The first account moves the no-accounts state on; otherwise the delegate hears of it and the
  // window closes, or without one the account's details show.
  void userDidSuccessfullyAddEmailAccount(const std::string& accountID) override;
  // True: the picker again; false: the window closes and the main window launches.
  void editDidFinishWithAddAnotherAccountOption(bool addAnother) override;
  // Back one step. With no step below, the window is torn down instead (and a re-authorisation
  // under way ends without success).
  void onCancel() override;

  std::shared_ptr<WelcomeWindowControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<WelcomeWindowControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // --- What is shown (read by the run program and tests). ---

  const KTViewStack& viewStack() const { return viewStack_; }
  const std::shared_ptr<WelcomeView>& welcomeView() const { return welcomeView_; }
  const std::shared_ptr<PickProviderView>& pickProviderView() const { return pickProviderView_; }
  const std::shared_ptr<EditAccountDetailsView>& editAccountDetailsView() const {
    return editAccountDetailsView_;
  }
  const std::shared_ptr<HarnvikAuthViewController>& harnvikAuthViewController() const {
    return harnvikAuthViewController_;
  }
  // The add-account step shown last (OAuth or password), or null.
  std::shared_ptr<AddAccountViewController> addAccountViewController() const {
    return addAccountViewController_;
  }
  const std::shared_ptr<kui::Button>& windowLeftBarButton() const { return windowLeftBarButton_; }

 private:
  struct Passkey {};

 public:
  explicit WelcomeWindowController(Passkey);

 private:
  // Makes the stack's steps and becomes their delegate.
  void setupViews();
  bool isShared() const;
  // Ends the re-authorisation under way, once.
  void endReauthorization(bool reauthorized);

  std::shared_ptr<WelcomeWindow> welcomeWindow_;
  KTViewStack viewStack_;
  std::shared_ptr<WelcomeView> welcomeView_;
  std::shared_ptr<HarnvikAuthViewController> harnvikAuthViewController_;
  std::shared_ptr<PickProviderView> pickProviderView_;
  std::shared_ptr<AddAccountWithOAuthViewController> addAccountWithOAuthVC_;
  std::shared_ptr<AddAccountWithPasswordViewController> addAccountWithPasswordVC_;
  std::shared_ptr<AddAccountViewController> addAccountViewController_;  // the one of the two made last
  // The step the last addAccountForEmailType showed, until a re-authorisation takes it; null when
  // that call showed none.
  std::shared_ptr<AddAccountViewController> stepForReauth_;
  std::shared_ptr<EditAccountDetailsView> editAccountDetailsView_;
  std::shared_ptr<kui::Button> windowLeftBarButton_;
  std::weak_ptr<WelcomeWindowControllerDelegate> delegate_;
  ReauthBlock reauthBlock_;  // the re-authorisation under way, until it has heard
};

}  // namespace kestrun
