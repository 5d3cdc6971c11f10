// The start-up states: which window shows (the welcome window for sign-in and the first mail
// account, or the main window) follows from the one installed state.
//
// A state is made with the application delegate as its delegate (held weakly); its setupState
// returns the state to install: itself, or the set-up state that follows when it can decide at
// once, so one call may walk a whole chain synchronously. The delegate installs the result with
// appStateChanged (app_delegate.h). States that wait for the servers install themselves and later
// call appStateChanged from their completion blocks, which hop to the main queue first.
//
//   Initial -> Loading -> HarnvikAuth  (no signed-in user: installed, the welcome view shows)
//                      |      `-> HarnvikLink -> Inbox | NoAccounts   (linked; by hasAccounts)
//                      `-> DeviceUnlink (the core is linked to another user) -> HarnvikAuth ...
//   NoAccounts -> Inbox (first account added);  Inbox -> Reauth -> Inbox;  Inbox -> NoAccounts |
//   HarnvikAuth (last account gone);  any -> NeedToUpgrade (servers refuse this version)
//
// Two states compare equal when they are of the same class (isEqual): installing a state of the
// installed class does nothing. The loading state's one-time work (the core built and connected,
// the loggers, the global listeners) runs once per process.
//
// Ownership: the delegate owns the installed state; a state is also kept alive by its pending
// completion blocks and listeners. Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace kestrun {

class KSAppState;
class KSUser;
struct ShellEnvironment;

class KSAppStateDelegate {
 public:
  virtual ~KSAppStateDelegate() = default;
  // Installs `state` (see AppDelegate::appStateChanged).
  virtual void appStateChanged(const std::shared_ptr<KSAppState>& state) = 0;
  // The installed state, or null.
  virtual const std::shared_ptr<KSAppState>& appState() const = 0;
  // What the application was started with: the servers, versions and outside services.
  virtual const ShellEnvironment& environment() const = 0;
  // Asks the application to quit, through its normal path.
  virtual void terminate() = 0;
};

class KSAppState : public std::enable_shared_from_this<KSAppState> {
 public:
  explicit KSAppState(std::weak_ptr<KSAppStateDelegate> delegate) : delegate_(std::move(delegate)) {}
  virtual ~KSAppState() = default;
  KSAppState(const KSAppState&) = delete;
  KSAppState& operator=(const KSAppState&) = delete;

  std::shared_ptr<KSAppStateDelegate> delegate() const { return delegate_.lock(); }
  // The class's name, for the log.
  virtual const char* className() const = 0;

  // The state to install: the receiver (the base) or a later state of a chain.
  virtual std::shared_ptr<KSAppState> setupState() { return shared_from_this(); }
  // Called by appStateChanged before `next` is stored; the base does nothing.
  virtual void willLeaveStateTo(const std::shared_ptr<KSAppState>& next) { (void)next; }
  // Same class.
  bool isEqual(const KSAppState& other) const;
  // Whether this is the delegate's installed state. A server's answer to a state that was replaced
  // meanwhile (a sign-out elsewhere while linking) is dropped: acting on it would undo the newer
  // state.
  bool isInstalled() const;

 protected:
  // The set-up state of class T with this state's delegate (setUpState below).
  template <class T>
  std::shared_ptr<KSAppState> setUp() const;
  // Installs `state` through the delegate, when there still is one.
  void changeTo(const std::shared_ptr<KSAppState>& state) const;

  std::weak_ptr<KSAppStateDelegate> delegate_;
};

class KSAppStateInitial : public KSAppState {
 public:
  using KSAppState::KSAppState;
  const char* className() const override { return "KSAppStateInitial"; }
  std::shared_ptr<KSAppState> setupState() override;
};

class KSAppStateLoading : public KSAppState {
 public:
  using KSAppState::KSAppState;
  const char* className() const override { return "KSAppStateLoading"; }
  // The one-time work when not done yet, then nextState.
  std::shared_ptr<KSAppState> setupState() override;
  // Device unlink when the core is linked to another user than the signed-in one (or nobody is
  // signed in); otherwise the sign-in state.
  std::shared_ptr<KSAppState> nextState() const;

  // `compare:options:` with numeric search: runs of digits compare by value ("2.10" is later than
  // "2.9"), everything else character by character. -1, 0 or 1.
  static int compareBundleVersion(const std::string& a, const std::string& b);

  // Whether the one-time work has run in this process.
  static bool coreLoaded();
  // Forgets that it ran, as a new process would (tests).
  static void reset();

 private:
  void resetAccountsIfNeeded() const;
  void setupLogger() const;
  void setupEventLogger() const;
  // The bridge's event sink (the event logger) and its re-authorisation handler (the welcome window).
  void connectBridge() const;
  void registerForGlobalKestrunNotifications() const;
};

class KSAppStateHarnvikAuth : public KSAppState {
 public:
  using KSAppState::KSAppState;
  const char* className() const override { return "KSAppStateHarnvikAuth"; }
  // The receiver while nobody is signed in; the set-up link state otherwise.
  std::shared_ptr<KSAppState> setupState() override;
  // The set-up link state, which reads the current user itself.
  std::shared_ptr<KSAppState> userDidAuth(const std::shared_ptr<KSUser>& user) const;
};

