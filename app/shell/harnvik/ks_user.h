// The signed-in maker-account user as the application sees it: the user id, the OAuth 1 token pair
// the SDK session holds for it, and the display name. At most one at a time, reached through
// currentUser(); a class-level delegate (held weakly) hears when a user is linked and when one goes.
//
// initialize() makes the SDK's shared session from the environment's consumer and restores the user
// saved by the previous run (told to nobody), then keeps the current user in line with the session
// whenever the SDK posts HVAuthHelperOSXStateChangedNotification, or userLinked/userUnlinked run:
//
//   session's first user U   current user C   delegate   effect
//   none or other than C's   C                set        C cleared, userDidUnlink(C)
//   none or other than C's   C                none       nothing
//   U                        none (now)       any        C = new user of U, userDidLink(C) if set
//
// The user is the bridge's HarnvikUser: its id and token pair become the core's credentials.
//
// Threads: the main thread only (class state included).
#pragma once

#include <memory>
#include <string>

#include "app/bridge/harnvik_user.h"
#include "app/shell/harnvik/hv_session.h"

namespace kestrun {

class KSUser;

class KSUserDelegate {
 public:
  virtual ~KSUserDelegate() = default;
  virtual void userDidLink(const std::shared_ptr<KSUser>& user) = 0;
  virtual void userDidUnlink(const std::shared_ptr<KSUser>& user) = 0;
};

class KSUser : public HarnvikUser {
 public:
  // Class set-up, once at start: a new shared session, the saved user restored, the SDK's
  // notification observed. A later call starts over (the previous current user is dropped untold).
  static void initialize();
  static void setDelegate(std::weak_ptr<KSUserDelegate> delegate);
  static std::shared_ptr<KSUser> currentUser();
  // After sign-in: the new user becomes current.
  static void userLinked();
  // After a sign-out on this device: logs the event with reason "local", then lets the user go.
  static void userUnlinked();
  static void authHelperStateChangedNotification();

  // The session's first user; a session without users is a programming error (HVAssertException).
  explicit KSUser(const harnvik::HVSession& session);

  std::string userId() const override { return userId_; }
  std::string token() const override;
  std::string tokenSecret() const override;
  const std::string& userName() const { return userName_; }
  void setUserName(std::string name) { userName_ = std::move(name); }

  // Signs out: the session's users unlinked, the saved credentials removed, then userUnlinked().
  void unlink();

 private:
  std::string userId_;
  std::shared_ptr<harnvik::HVCredentialStore> credentials_;
  std::string userName_;
};

}  // namespace kestrun
