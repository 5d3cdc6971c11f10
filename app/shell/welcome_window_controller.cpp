#include "app/shell/welcome_window_controller.h"

namespace kestrun {
namespace {

std::shared_ptr<WelcomeWindowController>& shared() {
  static std::shared_ptr<WelcomeWindowController> controller;
  return controller;
}

}  // namespace

std::shared_ptr<WelcomeWindowController> WelcomeWindowController::sharedWelcomeWindowController() {
  if (!shared()) shared() = std::make_shared<WelcomeWindowController>();
  return shared();
}

std::shared_ptr<WelcomeWindowController> WelcomeWindowController::createdWelcomeWindowController() {
  return shared();
}

void WelcomeWindowController::reset() { shared().reset(); }

void WelcomeWindowController::launch() { calls_.push_back("launch"); }

void WelcomeWindowController::showWelcomeView() {
  calls_.push_back("showWelcomeView");
  step_ = "welcome";
}

void WelcomeWindowController::showPickProviderView() {
  calls_.push_back("showPickProviderView");
  step_ = "pick provider";
}

void WelcomeWindowController::showEditAccountDetailsView(const std::string& accountID) {
  calls_.push_back("showEditAccountDetailsView " + accountID);
  step_ = "edit account details";
}

void WelcomeWindowController::addAccountForEmailType(int32_t type) {
  calls_.push_back("addAccountForEmailType " + std::to_string(type));
  step_ = "add account";
}

void WelcomeWindowController::setReauthEmailAddress(const std::string& address, ReauthBlock block) {
  calls_.push_back("setReauthEmailAddress " + address);
  reauthBlock_ = std::move(block);
}

void WelcomeWindowController::tearDown() {
  calls_.push_back("tearDown");
  step_.clear();
  finishReauthorization(false);
}

void WelcomeWindowController::finishReauthorization(bool reauthorized) {
  // Taken out first: the block may tear this window down.
  ReauthBlock block = std::move(reauthBlock_);
  reauthBlock_ = nullptr;
  if (block) block(reauthorized);
}

}  // namespace kestrun