class KSAppStateHarnvikLink : public KSAppState {
 public:
  using KSAppState::KSAppState;
  const char* className() const override { return "KSAppStateHarnvikLink"; }
  // A link state already installed is returned as it is (one request per link). Already linked:
  // the user handed to the core, then nextState. Otherwise links (registered device) or registers
  // with the current user and waits, installed.
  std::shared_ptr<KSAppState> setupState() override;
  // The inbox with mail accounts, else no-accounts; set up.
  std::shared_ptr<KSAppState> nextState() const;
  // Logs the code, then signs the user out; the user's delegate installs the device unlink.
  void linkFailed(int code) const;
};

class KSAppStateDeviceUnlink : public KSAppState {
 public:
  using KSAppState::KSAppState;
  const char* className() const override { return "KSAppStateDeviceUnlink"; }
  // Starts unregistering this device and waits, installed.
  std::shared_ptr<KSAppState> setupState() override;
  // The main window torn down, then the sign-in chain.
  void successfullyUnlinked() const;
  // An alert offering "Try Again" (unregisters again) and "Quit" (the normal quit): without the
  // servers this device could not start otherwise.
  void unlinkFailed(int code);
};

class KSAppStateNoAccounts : public KSAppState {
 public:
  using KSAppState::KSAppState;
  const char* className() const override { return "KSAppStateNoAccounts"; }
  // The inbox when an account exists; else the receiver (the welcome window asks for a provider).
  std::shared_ptr<KSAppState> setupState() override;
  std::shared_ptr<KSAppState> nextState() const;
  // Called by the welcome window after the first account was added (after it set the id below).
  void userDidSuccessfullyAddEmailAccount(const std::string& accountID) const;

  // The first mail account added, set by the welcome window.
  const std::optional<std::string>& registeredAccountID() const { return registeredAccountID_; }
  void setRegisteredAccountID(std::optional<std::string> id) { registeredAccountID_ = std::move(id); }

 private:
  std::optional<std::string> registeredAccountID_;
};

class KSAppStateInbox : public KSAppState {
 public:
  // Pauses between the attempts to remove an account after "Delete Account": a retry after each.
  static constexpr int kDeleteRetryDelaysSeconds[] = {1, 2, 4};

  using KSAppState::KSAppState;
  // Stops both listeners also when the state was set up but never installed (an equal state was
  // already in place), so that no entry outlives it under an address another object may reuse.
  ~KSAppStateInbox() override;
  const char* className() const override { return "KSAppStateInbox"; }
  // Listens, under the state's address, to invalidated and locally removed accounts. The core
  // connects while the start-up chain runs, so its notice for an account may have gone out before
  // this state listened; a primary account the core already holds as unauthenticated is alerted
  // once the state is installed, as if the notice came then.
  std::shared_ptr<KSAppState> setupState() override;
  // Stops both listeners.
  void willLeaveStateTo(const std::shared_ptr<KSAppState>& next) override;

  // The revoked-access alert for the address: "Reauthorize" installs the re-authorisation state,
  // "Delete Account" removes the account from this device. One alert per address while the state
  // lives: the server repeats its refusal on each connection, and the answer already given stands.
  void emailAccountWasInvalidated(const std::string& address);
  // Removes the account from this device. A failure is retried after 1, 2 and 4 seconds, then the
  // core's delete-error alert shows; an account no longer on this device (5) stops at once. The
  // core reports 5 only where it knows the account is gone: its removal sends every id to the
  // server and turns any refusal, an unknown id's included, into 3, which is retried.
  void deleteAccount(const std::optional<std::string>& accountID);
  // The removal's failure block, on the main thread: the attempt that failed with the core's
  // account error `error` (KSAccountActionErrorType) had `failures` failed attempts before it.
  void accountRemovalFailed(const std::string& accountID, size_t failures, int error);
  void emailAccountWasRemoved(const std::string& address) const;
  // No-accounts when linked, else the sign-in chain.
  void lastEmailRemoved() const;
  // Sign-in from the inbox; while linked a programming error (std::logic_error).
  void harnvikLink() const;

 private:
  void attemptDelete(const std::string& accountID, size_t failures);

  std::set<std::string> alertedAddresses_;  // main thread
};

class KSAppStateReauth : public KSAppState {
 public:
  using KSAppState::KSAppState;
  const char* className() const override { return "KSAppStateReauth"; }
  // In place of setupState: the welcome window re-authorises the account; when it is done the
  // inbox state is installed.
  std::shared_ptr<KSAppState> setupStateWithEmailAddress(const std::string& address, int32_t type);
  // The welcome window torn down.
  void willLeaveStateTo(const std::shared_ptr<KSAppState>& next) override;
};

class KSAppStateNeedToUpgrade : public KSAppState {
 public:
  using KSAppState::KSAppState;
  const char* className() const override { return "KSAppStateNeedToUpgrade"; }
  // The main window torn down, the caches deleted, the "Kestrun Out of Date" alert; after its
  // "OK" the download page opens and the application quits.
  std::shared_ptr<KSAppState> setupState() override;
};

// The set-up state of a class: a new T with `delegate`, whose setupState has run; its result.
template <class T>
std::shared_ptr<KSAppState> setUpState(const std::weak_ptr<KSAppStateDelegate>& delegate) {
  return std::make_shared<T>(delegate)->setupState();
}

template <class T>
std::shared_ptr<KSAppState> KSAppState::setUp() const {
  return setUpState<T>(delegate_);
}

}  // namespace kestrun
