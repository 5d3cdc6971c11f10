// The application's one door to the core: `Api`, a facade of class methods over the single
// `libkestrun::Api`, and `LibKestrun`, which adds what belongs to the desktop: building the core at
// start-up, the caches directory, the HTTP hooks and the network reachability. Every caller in the
// application calls through `LibKestrun`; the methods of `Api` are inherited.
//
// Process-wide state (one of each, empty when the program starts):
//   - the core, owned; null before set-up and after shut-down. It is replaced and taken away on the
//     main thread under `coreMutex` (exclusive), and the two reads that any thread may make (userID
//     and deviceID; the event logger makes them on the main thread) hold it shared for the whole
//     call, so a core is never destroyed under them. Every other method runs on the main thread, or
//     on the core thread inside a core callback, and uses the core without a test: it may be
//     called only between set-up and shut-down;
//   - the notification wrapper of the installed core, none while no core is installed
//     (notification_relay.h);
//   - the set-up flag, atomic: set when a core is installed, never cleared;
//   - the current reachability monitor (main thread only).
//
// Lifetime:
//
//   not set up --LibKestrun::setup / setApi--> set up, core installed --shutDown--> set up, no core
//                                                  |  ^
//                                                  +--+ setApi: the new core in, then the old one
//                                                       destroyed
//
// A set-up whose core cannot be built returns the error and leaves the bridge as it was. Set-up is
// made once per process: a second one would build a second core over the same files.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/conversation_values.h"
#include "app/bridge/conversions.h"
#include "app/bridge/harnvik_user.h"
#include "app/bridge/notification_relay.h"
#include "app/bridge/server_env.h"
#include "app/bridge/shared_values.h"
#include "app/bridge/time_of_day.h"
#include "core/api/api.h"
#include "ui/kit/error.h"

namespace kui {
class AppServices;
}

namespace kestrun {

// The result of a background sync, with the core's values: -3 superseded by a newer background
// sync, -2 the connection is up or coming up, -1 disconnected, 1 or 2 every snapshot finished.
using KSBackgroundFetchResult = libkestrun::BackgroundFetchResult;
using BackgroundSyncBlock = std::function<void(KSBackgroundFetchResult result)>;

class Api : public ApiConversions, public ApiNotifications {
 public:
  // --- Set-up and lifetime (main thread). ---

  // Takes the core out of `api` (left null) and installs it: the new core and a notification
  // wrapper over it become the process's, then the previous wrapper and the previous core are
  // destroyed (the core's destructor stops its thread). Listeners registered before must register
  // again. Sets the set-up flag.
  static void setApi(std::unique_ptr<libkestrun::Api>& api);
  // Registers the bad-data listener: each "com.kestrun.db.kestrun.object.bad.data" whose payload is
  // a string reaches the event sink's badDataReceivedWithId.
  static void setup();
  // The set-up flag; any thread.
  static bool isSetup();
  // Destroys the notification wrapper, then the installed core, and returns when the core's thread
  // has stopped; nothing without one. The set-up flag stays; listener and stop calls made from then
  // on do nothing.
  static void shutDown();
  // The user's caches folder ($XDG_CACHE_HOME, else ~/.cache) with the main bundle's identifier
  // appended; computed on each call. nullopt without a caches folder (no absolute XDG_CACHE_HOME
  // and no HOME) or without a main bundle. Any thread.
  static std::optional<std::string> applicationCachesDirectory();
  // Hands both to the core; the application never calls it.
  static void setLedgerContext(libledger_context* context, const libledger_callbacks* callbacks);

  // --- Application state and connection (main thread). ---

  // The core learns the time zone and the current locale (harnvikLocale).
  static void appOpenedWithTimeZone(const std::string& timeZoneName);
  // `purge`: stale data may be purged.
  static void appClosed(bool purge);
  static void appFocused();
  static void appBlurred();
  static void connect();
  static void disconnect();
  static bool isConnected();
  // `InternetConnectionType`: 0 none, 1 cellular, 2 Wi-Fi.
  static int getCurrentConnectionType();
  static void handleInternetConnectionChanged(int type);
  // The locale the core's texts are in.
  static std::string harnvikLocale();

