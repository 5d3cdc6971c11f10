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

  // --- Item actions (item_actions.cpp; main thread). ---
  // Each converts its arguments, queues one change with the core and returns. The change runs on
  // the core thread in the order queued; then the finished block (which may be empty) runs once on
  // the main queue, with nullopt: no action reports ids but unreadItemWithID, which reports the
  // e-mail it marked. An id that names nothing, or an item already where the action would put it,
  // changes nothing and the block still runs.
  //
  // A change of place is sent to the server as "engaged" when the user had read the whole
  // conversation. The internal forms take `overrideEngagedToBeFalse`; the plain forms pass false
  // and the Unengaged forms true, which always sends not engaged (an action the user did not take
  // on the conversation itself). The batch forms send each item's own read state.
  //
  // Dates are seconds since 1970, handed on in whole milliseconds rounded up; nullopt gives 0.
  // `snoozeType` is a `SnoozeType`: 2 later today, 3 this evening, 4 tomorrow, 5 this weekend,
  // 6 next week, 7 in a month, 8 someday, 11 desktop, 12 mobile.

  static void internalArchiveItemWithID(const std::string& itemID, bool overrideEngagedToBeFalse,
                                        FinishedBlock finishedBlock);
  static void archiveItemWithID(const std::string& itemID, FinishedBlock finishedBlock);
  static void archiveUnengagedItemWithID(const std::string& itemID, FinishedBlock finishedBlock);
  static void archiveItemsWithIDs(const std::vector<std::string>& itemIDs, FinishedBlock finishedBlock);

  static void internalDeleteItemWithID(const std::string& itemID, bool overrideEngagedToBeFalse,
                                       FinishedBlock finishedBlock);
  static void deleteItemWithID(const std::string& itemID, FinishedBlock finishedBlock);
  static void deleteUnengagedItemWithID(const std::string& itemID, FinishedBlock finishedBlock);
  static void deleteItemsWithIDs(const std::vector<std::string>& itemIDs, FinishedBlock finishedBlock);

  static void internalSpamifyItemWithID(const std::string& itemID, bool overrideEngagedToBeFalse,
                                        FinishedBlock finishedBlock);
  static void spamifyItemWithID(const std::string& itemID, FinishedBlock finishedBlock);
  static void spamifyUnengagedItemWithID(const std::string& itemID, FinishedBlock finishedBlock);
  static void spamifyItemsWithIDs(const std::vector<std::string>& itemIDs, FinishedBlock finishedBlock);

  // Back to the inbox.
  static void internalActivateItemWithID(const std::string& itemID, bool overrideEngagedToBeFalse,
                                         FinishedBlock finishedBlock);
  static void activateItemWithID(const std::string& itemID, FinishedBlock finishedBlock);
  static void activateUnengagedItemWithID(const std::string& itemID, FinishedBlock finishedBlock);
  static void activateItemsWithIDs(const std::vector<std::string>& itemIDs, FinishedBlock finishedBlock);

  static void internalDeferItemWithIDToSnoozeType(const std::string& itemID, int snoozeType,
                                                  bool overrideEngagedToBeFalse, FinishedBlock finishedBlock);
  static void deferItemWithIDToSnoozeType(const std::string& itemID, int snoozeType,
                                          FinishedBlock finishedBlock);
  static void deferUnengagedItemWithIDToSnoozeType(const std::string& itemID, int snoozeType,
                                                   FinishedBlock finishedBlock);
  static void deferItemsWithIDsToSnoozeType(const std::vector<std::string>& itemIDs, int snoozeType,
                                            FinishedBlock finishedBlock);

  static void internalDeferItemWithIDToDate(const std::string& itemID, std::optional<double> date,
                                            bool overrideEngagedToBeFalse, FinishedBlock finishedBlock);
  static void deferItemWithIDToDate(const std::string& itemID, std::optional<double> date,
                                    FinishedBlock finishedBlock);
  static void deferUnengagedItemWithIDToDate(const std::string& itemID, std::optional<double> date,
                                             FinishedBlock finishedBlock);
  static void deferItemsWithIDsToDate(const std::vector<std::string>& itemIDs, std::optional<double> date,
                                      FinishedBlock finishedBlock);

  // Files the item in the list.
  static void internalAssociateItemWithID(const std::string& itemID, const std::string& listID,
                                          bool overrideEngagedToBeFalse, FinishedBlock finishedBlock);
  static void associateItemWithID(const std::string& itemID, const std::string& listID,
                                  FinishedBlock finishedBlock);
  static void associateUnengagedItemWithID(const std::string& itemID, const std::string& listID,
                                           FinishedBlock finishedBlock);
  static void associateItemsWithIDs(const std::vector<std::string>& itemIDs, const std::string& listID,
                                    FinishedBlock finishedBlock);

  // Deletes for good; only items in the trash or in spam.
  static void fullDeleteItemWithID(const std::string& itemID, FinishedBlock finishedBlock);
  static void fullDeleteItemsWithIDs(const std::vector<std::string>& itemIDs, FinishedBlock finishedBlock);
  // The trashed items given, and each account's trash at the server.
  static void fullDeleteAllTrashWithIDs(const std::vector<std::string>& itemIDs, FinishedBlock finishedBlock);
  // Places an inbox or list item between two neighbours (either id may be ""); others stay.
  static void moveItemWithID(const std::string& itemID, const std::string& afterItemID,
                             const std::string& beforeItemID, FinishedBlock finishedBlock);
  static void deferReadItemWithID(const std::string& itemID, FinishedBlock finishedBlock);
  // Every unread e-mail of the conversation.
  static void readItemWithID(const std::string& itemID, FinishedBlock finishedBlock);
  // The conversation's last e-mail, when it is read; the block gets that e-mail's id.
  static void unreadItemWithID(const std::string& itemID, FinishedBlock finishedBlock);
  // Stars the last e-mail; unstars every starred one.
  static void starItemWithID(const std::string& itemID, FinishedBlock finishedBlock);
  static void unstarItemWithID(const std::string& itemID, FinishedBlock finishedBlock);
  static void readEmailWithID(const std::string& emailID, FinishedBlock finishedBlock);
  static void unreadEmailWithID(const std::string& emailID, FinishedBlock finishedBlock);
  static void starEmailWithID(const std::string& emailID, FinishedBlock finishedBlock);
  static void unstarEmailWithID(const std::string& emailID, FinishedBlock finishedBlock);

  // --- Lists, contacts, sending and auto-swipe rules (lists_sending.cpp; main thread). ---
  // Shaped as the item actions: queued in call order on the core thread at normal priority, the
  // two maintenance passes at low priority after everything queued at normal priority; the
  // finished block runs once on the main queue with the ids the core reports (nullopt for none),
  // also when nothing matched, except where said.
  //
  // The list calls take names as given (check them first with getStatusOfPotentialListName): an
  // empty name, or an empty vector for reorderList, queues nothing and the block never runs.

  // The block gets the id of the list of that name: the existing one, or a new one.
  static void createListWithName(const std::string& name, FinishedBlock finishedBlock);
  // The block gets the id of the list now carrying `name`; nullopt when the name is the list's
  // own or no list has `listID`.
  static void renameListWithID(const std::string& listID, const std::string& name,
                               FinishedBlock finishedBlock);
  // Archives the list's items, then deletes the list.
  static void deleteListWithID(const std::string& listID, FinishedBlock finishedBlock);
  // The lists found take the positions 0, 1, 2... in the order given; unknown ids are skipped.
  static void reorderList(const std::vector<std::string>& listIDs, FinishedBlock finishedBlock);
  // The block gets the contact's id; nullopt for a missing or invalid address (nothing created).
  static void addContactWithEmailAddress(const std::string& address, const std::string& name,
                                         FinishedBlock finishedBlock);
  // Every contact of the address.
  static void updateContact(const std::string& address, bool priority, FinishedBlock finishedBlock);
  // `contacts`: an array of {"address", "name"} objects. Without one (nullopt, or a value that is
  // not JSON text) nothing is queued and the block never runs.
  static void createContactsFromList(const std::optional<jsonette::Json>& contacts,
                                     FinishedBlock finishedBlock);
  // `to`, `cc` and `bcc`: JSON texts of arrays of {"address", "name"}; "" for none. `conversation`
  // is the new part alone and `fullBody` the whole body; the other one is "". `sendType` is an
  // `EmailSendType` (1 reply, 2 forward, 3 new message, 4 reply all). Refused, nothing queued and
  // the block never run, when no recipient array is non-empty, when an answer (1, 2, 4) has no
  // associated e-mail, or when a new message has no sending account. Otherwise the block gets the
  // conversation's id, then the new e-mail's.
  static void sendEmailWithID(const std::string& emailID, const std::string& subject,
                              const std::string& conversation, const std::string& fullBody,
                              const std::string& from, const std::string& to, const std::string& cc,
                              const std::string& bcc, const std::string& associatedEmailID, int sendType,
                              FinishedBlock finishedBlock);
  // `type`, an `ArchiveAllType`, goes to the server as it is. Every account's inbox, or one's.
  static void archiveAll(int type, FinishedBlock finishedBlock);
  static void archiveAllForAccount(int type, const std::string& accountID, FinishedBlock finishedBlock);
  // Reports the e-mail to the server; the store is not changed.
  static void flagEmail(const std::string& emailID, const std::string& reason, FinishedBlock finishedBlock);
  // A rule of the signed-in user for `field` (30 this conversation, 31 sender, 32 recipient) =
  // `value`, moving matching items to `destinationState` (an `ItemState`), deferred by
  // `snoozeType` or until `remindAt` (seconds since 1970; nullopt for none) or filed in
  // `listName`; it is then applied to the item, and the block runs after that.
  static void createAutoSwipeForItemWithID(const std::string& itemID, int field, const std::string& value,
                                           const std::string& auxiliaryInfo, int destinationState,
                                           int snoozeType, std::optional<double> remindAt,
                                           const std::string& listName, FinishedBlock finishedBlock);
  // The suggested rule of the item becomes active (its items move), or ignored.
  static void acceptAutoSwipeForItemWithID(const std::string& itemID, FinishedBlock finishedBlock);
  static void ignoreAutoSwipeForItemWithID(const std::string& itemID, FinishedBlock finishedBlock);
  static void disableAutoSwipeWithID(const std::string& autoSwipeID, FinishedBlock finishedBlock);
  // Items the store marks for purging, and rules left without items.
  static void purgeStaleDataWithFinishedBlock(FinishedBlock finishedBlock);
  // Each deferred item's section, against the time now.
  static void classifyAllTimeDeferredItemsWithFinishedBlock(FinishedBlock finishedBlock);

  // --- Lookups, counts, undo and utilities (lookups.cpp; main thread). ---
  // Answered at once from the store, the counts the server reported or the core's memory; absence
  // is nullopt, empty or 0.

  static std::optional<Item> itemWithID(const std::string& itemID);
  static std::optional<Email> emailWithID(const std::string& emailID);
  static std::optional<List> listWithID(const std::string& listID);
  // The list whose id is "list_" followed by `name` exactly.
  static std::optional<List> listWithName(const std::string& name);
  static std::optional<Contact> contactWithID(const std::string& contactID);
  // The first contact of exactly that address.
  static std::optional<Contact> contactWithEmailAddress(const std::string& address);
  // The contact of the address (in any case) and the name; never creates one.
  static std::optional<Contact> contactWithEmailAddressAndName(const std::string& address,
                                                               const std::string& name);
  static std::vector<Contact> getContactsWithEmailAddress(const std::string& address);
  // Contacts whose address or name contains `text`, highest score first.
  static std::vector<Contact> getContactsMatchingSearchString(const std::string& text);
  static std::optional<AutoSwipe> autoSwipeWithID(const std::string& autoSwipeID);
  // A new e-mail id.
  static std::string getEmailID();

  // Items of the store. "Active" (inbox), "completed" (archive) and list items count only when
  // their conversation holds an e-mail.
  static int64_t numberOfItems();
  static int64_t numberOfActiveItems();
  static int64_t numberOfActiveItemsForAccount(const std::string& accountID);
  static int64_t numberOfCompletedItems();
  static int64_t numberOfItemsInList(const std::string& listID);
  static int64_t numberOfSentItems();
  static int64_t numberOfAutoSwipeItems();
  static int64_t numberOfDraftItems();

  // The counts the server reported per account. "Significant" totals are rounded to two
  // significant digits (1234 gives 1200); the accumulated active count takes each account's count
  // exact where the server says it is exact. A kind is exact when every account's count of it is,
  // or when its total is 0. The list counts are kept by the list's name as the server reports it
  // (not its id); an account without an entry counts 0 and, for the Gmail question, as not exact.
  static int64_t totalSignificantActiveCount();
  static int64_t totalSignificantActiveCountForAccount(const std::string& accountID);
  static int64_t accumulateActiveCountForAllAccounts();
  static int64_t totalSignificantCompletedCount();
  static int64_t totalSignificantDeletedCount();
  static int64_t totalSignificantSentCount();
  static int64_t totalListCountForList(const std::string& listName);
  static int64_t totalSignificantListCountForList(const std::string& listName);
  static int64_t totalAutoSwipeCount();
  static bool activeIsExact();
  static bool completedIsExact();
  static bool deletedIsExact();
  static bool sentIsExact();
  static bool activeIsExactForAccount(const std::string& accountID);
  static bool listIsExactForList(const std::string& listName);
  static bool hasNonGmailAccountWithNonexactCountForList(const std::string& listName);

  // The badge: 0 unless the badge type is 1 (count shown); then the active total (exact when
  // known, else rounded), or for the desktop the accumulated active count. Either is also kept as
  // the cached badge count.
  static int64_t getBadgeCount();
  static int64_t getMacBadgeCount();
  // The number shown at launch; its low 32 bits are kept.
  static void setLaunchBadgeCount(int64_t count);

  // The last triage action: whether it can be undone, the question to ask first ("" when there is
  // nothing to undo), and the undo, queued on the core thread, after which the core posts
  // "com.kestrun.undo.was.committed".
  static bool hasActionToUndo();
  static std::string alertMessageForCurrentState();
  static void performUndoAction();

  // What the user typed as a list name, without tabs and line breaks and without runs of two or
  // more blanks (removed, not collapsed).
  static std::string sanitizePotentialListName(const std::string& name);
  // 0 acceptable, 1 reserved ("later" in any case), 2 another list's name, 3 empty, 4 holds "^".
  // `existingListID`: the list being renamed, whose own name is acceptable; nullopt or "" for a
  // new list.
  static int getStatusOfPotentialListName(const std::string& name,
                                          const std::optional<std::string>& existingListID);

  // Whether the text holds a lower-case e-mail address ("Bob <a@b.co>" does; "A@B.COM" does not).
  static bool isValidEmailAddress(const std::string& text);
  // The name a person is called by: "Smith, John" gives "John", "Dr. Jane Doe" "Jane"; nullopt
  // when nothing is left.
  static std::optional<std::string> generateShortNameFromName(const std::optional<std::string>& name);
  // HTML pages for printing; "" for an id that names nothing.
  static std::string printConversation(const std::string& itemID);
  static std::string printEmail(const std::string& emailID);
  // The e-mails of the conversation that an answer of `sendType` (an `EmailSendType`) answers,
  // among those the user opened, in the order shown; empty for an unknown item.
  static std::vector<Email> emailsToReplyToFromItemID(const std::string& itemID, int sendType,
                                                      const std::vector<std::string>& visibleEmailIDs,
                                                      const std::vector<std::string>& openedEmailIDs);
  // Answers a meeting invitation with a GET of `url`, which the core retries until it succeeds.
  static void respondToRsvpAtUrl(const std::string& url, const std::string& emailID);
  // The core's unset time, as a date: 1970.
  static double defaultDateValue();
  // Drops the search results kept in memory.
  static void memoryWarning();
  static void createDirectory(const std::string& path);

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

 protected:
  // The current monitor, or null before initialize.
  static const kui::AppServices* currentMonitor();
};

}  // namespace kestrun
