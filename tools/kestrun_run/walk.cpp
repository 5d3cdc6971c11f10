#include "walk.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "app/bridge/lib_kestrun.h"
#include "app/shell/harnvik/ks_user.h"
#include "app/shell/ks_app_state.h"
#include "app/shell/main_window_controller.h"
#include "app/shell/welcome_window_controller.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace kestrun_run {

namespace {

const std::chrono::seconds kDeadline(30);

}  // namespace

Walk::Walk(kestrun::Application& application, StandInWindows& windows, std::string screens)
    : application_(application), windows_(windows), screens_(std::move(screens)) {}

void Walk::toInbox() {
  std::printf("launch\n");
  application_.launch({});
  waitForState("KSAppStateHarnvikAuth");
  picture("sign-in");

  signIn();
  waitForState("KSAppStateNoAccounts");
  picture("no-accounts");

  addMailAccount();
  waitForState("KSAppStateInbox");
  picture("account-details");
  // What the welcome window does when the user is done with the new account's details.
  kestrun::WelcomeWindowController::sharedWelcomeWindowController()->tearDown();
  kestrun::MainWindowController::mainWindowController()->launch();
  std::printf("account details done: the main window opens\n");
  waitFor([] { return !kestrun::Api::getLatestNumberOfItemsInInbox(1).empty(); }, "the first sync");
  std::printf("inbox synced: %zu conversations\n", kestrun::Api::getLatestNumberOfItemsInInbox(1000).size());
  picture("inbox");
}

void Walk::quit() {
  std::printf("quit\n");
  application_.terminate();
  std::printf("core shut down\n");
}

void Walk::restClientDidLogin(harnvik::HVRestClient&) { signInResult_ = ""; }

void Walk::loginFailedWithError(harnvik::HVRestClient&, const kui::Error& error) {
  signInResult_ = error.domain + " " + std::to_string(error.code);
}

void Walk::waitFor(const std::function<bool()>& done, const std::string& what) {
  stopIfQuit();
  const bool ok = kui::gtk::runUntil(
      [&] {
        // Once quit, the core is gone: nothing more may ask it.
        if (application_.terminated()) return true;
        windows_.update();
        const auto& state = application_.delegate()->appState();
        if (state && state.get() != printedState_) {
          printedState_ = state.get();
          std::printf("state: %s\n", state->className());
        }
        return done();
      },
      kDeadline);
  stopIfQuit();
  if (!ok) throw std::runtime_error(what + ": nothing within 30 s (state " + stateName() + ")");
}

void Walk::stopIfQuit() const {
  if (application_.terminated()) throw Stopped();
}

void Walk::waitForState(const std::string& className) {
  waitFor([&] { return stateName() == className; }, "waiting for " + className);
}

std::string Walk::stateName() const {
  const auto& state = application_.delegate()->appState();
  return state ? state->className() : "";
}

void Walk::signIn() {
  auto session = harnvik::HVSession::sharedSession();
  if (!session) throw std::runtime_error("no maker-account session to sign in with");
  client_ = std::make_unique<harnvik::HVRestClient>(session);
  client_->setDelegate(weak_from_this());
  client_->loginWithEmail(kSampleMakerEmail, kSampleMakerPassword);
  waitFor([&] { return signInResult_.has_value(); }, "signing in to the maker account");
  if (!signInResult_->empty()) throw std::runtime_error("signing in failed: " + *signInResult_);
  std::printf("signed in to the maker account as %s\n", kSampleMakerEmail);
  // What the welcome window's sign-in does once the service has answered.
  kestrun::KSUser::userLinked();
}

void Walk::addMailAccount() {
  // The blocks run on the core thread; the answer is taken on the main queue.
  auto result = std::make_shared<std::optional<std::string>>();
  auto failure = std::make_shared<std::optional<int>>();
  kestrun::LibKestrun::addEmailAccountForEmail(
      kSampleMailAddress, kSampleMailCode, kGmail,
      [result](const std::string& id) { kui::MainQueue::post([result, id] { *result = id; }); },
      [failure](kestrun::KSAccountActionErrorType error) {
        kui::MainQueue::post([failure, error] { *failure = static_cast<int>(error); });
      });
  waitFor([&] { return result->has_value() || failure->has_value(); }, "adding the sample mail account");
  if (failure->has_value())
    throw std::runtime_error("adding the sample mail account failed with " + std::to_string(**failure));
  std::printf("mail account added: %s\n", kSampleMailAddress);
  // What the welcome window does once the account is added.
  auto state = std::dynamic_pointer_cast<kestrun::KSAppStateNoAccounts>(application_.delegate()->appState());
  if (!state) throw std::runtime_error("the account was added outside the no-accounts state");
  state->setRegisteredAccountID(**result);
  state->userDidSuccessfullyAddEmailAccount(**result);
}

void Walk::picture(const std::string& name) {
  if (screens_.empty()) return;
  windows_.update();
  const auto shown = windows_.shown();
  if (shown.empty()) {
    std::printf("  (no window shows)\n");
    stopIfQuit();
    return;
  }
  ++pictures_;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (!kui::testing::waitForFrame(*shown[i]))
      throw std::runtime_error("the " + name + " window draws nothing");
    std::optional<kui::testing::Picture> captured = kui::testing::capture(*shown[i]);
    char file[64];
    std::snprintf(file, sizeof file, "%02d-%s%s.png", pictures_, name.c_str(),
                  i == 0 ? "" : ("-" + std::to_string(i + 1)).c_str());
    const std::string path = screens_ + "/" + file;
    if (!captured || !captured->writePNG(path)) throw std::runtime_error("cannot write " + path);
    std::printf("  picture: %s (%s)\n", path.c_str(), shown[i]->title().c_str());
  }
  stopIfQuit();
}

}  // namespace kestrun_run