  // --- Devices, users and background sync (devices.cpp; main thread unless said). ---
  // Success and failure blocks run on the core thread; a block that touches views hops to the main
  // queue itself. An empty block gives the core an empty function.

  static void useHarnvikCredentials(std::shared_ptr<const libkestrun::HarnvikCredentials> credentials);
  // Registers this device (vendor id, "macos", host name) for the credentials' user; success gets
  // the user id the server gave.
  static void registerDeviceWithHarnvikCreds(
      std::shared_ptr<const libkestrun::HarnvikCredentials> credentials, UserSuccessBlock successBlock,
      UserFailureBlock failureBlock);
  static void registerAnonymousDevice();
  // `reason`: a `libkestrun::UserUnlinkReason`.
  static void unregisterDeviceWithReason(int reason, UserSuccessBlock successBlock,
                                         UserFailureBlock failureBlock);
  static void linkHarnvikCreds(std::shared_ptr<const libkestrun::HarnvikCredentials> credentials,
                               UserSuccessBlock successBlock, UserFailureBlock failureBlock);
  static bool deviceIsRegistered();
  // The user document's ids; "" before registration, and "" when no core is installed. Any thread.
  static std::string userID();
  static std::string deviceID();
  // The account manager's earlier device id.
  static std::string getDeviceID();
  static bool userHasDesktopKestrunApp();
  static bool userHasMobileKestrunApp();
  static bool userIsHarnvikLinked();
  static void updateDeviceToken(const std::string& token);
  // This installation's id: an upper-case UUID made on first use and kept in the standard settings
  // under "kestrun.application.uuid.key". Any thread.
  static std::string macVendorID();
  // The computer's host name; "localhost" when the system gives none.
  static std::string macDeviceName();
  // The block receives the result on the core thread.
  static void backgroundSync(BackgroundSyncBlock block);
  // Waits for a background sync's result; never on the core thread.
  static KSBackgroundFetchResult backgroundSyncBlocking();

  // --- Item reads and lookups (item_reads.cpp; main thread). ---
  // Read synchronously from the store; the core's order, empty when there are none.

  // Inbox conversations with unread mail modified after `milliseconds` since 1970.
  static std::vector<Item> getItemsWithUnreadEmailsSinceTimestamp(int64_t milliseconds);
  // The `count` inbox conversations modified last, newest first.
  static std::vector<Item> getLatestNumberOfItemsInInbox(int64_t count);
  // The address of the account, or "" for an unknown one.
  static std::string emailAddressForAccountID(const std::string& accountID);
  // Whether the address is one of the accounts' (aliases included).
  static bool hasEmailAddress(const std::string& address);
  // A fresh upper-case version-4 UUID text (query ids, staging folders); needs no core.
  static std::string generateUniqueID();

  // --- Mail accounts and aliases (mail_accounts.cpp; main thread). ---
  // The changes post their work to the core thread and return at once; at most one of the two
  // blocks runs, later, on the core thread (never on the main queue): a block that touches views
  // hops there itself. An empty failure block makes the core do nothing at all; an empty success
  // block makes it fail with 9, except for an add, which goes ahead. `emailType` is an
  // `EmailAccountType`: 1 Gmail, 2 iCloud, 3 Office365, 4 Outlook, 5 Exchange, 6 Yahoo!.

