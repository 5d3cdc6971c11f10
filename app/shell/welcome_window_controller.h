// The welcome window's controller as the start-up states reach it: the sign-in view, the provider
// picker, the details of a new account, and re-authorising an account. A stand-in until the welcome
// window lands: a plain view, the step shown kept, every call recorded in calls(); a test or the run
// program ends a re-authorisation with finishReauthorization.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/kit/view.h"

namespace kestrun {

class WelcomeWindowController {
 public:
  // Called once: true when the account was authorised again, false when the window went first.
  using ReauthBlock = std::function<void(bool reauthorized)>;

  // The shared controller, made on first call / or null when never made.
  static std::shared_ptr<WelcomeWindowController> sharedWelcomeWindowController();
  static std::shared_ptr<WelcomeWindowController> createdWelcomeWindowController();
  // Drops the shared controller, as a new process would (tests).
  static void reset();

  void launch();
  void showWelcomeView();
  void showPickProviderView();
  void showEditAccountDetailsView(const std::string& accountID);
  void addAccountForEmailType(int32_t type);
  void setReauthEmailAddress(const std::string& address, ReauthBlock block);
  // Closes the window; a re-authorisation under way ends without success.
  void tearDown();

  // Ends the re-authorisation under way (nothing when none).
  void finishReauthorization(bool reauthorized);
  // The step shown ("welcome", "pick provider", "edit account details", "add account"), "" when
  // closed.
  const std::string& step() const { return step_; }
  const std::shared_ptr<kui::View>& view() const { return view_; }
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  std::shared_ptr<kui::View> view_ = std::make_shared<kui::View>();
  std::string step_;
  ReauthBlock reauthBlock_;
  std::vector<std::string> calls_;
};

}  // namespace kestrun
