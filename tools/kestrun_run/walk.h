// The main path a user takes through the application, with what the user types into the welcome
// window's steps (the maker account's sign-in, the provider's pages) scripted here: launch; the
// sign-in state, the welcome window on its welcome step; the sample maker account signed in through
// the REST client; the link; the no-accounts state, the welcome window on the provider picker; the
// sample mail account added through the bridge and reported to the welcome window as its
// add-account step does; the inbox state, with the welcome window showing the new account's details
// until the walk presses "Done"; the main
// window, once the first sync has filled the inbox, with the newest conversations as the inbox
// list's rows and the first one selected and shown (what the list's query does when it returns); a
// new mail delivered to the account through the sync server's control socket, the application's
// notification of it, and the list's rows again with the new conversation on top; quit. Every state the
// application installs is printed as it is seen ("state: <class>"), the notification's parts as
// delivered, and each step's picture of the windows shown is written to the screens folder when one
// is given; the notification's picture is its card (notification_card.h).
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
#include <vector>

#include "app/shell/application_main.h"
#include "app/shell/harnvik/hv_rest_client.h"
#include "notification_card.h"
#include "server_process.h"

namespace kestrun_run {

// The sample maker account and mail account of the local sync server (tools/sync_server).
inline constexpr char kSampleMakerEmail[] = "maya.lind@example.com";
inline constexpr char kSampleMakerPassword[] = "harnvik-maya";
inline constexpr char kSampleMailAddress[] = "maya.lind@example.com";
// A Gmail account is added with the access code its sign-in page hands back.
inline constexpr char kSampleMailCode[] = "sample-com-code";
inline constexpr int32_t kGmail = 1;
// The new mail someone sends the sample account while the main window shows.
inline constexpr char kNewMailFromName[] = "Lena Hoff";
inline constexpr char kNewMailFromAddress[] = "lena.hoff@example.net";
inline constexpr char kNewMailSubject[] = "Tickets for Saturday";
inline constexpr char kNewMailHTML[] = "<p>I got two tickets for the concert on Saturday. Are you in?</p>";

// The application quit before the walk was done.
struct Stopped : std::runtime_error {
  Stopped() : std::runtime_error("stopped by the user") {}
};

class Walk : public harnvik::HVRestClientDelegate, public std::enable_shared_from_this<Walk> {
 public:
  // `screens`: the folder the pictures go to; "" for none. The application, the windows and the
  // server outlive the walk.
  Walk(kestrun::Application& application, const ServerProcess& server, std::string screens);

  // Launches the application and walks to the inbox.
  void toInbox();
  // Then has the server deliver the new mail and waits for the application's notification of it.
  void toNewMailNotification();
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
  // The application's windows shown, front first: the welcome window and the main window.
  std::vector<std::shared_ptr<kui::Window>> windowsShown() const;
  // Pictures of `windows`, "<nn>-<name>.png", the first one first.
  void picture(const std::string& name, const std::vector<std::shared_ptr<kui::Window>>& windows);

  kestrun::Application& application_;
  const ServerProcess& server_;
  std::string screens_;
  std::string accountID_;  // the sample mail account's, once added
  int pictures_ = 0;
  const void* printedState_ = nullptr;
  std::unique_ptr<harnvik::HVRestClient> client_;
  std::optional<std::string> signInResult_;  // "" on success, else the error
};

}  // namespace kestrun_run