  // Adds the account on the server with the core's current locale (harnvikLocale); the success
  // block gets the id once the account is associated with the user. Fails, without a request,
  // with 4 when a primary account has the address, 8 when no further account may be added, 1
  // while the connection is down, 9 for a type other than 1 to 4 and 6 (Exchange among them).
  static void addEmailAccountForEmail(const std::string& address, const std::string& passToken,
                                      int32_t emailType, AccountSuccessBlock successBlock,
                                      AccountFailureBlock failureBlock);
  // Renews the credentials (password or OAuth code) of an existing account.
  static void reauthorizeEmailAccountForEmail(const std::string& address, const std::string& passToken,
                                              int32_t emailType, AccountSuccessBlock successBlock,
                                              AccountFailureBlock failureBlock);
  // Associates an account that already exists on the server with this device.
  static void associateEmailAccountWithID(const std::string& accountID, AccountSuccessBlock successBlock,
                                          AccountFailureBlock failureBlock);
  // Sets the sender name and the description.
  static void updateEmailAccountForAccount(const std::string& accountID, const std::string& name,
                                           const std::string& description, AccountSuccessBlock successBlock,
                                           AccountFailureBlock failureBlock);
  // Removes the account on the server (from every device of the user with `fromAllDevices`) and
  // purges its local data.
  static void removeEmailAccount(const std::string& accountID, bool fromAllDevices,
                                 AccountSuccessBlock successBlock, AccountFailureBlock failureBlock);
  // A secondary address of the primary account `accountID`.
  static void addAliasForAccount(const std::string& accountID, const std::string& address,
                                 AccountSuccessBlock successBlock, AccountFailureBlock failureBlock);
  static void removeAliasForAccount(const std::string& accountID, const std::string& address,
                                    AccountSuccessBlock successBlock, AccountFailureBlock failureBlock);
  // Automatic authorisation of the account for the user; user blocks, on the core thread.
  static void setAutoAuthEnabled(bool enabled, const std::string& accountID, UserSuccessBlock successBlock,
                                 UserFailureBlock failureBlock);

  // Lists and lookups, answered by the account manager under its own lock. Natural order: the
  // default account, then primaries before aliases, then by description (the address when it is
  // empty), bytewise.
  static std::vector<EmailAccount> allPrimaryEmailAccounts();
  // The primary accounts, then the aliases whose address is not among them.
  static std::vector<EmailAccount> allUniqueEmailAccounts();
  // The primary account followed by its aliases.
  static std::vector<EmailAccount> allEmailAccountsForPrimaryAccountID(const std::string& primaryID);
  static std::vector<EmailAccount> allSecondaryEmailAccountsForPrimaryAccountID(const std::string& primaryID);
  static std::vector<std::string> allAccountIDs();
  static std::vector<std::string> allPrimaryAccountIDs();
  static std::optional<EmailAccount> emailAccountWithID(const std::string& accountID);
  // The first account with the address, or "".
  static std::string accountIDForEmailAddress(const std::string& address);
  static std::optional<std::string> getPrimaryAccountIDForEmailAddress(const std::string& address);
  // Whether a primary account exists.
  static bool hasAccounts();
  // The number of aliases of the primary account; -1 when the id names no primary account.
  static int64_t getNumberOfSecondaryAccountsForPrimaryAccount(const std::string& primaryID);
  // The user document's links to mail accounts.
  static std::vector<UserEmailAccountAssoc> allEmailAccountAssociations();
  static std::optional<UserEmailAccountAssoc> associatedEmailAccountForAccountID(
      const std::string& accountID);
  static bool hasAssociatedAccounts();
  static std::optional<EmailAccount> getDefaultEmailAccount();
  // Waits while the core thread makes the change.
  static void setDefaultEmailAccount(const std::string& accountID);

  // Checks, counts and texts.
  // While fewer than 10 primary accounts exist.
  static bool canAddANewAccount();
  // While the primary account has fewer than 10 aliases; false for an id naming no primary account.
  static bool canAddSecondaryToPrimaryAccount(const std::string& primaryID);
  // True for "" or a description no other primary account has, ASCII letters compared lowered.
  static bool isValidDescription(const std::string& description, const std::string& accountID);
  // The account's inbox count as shown (exact, or two significant digits); 0 without one.
  static int64_t getEmailCountForAccount(const std::string& accountID);
  // Later items with e-mails, read from the store.
  static int64_t getNumberOfDeferredEmails();
  // The provider's name; "" for any value but 1 to 6.
  static std::string getTitleForAccountType(int32_t emailType);
  // The localized title and message of the alert for a failed add, removal or edit.
  static std::string getAlertTitleForAccountAddError(KSAccountActionErrorType error);
  static std::string getAlertMessageForAccountAddError(KSAccountActionErrorType error);
  static std::string getAlertTitleForAccountDeleteError(KSAccountActionErrorType error);
  static std::string getAlertMessageForAccountDeleteError(KSAccountActionErrorType error);
  static std::string getAlertTitleForAccountEditError(KSAccountActionErrorType error);
  static std::string getAlertMessageForAccountEditError(KSAccountActionErrorType error);
  // The alert for an account whose spam folder cannot be found.
  static std::string getAlertTitleForMissingSpam();
  static std::string getAlertMessageForMissingSpam();

