#include "app/shell/welcome_window_controller.h"

#include <utility>

#include "app/analytics/event_logger.h"
#include "app/analytics/event_vocabulary.h"
#include "app/bridge/lib_kestrun.h"
#include "app/controls/palette.h"
#include "app/shell/harnvik/ks_user.h"
#include "app/shell/main_window_controller.h"
#include "app/shell/welcome/add_account_with_oauth_view_controller.h"
#include "app/shell/welcome/add_account_with_password_view_controller.h"
#include "app/shell/welcome/kt_welcome_step_view.h"
#include "app/shell/welcome/welcome_window.h"
#include "ui/kit/alert.h"
#include "ui/kit/bundle.h"
#include "ui/kit/constraint.h"
#include "ui/kit/key_view_loop.h"
#include "ui/kit/notification_center.h"

namespace kestrun {
namespace {

std::shared_ptr<WelcomeWindowController>& shared() {
  static std::shared_ptr<WelcomeWindowController> controller;
  return controller;
}

std::weak_ptr<KSAppStateDelegate>& appStateDelegate() {
  static std::weak_ptr<KSAppStateDelegate> delegate;
  return delegate;
}

std::shared_ptr<KSAppState> currentAppState() {
  std::shared_ptr<KSAppStateDelegate> delegate = appStateDelegate().lock();
  return delegate ? delegate->appState() : nullptr;
}

constexpr char kEmptyTitle[] = "";

}  // namespace

std::shared_ptr<WelcomeWindowController> WelcomeWindowController::sharedWelcomeWindowController() {
  if (!shared()) {
    auto controller = std::make_shared<WelcomeWindowController>(Passkey{});
    // The steps and the window hold the controller weakly, so they are wired once it is shared.
    controller->setWindow(controller->welcomeWindow_);
    controller->welcomeWindow_->setDelegate(controller.get());
    controller->setupViews();
    shared() = controller;
  }
  return shared();
}

std::shared_ptr<WelcomeWindowController> WelcomeWindowController::createdWelcomeWindowController() {
  return shared();
}

void WelcomeWindowController::reset() { shared().reset(); }

void WelcomeWindowController::setAppStateDelegate(std::weak_ptr<KSAppStateDelegate> delegate) {
  appStateDelegate() = std::move(delegate);
}

WelcomeWindowController::WelcomeWindowController(Passkey)
    : welcomeWindow_(std::make_shared<WelcomeWindow>()) {}

WelcomeWindowController::~WelcomeWindowController() {
  if (welcomeWindow_ && welcomeWindow_->delegate() == this) welcomeWindow_->setDelegate(nullptr);
}

void WelcomeWindowController::setupViews() {
  const kui::Rect frame{0, 0, WelcomeWindow::kWidth, WelcomeWindow::kHeight};
  std::shared_ptr<WelcomeWindowController> self =
      std::static_pointer_cast<WelcomeWindowController>(shared_from_this());
  viewStack_.reset();
  welcomeView_ = std::make_shared<WelcomeView>(frame);
  welcomeView_->setDelegate(std::weak_ptr<WelcomeViewDelegate>(self));
  pickProviderView_ = std::make_shared<PickProviderView>(frame);
  pickProviderView_->setDelegate(std::weak_ptr<PickProviderViewDelegate>(self));
  editAccountDetailsView_ = std::make_shared<EditAccountDetailsView>(frame);
  editAccountDetailsView_->setDelegate(std::weak_ptr<EditAccountDetailsViewDelegate>(self));
}

bool WelcomeWindowController::isShared() const { return shared().get() == this; }

// --- The window. ---

void WelcomeWindowController::launch() {
  if (!isShared() || welcomeWindow_->isVisible()) return;
  welcomeWindow_->center();
  welcomeWindow_->animateIn();
}

void WelcomeWindowController::tearDown() {
  // Emptying the shared slot may drop the last other owner of this controller.
  std::shared_ptr<WelcomeWindowController> self =
      std::static_pointer_cast<WelcomeWindowController>(shared_from_this());
  // Taken out before the close, which would end it too, so that its caller hears once the window
  // is gone and the slot empty.
  ReauthBlock block = std::exchange(reauthBlock_, nullptr);
  welcomeWindow_->orderOut();
  welcomeWindow_->close();
  // Only this controller's own slot: a controller torn down before must not drop its successor.
  if (isShared()) shared().reset();
  if (block) block(false);
}

void WelcomeWindowController::windowWillClose(kui::Window& window) {
  // Closed by the user: nothing is left to re-authorise with until a new step shows.
  endReauthorization(false);
  if (std::shared_ptr<WelcomeWindowControllerDelegate> listener = delegate_.lock()) {
    listener->welcomeWindowDidClose(kui::Notification{kui::kWindowWillCloseNotification, &window, {}});
  }
}

// --- Steps. ---

void WelcomeWindowController::showWelcomeView() {
  viewStack_.reset();
  displayView(welcomeView_);
}

void WelcomeWindowController::showPickProviderView() {
  viewStack_.reset();
  PVEventLogger::stateChanged(vocabulary::kStatePickProvider);
  displayView(pickProviderView_);
}

void WelcomeWindowController::showEditAccountDetailsView(const std::string& accountID) {
  editAccountDetailsView_->setEmailAccount(accountID);
  displayView(editAccountDetailsView_);
}

void WelcomeWindowController::displayView(const std::shared_ptr<kui::View>& view) {
  // A controller torn down keeps answering its steps, but its window stays closed.
  if (!isShared() || !view) return;
  viewStack_.push(view);
  launch();
  welcomeWindow_->setContentView(view);
  kui::recalculateKeyViewLoop(*welcomeWindow_);

  auto* step = dynamic_cast<KTWelcomeStepView*>(view.get());
  if (step) step->setupFirstResponder();

  const std::optional<kui::Color> background = step ? step->windowBackgroundColor() : std::nullopt;
  welcomeWindow_->setBackgroundColor(background.value_or(PellavineColor::welcomeViewBackgroundColor()));

  const std::optional<std::string> title = step ? step->windowTitle() : std::nullopt;
  welcomeWindow_->setShowsTitle(title.has_value());
  welcomeWindow_->setTitle(title.value_or(kEmptyTitle));
  welcomeWindow_->setHasSeparator(title.has_value());

  std::shared_ptr<kui::Button> button = step ? step->windowLeftBarButton() : nullptr;
  if (windowLeftBarButton_ && windowLeftBarButton_ != button) windowLeftBarButton_->removeFromSuperview();
  windowLeftBarButton_ = button;
  if (button && button->superview() != welcomeWindow_->titleBarView().get()) {
    kui::View& bar = *welcomeWindow_->titleBarView();
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    bar.addSubview(button);
    using kui::LayoutAttribute;
    using kui::LayoutRelation;
    bar.addConstraints({
        kui::Constraint::make(button.get(), LayoutAttribute::kTop, LayoutRelation::kEqual, &bar,
                              LayoutAttribute::kTop, 1, kBarButtonTopInset),
        kui::Constraint::make(button.get(), LayoutAttribute::kBottom, LayoutRelation::kEqual, &bar,
                              LayoutAttribute::kBottom, 1, -kBarButtonBottomInset),
        kui::Constraint::make(button.get(), LayoutAttribute::kRight, LayoutRelation::kEqual, &bar,
                              LayoutAttribute::kRight, 1, -kBarButtonRightInset),
    });
  }
}

bool WelcomeWindowController::checkCurrentConnection() {
  if (Api::getCurrentConnectionType() != 0) return true;
  kui::Alert::alertWithMessageText(kui::localized("Connection Error"), kui::localized("OK"), std::nullopt,
                                   std::nullopt,
                                   kui::localized("Make sure you have a network connection and try again."))
      ->runModal([](int64_t) {});
  return false;
}

void WelcomeWindowController::setReauthEmailAddress(const std::string& address, ReauthBlock block) {
  // One re-authorisation at a time: one still waiting has lost its step.
  endReauthorization(false);
  // Only the step the last addAccountForEmailType made, while it shows: when that call showed none
  // (an unknown type, or no connection), a step on screen is the user's own and stays theirs.
  const std::shared_ptr<AddAccountViewController> step = std::exchange(stepForReauth_, nullptr);
  const std::shared_ptr<kui::View> top = viewStack_.topView();
  if (!step || step != addAccountViewController_ || !top || top != step->view()) {
    // With nothing shown, the window launched for it would stay empty.
    if (!top) tearDown();
    if (block) block(false);
    return;
  }
  reauthBlock_ = std::move(block);
  // The steps report each outcome; only a success is final, a failure leaves the step for a retry.
  std::weak_ptr<WelcomeWindowController> weak =
      std::static_pointer_cast<WelcomeWindowController>(shared_from_this());
  auto result = [weak](bool reauthorized) {
    if (std::shared_ptr<WelcomeWindowController> self = weak.lock(); self && reauthorized)
      self->endReauthorization(true);
  };
  step->setReauthEmailAddress(address);
  step->setReauthResultBlock(result);
}

void WelcomeWindowController::endReauthorization(bool reauthorized) {
  // Taken out first: the block may tear this window down, which ends it again.
  ReauthBlock block = std::exchange(reauthBlock_, nullptr);
  if (block) block(reauthorized);
}

// --- What the steps report. ---

void WelcomeWindowController::signInWithHarnvik() {
  if (!checkCurrentConnection()) return;
  harnvikAuthViewController_ = HarnvikAuthViewController::create();
  harnvikAuthViewController_->setDelegate(std::weak_ptr<HarnvikAuthViewControllerDelegate>(
      std::static_pointer_cast<WelcomeWindowController>(shared_from_this())));
  displayView(harnvikAuthViewController_->view());
}

void WelcomeWindowController::continueWithTwoFactorAuth() {
  if (harnvikAuthViewController_) displayView(harnvikAuthViewController_->view());
}

void WelcomeWindowController::addAccountForEmailType(int32_t type) {
  stepForReauth_ = nullptr;
  PVEventLogger::stateChanged(vocabulary::kStateAddEmail);
  if (!checkCurrentConnection()) return;
  std::shared_ptr<AddAccountViewController> controller;
  if (type == kICloudType) {
    addAccountWithPasswordVC_ = std::make_shared<AddAccountWithPasswordViewController>(type);
    controller = addAccountWithPasswordVC_;
  } else if (type == kGmailType) {
    addAccountWithOAuthVC_ = std::make_shared<AddAccountWithOAuthViewController>(type);
    controller = addAccountWithOAuthVC_;
  } else {
    return;
  }
  // A re-authorisation waiting on the step replaced has lost it.
  endReauthorization(false);
  addAccountViewController_ = controller;
  controller->setDelegate(std::weak_ptr<AddAccountViewControllerDelegate>(
      std::static_pointer_cast<WelcomeWindowController>(shared_from_this())));
  controller->setReauthEmailAddress(std::nullopt);
  controller->setReauthResultBlock(nullptr);
  stepForReauth_ = controller;
  displayView(controller->view());
}

void WelcomeWindowController::cancelOnPickProviderView() {
  const std::shared_ptr<KSAppState> state = currentAppState();
  if (std::dynamic_pointer_cast<KSAppStateNoAccounts>(state)) {
    if (std::shared_ptr<KSUser> user = KSUser::currentUser()) user->unlink();
  } else if (std::dynamic_pointer_cast<KSAppStateInbox>(state)) {
    tearDown();
    std::shared_ptr<MainWindowController> main = MainWindowController::mainWindowController();
    if (main->isLaunched()) {
      main->show();
    } else {
      main->launch();
    }
  }
}

void WelcomeWindowController::userDidSuccessfullyAddEmailAccount(const std::string& accountID) {
  // A re-authorised account is no new account: its caller hears and the window closes, rather
  // than showing the account's details over the main window that the caller brings back.
  if (addAccountViewController_ && addAccountViewController_->reauthEmailAddress()) {
    endReauthorization(true);  // when the step has not told it already
    tearDown();
    return;
  }
  if (!isShared()) return;
  const std::shared_ptr<KSAppState> state = currentAppState();
  if (auto noAccounts = std::dynamic_pointer_cast<KSAppStateNoAccounts>(state)) {
    noAccounts->setRegisteredAccountID(accountID);
    noAccounts->userDidSuccessfullyAddEmailAccount(accountID);
    PVEventLogger::createdAccount();
  } else if (std::shared_ptr<WelcomeWindowControllerDelegate> listener = delegate_.lock()) {
    listener->userDidSuccessfullyAddEmailAccount(accountID);
    tearDown();
  } else {
    showEditAccountDetailsView(accountID);
  }
}

void WelcomeWindowController::editDidFinishWithAddAnotherAccountOption(bool addAnother) {
  if (addAnother) {
    showPickProviderView();
    return;
  }
  tearDown();
  MainWindowController::mainWindowController()->launch();
}

void WelcomeWindowController::onCancel() {
  std::shared_ptr<kui::View> discarded = viewStack_.pop();
  std::shared_ptr<kui::View> below = viewStack_.pop();
  if (!below) {
    // Nothing to go back to: a re-authorisation opened on a fresh window.
    tearDown();
    return;
  }
  if (addAccountViewController_ && discarded == addAccountViewController_->view()) endReauthorization(false);
  displayView(below);
}

}  // namespace kestrun
