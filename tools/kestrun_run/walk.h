// The main path a user takes through the application, with the steps that belong to windows not
// built yet (the welcome window's sign-in and adding a mail account) scripted here: launch; the
// sign-in state; the sample maker account signed in through the REST client; the link; the
// no-accounts state; the sample mail account added through the bridge; the inbox state, with the
// welcome window showing the new account's details until the walk is done with them; the main
// window, once the first sync has filled the inbox; quit. Every state the application installs is
// printed as it is seen ("state: <class>"), and each step's picture of the windows shown is written
// to the screens folder when one is given.
//
// Every wait is bounded; a step that does not finish in time throws std::runtime_error naming it.
// An application that quits meanwhile (a stop signal) ends the walk with Stopped.
//
// Threads: main thread only; the walk turns the GTK main loop while it waits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/shell/application_main.h"
#include "app/shell/harnvik/hv_rest_client.h"
#include "stand_in_windows.h"

namespace kestrun_run {

// The sample maker account and mail account of the local sync server (tools/sync_server).
inline constexpr char kSampleMakerEmail[] = "maya.lind@example.com";
inline constexpr char kSampleMakerPassword[] = "harnvik-maya";
inline constexpr char kSampleMailAddress[] = "maya.lind@example.com";
// A Gmail account is added with the access code its sign-in page hands back.
inline constexpr char kSampleMailCode[] = "sample-com-code";
inline constexpr int32_t kGmail = 1;

// The application quit before the walk was done.
struct Stopped : std::runtime_error {
  Stopped() : std::runtime_error("stopped by the user") {}
};

class Walk : public harnvik::HVRestClientDelegate, public std::enable_shared_from_this<Walk> {
 public:
  // `screens`: the folder the pictures go to; "" for none.
  Walk(kestrun::Application& application, StandInWindows& windows, std::string screens);

  // Launches the application and walks to the inbox.
  void toInbox();
  // Quits the application through its normal path.
  void quit();

  void restClientDidLogin(harnvik::HVRestClient& client) override;
  void loginFailedWithError(harnvik::HVRestClient& client, const kui::Error& error) override;

 private:
  // Turns the main loop until `done`, printing every state installed meanwhile; throws naming
  // `what` after the deadline, and Stopped once the application has quit.
  void waitFor(const std::function<bool()>& done, const std::string& what);
  void stopIfQuit() const;
  void waitForState(const std::string& className);
  // The installed state's class, "" before the first.
  std::string stateName() const;
  void signIn();
  void addMailAccount();
  // Pictures of the windows shown, "<nn>-<name>.png", the front one first.
  void picture(const std::string& name);

  kestrun::Application& application_;
  StandInWindows& windows_;
  std::string screens_;
  int pictures_ = 0;
  const void* printedState_ = nullptr;
  std::unique_ptr<harnvik::HVRestClient> client_;
  std::optional<std::string> signInResult_;  // "" on success, else the error
};

}  // namespace kestrun_run