  // --- Preferences and settings (preferences.cpp; main thread). ---
  // The preference manager's values, read and written synchronously under its lock. Days are 0
  // (Sunday) to 6; a 64-bit argument beyond 32 bits is held at the nearer 32-bit end rather than
  // wrapped into another value.

  static TimeOfDay getWeekdayStartTimeComponents();
  static void setWeekdayStartTimeComponents(TimeOfDay time);
  static TimeOfDay getWeekendStartTimeComponents();
  static void setWeekendStartTimeComponents(TimeOfDay time);
  static TimeOfDay getWorkdayEndTimeComponents();
  static void setWorkdayEndTimeComponents(TimeOfDay time);
  // Hours that "later today" adds; months that "someday" adds.
  static int64_t getHoursForLaterTodaySnooze();
  static void setHoursForLaterTodaySnooze(int64_t hours);
  static int64_t getMonthsForSomedaySnooze();
  static void setMonthsForSomedaySnooze(int64_t months);
  static int64_t getWorkWeekStartDay();
  static void setWorkWeekStartDay(int64_t day);
  static int64_t getWeekendStartDay();
  static void setWeekendStartDay(int64_t day);
  // Derived from the two days above.
  static int64_t getWeekendEndDay();
  static bool hasAccountSpecificSignatures();
  static void setHasAccountSpecificSignatures(bool enabled);
  // HTML. An empty account id means the signature common to every account.
  static std::string getEmailSignatureForAccount(const std::string& accountID);
  static void setEmailSignature(const std::string& signature, const std::string& accountID);
  // The signature as plain text, for previews.
  static std::string getEmailSignaturePreviewForAccount(const std::string& accountID);
  // The signature wrapped for a new message's body.
  static std::string getEmailSignatureToInsertInEmailForAccount(const std::string& accountID);
  static std::string getDefaultEmailSignature();
  static bool pushEnabled();
  static void setPushEnabled(bool enabled);
  static bool pushEnabledForNewMessages();
  static void setPushEnabledForNewMessages(bool enabled);
  static bool pushEnabledForSnoozedMessages();
  static void setPushEnabledForSnoozedMessages(bool enabled);
  // What the badge shows; 1 the count.
  static int32_t getBadgeType();
  static void setBadgeType(int32_t type);
  static bool stateChangeWillReadItem();
  static void setStateChangeWillReadItem(bool enabled);
  static bool moveActionWillUnstarItem();
  static void setMoveActionWillUnstarItem(bool enabled);
  static bool showHelpMeGetToZeroBanner();
  static void setShowHelpMeGetToZeroBanner(bool enabled);
  static bool allowSwipeToShowDrawer();
  static void setAllowSwipeToShowDrawer(bool enabled);
  // False while this device is not linked to a Harnvik account, whatever is stored.
  static bool autoSwipeEnabled();
  static void setAutoSwipeEnabled(bool enabled);
  static int32_t getDefaultBrowser();
  static void setDefaultBrowser(int32_t browser);
  static bool userHasSeenTutorial();
  static void setUserHasSeenTutorial(bool seen);
  static bool userHasSeenLargeBadgePrompt();
  static void setUserHasSeenLargeBadgePrompt(bool seen);
  static bool userHasConfirmedBatchSwipe();
  static void setUserHasConfirmedBatchSwipe(bool confirmed);
  static bool userHasSeenZeroInboxSharePrompt();
  static void setUserHasSeenZeroInboxSharePrompt(bool seen);
  // Whether the two days differ.
  static bool isValidWorkWeekStart(int64_t workWeekStartDay, int64_t weekendStartDay);
  // The localized name of a `SnoozeType`.
  static std::string nameForSnoozeType(int32_t snoozeType);
  // The newest stored conversation's time becomes the threshold from which mail counts as new.
  static void updateNewEmailTimestampThreshold();
  // Stored when it differs; the next empty-inbox picture is rescheduled on the core thread.
  static void setTimeZoneName(const std::string& name);

