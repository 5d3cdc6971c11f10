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
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/conversation_values.h"
#include "app/bridge/conversions.h"
#include "app/bridge/harnvik_user.h"
#include "app/bridge/notification_relay.h"
#include "app/bridge/query_handler.h"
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

  // --- Live queries (query_requests.cpp; main thread). ---
  // Each request binds `handler` to a new query (a new upper-case UUID id and the entity name in
  // brackets) and registers it with the core, which writes the first result into the handler before
  // the request returns; queryReturned follows on the main queue, and every later change arrives as
  // a batch (query_observer.h). Deliveries of a query the handler was bound to before are dropped.
  // A text argument of nothing is the empty text.

  // ["KSITEM"] The items of `context` (an `ItemGestureContextType`, never 9) in the core's order
  // for it; `listID` is read for place 5, `accountID` for place 6; a limit below 1 lists every row.
  static void performQueryItemsWithContext(int32_t context, int64_t limit, const std::string& listID,
                                           const std::string& accountID,
                                           const std::shared_ptr<KSQueryHandler>& handler);
  // ["KSITEM"] The deferred items, one titled section per deferral bucket.
  static void performQueryDeferredItemsWithHandler(const std::shared_ptr<KSQueryHandler>& handler);
  // ["CONVO_ITEM"] The conversation's e-mails and drafts.
  static void performQueryConvoItemsWithParentID(const std::string& itemID,
                                                 const std::shared_ptr<KSQueryHandler>& handler);
  // ["KSITEM"] One item; ["CONVO_ITEM"] one draft; ["KSEMAIL"] one e-mail.
  static void performQueryItemWithID(const std::string& itemID,
                                     const std::shared_ptr<KSQueryHandler>& handler);
  static void performQueryDraftWithID(const std::string& draftID,
                                      const std::shared_ptr<KSQueryHandler>& handler);
  static void performQueryEmailWithID(const std::string& emailID,
                                      const std::shared_ptr<KSQueryHandler>& handler);
  // ["KSCONTACT"] The contacts matching the text, every contact by score for an empty one.
  static void performQueryContactsMatchingSearchString(const std::string& text,
                                                       const std::shared_ptr<KSQueryHandler>& handler);
  // ["KSLIST"] The lists holding items (`nonEmptyOnly`) or every list; or those whose name matches.
  static void performQueryLists(bool nonEmptyOnly, const std::shared_ptr<KSQueryHandler>& handler);
  static void performQueryListsMatchingSearchString(const std::string& text,
                                                    const std::shared_ptr<KSQueryHandler>& handler);
  // ["KSAUTOSWIPE"] The user's active rules matching the text; all of them for an empty one.
  static void performQueryAutoSwipesMatchingSearchString(const std::string& text,
                                                         const std::shared_ptr<KSQueryHandler>& handler);
  // ["KSITEM"] The items of one auto-swipe rule.
  static void performQueryItemsWithAutoSwipe(const std::string& autoSwipeID,
                                             const std::shared_ptr<KSQueryHandler>& handler);
  // ["KSITEM"] The local matches of `text` in one account ("" every account). The id is the current
  // time in milliseconds with six decimals. The core registers the query on its thread, where the
  // first result is written while the handler is still bound to this search; queryFinished (also
  // at once for an empty text) and queryError arrive on the main queue.
  static void performQuickQueryWithSearchString(const std::string& text, const std::string& accountID,
                                                const std::shared_ptr<KSQueryHandler>& handler);
  // Continues the current quick search `queryID` on the servers in `folder`; another id does
  // nothing. `handler` is not used.
  static void performFullQueryWithQueryID(const std::string& queryID, const std::string& folder,
                                          const std::shared_ptr<KSQueryHandler>& handler);
  // Query control, sent by KSQueryHandler; nothing while no core is installed, so that a view torn
  // down after shut-down may still end its query.
  static void pauseQueryWithID(const std::string& queryID);
  static void resumeQueryWithID(const std::string& queryID);
  static void endQueryWithID(const std::string& queryID);
  // Lets go of a handler's replaced sections on the core thread, where the core objects they may
  // be the last to hold were made; at once when no core is installed.
  static void releaseOnCoreThread(QuerySections sections);
  // The core's gesture tables, answered unchanged; 0 is none.
  static int32_t gestureStateForGestureType(int32_t gestureType, int32_t context);
  static int32_t gestureStateForItemState(int32_t itemState);
  static int32_t itemStateForGestureContext(int32_t context);

  // --- Search fetch, drafts, lists and rules (search_drafts.cpp; main thread). ---
  // The search operations post their work to the core thread and return at once; after
  // cancelSearch no callback of an earlier search or fetch runs.

  // Readies the servers' search for the account, or for every primary account with "".
  static void primeSearch(const std::string& accountID);
  static void cancelSearch();
  // Fetches one cloud result of `searchID` into the local store. At most one block runs, on the core
  // thread: `finishedBlock` with the item id once stored, or `errorBlock` with the server's error
  // document, or nothing when disconnected or timed out. The search is over afterwards.
  static void performSearchFetchForAccountID(const std::string& accountID, const std::string& searchID,
                                             const std::string& itemID, const std::string& syncData,
                                             FetchFinishedBlock finishedBlock, FetchErrorBlock errorBlock);
  // Refreshes the item in the search's results from the local store.
  static void updateFetchedItemWithItemID(const std::string& itemID);
  // A new unsaved draft of the signed-in user; an absent id stays absent.
  static Draft getNewDraft(const std::optional<std::string>& itemID,
                           const std::optional<std::string>& baseEmailID);
  // Stamp `draft` itself (this device's version counter, the modification time; saving also cleans
  // the content and derives the plain text) and store it on the core thread.
  static void saveDraft(Draft& draft);
  static void deleteDraft(Draft& draft);
  // The draft behind a "draft_item_" item id; nothing for another id or an unknown draft.
  static std::optional<Draft> getDraftFromTemporaryItemID(const std::string& itemID);
  // The newest item with drafts and no e-mail.
  static std::optional<Item> getMostRecentItemWithOnlyDrafts();
  // Every list in the user's order.
  static std::vector<List> getAllLists();
  // Asks the servers for up to `limit` of the user's rules older than `date` (seconds since 1970,
  // sent as whole milliseconds rounded up; a date beyond the core's range is sent as its largest
  // time). `successBlock` receives the oldest rule's date, on the core thread.
  static void sendGetForAutoSwipesBeforeDate(double date, int64_t limit,
                                             AutoSwipeGetSuccessBlock successBlock);
  // The starting date of the first page, far in the future: "no limit".
  static double getDefaultAutoSwipeOldestTime();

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