 protected:
  // The installed core; see the header's comment for who may call it. Throws std::logic_error when
  // none is installed.
  static libkestrun::Api& core();
  // `read` of the installed core, holding it for the call; "" without a core. Any thread.
  static std::string coreText(std::string (libkestrun::Api::*read)());
  // Whether a core is installed now. Any thread.
  static bool isInstalled();
};

class LibKestrun : public Api {
 public:
  static constexpr const char* kErrorDomain = "kestrun.bridge";
  enum ErrorCode : int64_t {
    kNoCachesDirectory = 1,  // no caches folder, or no usable bundle identifier
    kCoreNotBuilt = 2,       // the core's construction failed; info "description" says why
  };

  // Builds the core over the caches directory with the servers of `environment` and installs it,
  // then registers the bad-data listener (Api::setup). Blocks while the core starts. A missing
  // caches directory is created (a failure is logged and set-up goes on). The error when no core
  // could be built: nothing is installed and isSetup stays as it was.
  static std::optional<kui::Error> setup(
      const CoreEnvironment& environment = CoreEnvironment::desktopProduction());
  // The configuration set-up hands the core: `environment`, "kestrun.db" encrypted on disk, the
  // desktop device type, the main bundle's identifier and version, the caches directory as the
  // storage and the data directory, and the current reachability.
  static libkestrun::Config configuration(const CoreEnvironment& environment,
                                          const std::string& cachesDirectory);
  // Deletes the caches directory with everything below it; errors are ignored. Throws
  // std::logic_error, deleting nothing, when the path does not hold the bundle identifier as one
  // plain folder name.
  static void reset();
  // The core's texts follow the environment's locale.
  static void initializeLocalization();

  // --- Devices with the signed-in user (devices.cpp). ---
  // Each builds OAuth 1 credentials of type 2 from the user's id, token and token secret.
  static void useUser(const HarnvikUser& user);
  static void registerDeviceWithUser(const HarnvikUser& user, UserSuccessBlock successBlock,
                                     UserFailureBlock failureBlock);
  static void linkHarnvikWithUser(const HarnvikUser& user, UserSuccessBlock successBlock,
                                  UserFailureBlock failureBlock);

  // --- Network reachability (reachability.cpp; main thread). ---
  // The monitor is the desktop services' reachability (kui::AppServices::shared()).
  // Makes the current monitor and listens to it, unless there is one; set-up calls it first.
  static void initialize();
  // A change reported by `monitor`: ignored unless it is the current monitor, or when no core is
  // installed; otherwise the core gets the new connection type.
  static void reachabilityChanged(const kui::AppServices* monitor);
  // 2 when the monitor reports the network reachable, else 0 (also for null).
  static int internetConnectionTypeFromReachability(const kui::AppServices* monitor);
  // Makes a new current monitor; the previous one's reports are ignored from then on.
  static void resetReachability();

  // --- Account-status alert (account_status_alert.cpp; main thread). ---
  // Asks the user what to do about trouble with a mail account that the servers reported:
  // `status` is the payload of "com.kestrun.ksaccount.status.alert.received" parsed, with "title",
  // "message" and "account_id" strings and "reauth_required" a number or a boolean; anything else
  // shows nothing. Without re-authorisation the alert has one "OK"; with it, "Reauthorize" (the
  // default) hands the account's address and type to the re-authorisation handler, and "Delete"
  // removes the account from this device. A removal that fails, a re-authorisation that ends
  // without success, and "Reauthorize" with no handler installed show the alert again, from the
  // main queue.
  static void handleGenericAccountStatusNotification(const jsonette::Json& status);
  // Installed by the shell: opens the add-account view in re-authorisation mode for the account's
  // address and `EmailAccountType` ("" and 0 when the account is no longer on this device), and
  // calls `done` once, on any thread, with whether the account was authorised again. Empty removes
  // it.
  using ReauthBlock = std::function<void(bool reauthorized)>;
  using ReauthorizationHandler =
      std::function<void(const std::string& address, int32_t emailType, ReauthBlock done)>;
  static void setReauthorizationHandler(ReauthorizationHandler handler);

 protected:
  // The current monitor, or null before initialize.
  static const kui::AppServices* currentMonitor();
};

}  // namespace kestrun
