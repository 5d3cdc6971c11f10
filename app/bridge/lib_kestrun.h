// The application's one door to the core: `Api`, a facade of class methods over the single
// `libkestrun::Api`, and `LibKestrun`, which adds what belongs to the desktop: building the core at
// start-up, the caches directory, the HTTP hooks and the network reachability. Every caller in the
// application calls through `LibKestrun`; the methods of `Api` are inherited.
//
// Process-wide state (one of each, empty when the program starts):
//   - the core, owned; null before set-up and after shut-down. It is installed and taken away on the
//     main thread only;
//   - the notification wrapper of the installed core, none while no core is installed
//     (notification_relay.h);
//   - the set-up flag, atomic: set when a core is installed, never cleared;
//   - the current reachability monitor (main thread only).
//
// Calls and the core's lifetime. Every call that reaches the core takes a hold on it for the whole
// call (withCore): the check that a core is installed and its use are one step, and the core stays
// alive until the call returns, even when another thread shuts it down meanwhile (shutDown and
// setApi wait until the calls under way have returned, then destroy the core on their own thread).
// A call made while no core is installed (before set-up, after shut-down, or racing shutDown and
// coming second) does nothing and returns the empty value of its result: nothing, 0, false, "", an
// empty list, nullopt, an empty value object; its blocks never run. The first such call after each
// shut-down (or before the first core) is logged as a warning, the later ones are not. Calls still run on the threads each one
// names (mostly the main thread, or the core thread inside a core callback).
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
#include <type_traits>
#include <vector>

#include "app/bridge/attachment_files.h"
#include "app/bridge/conversation_values.h"
#include "app/bridge/conversions.h"
#include "app/bridge/harnvik_user.h"
#include "app/bridge/notification_relay.h"
#include "app/bridge/query_handler.h"
#include "app/bridge/server_env.h"
#include "app/bridge/shared_values.h"
#include "app/bridge/time_of_day.h"
#include "app/bridge/triage_values.h"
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
  // The folder under it where files to attach are staged ("uploads"); nullopt without a caches
  // folder. Any thread.
  static std::optional<std::string> uploadsDirectory();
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
  // `value`, moving matching items to `destinationState`, deferred by `snoozeType` or until
  // `remindAt` (seconds since 1970; nullopt for none) or filed in `listName`; it is then applied to
  // the item, and the block runs after that.
  static void createAutoSwipeForItemWithID(const std::string& itemID, int field, const std::string& value,
                                           const std::string& auxiliaryInfo, ItemState destinationState,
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

  // The last triage action: whether it can be undone (false while no core is installed), the
  // question to ask first ("" when there is nothing to undo), and the undo, queued on the core
  // thread, after which the core posts "com.kestrun.undo.was.committed".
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

  // --- Bodies, attachments and the empty-inbox picture (bodies_attachments.cpp; main thread). ---
  // The downloads return at once. Later, on the main queue, at most one of the success, failure
  // and resource-missing blocks runs, once, after the progress block has run any number of times;
  // each receives the core's result as JSON text. A resource the server does not have reaches the
  // resource-missing block. An empty block is not called. The queries read the core's files and
  // records on the calling thread.

  // The body as plain text for an answer of `sendType` (an `EmailSendType`), with the quote header.
  static void downloadPlainFullBodyForAccountID(const std::string& accountID, const std::string& emailID,
                                                int conversationLength, int sendType,
                                                HttpTaskBlock successBlock, HttpTaskBlock failureBlock);
  // The body as HTML, stored in the e-mail before the success block runs.
  static void downloadFullbodyForAccountID(const std::string& accountID, const std::string& emailID,
                                           int conversationLength, HttpTaskBlock successBlock,
                                           HttpTaskBlock failureBlock);
  // An attachment of a received e-mail, of a sent one, or of a link of the Harnvik file service,
  // into the attachment directory.
  static void downloadAttachmentForAccountID(const std::string& accountID, const std::string& emailID,
                                             const std::string& attachmentID, const std::string& fileName,
                                             bool isImage, HttpTaskBlock successBlock,
                                             HttpTaskBlock failureBlock, HttpTaskBlock resourceMissingBlock,
                                             HttpTaskBlock progressBlock);
  static void downloadSentAttachmentForAccountID(const std::string& accountID, const std::string& emailID,
                                                 const std::string& attachmentID, const std::string& fileName,
                                                 bool isImage, HttpTaskBlock successBlock,
                                                 HttpTaskBlock failureBlock,
                                                 HttpTaskBlock resourceMissingBlock,
                                                 HttpTaskBlock progressBlock);
  static void downloadHarnvikAttachmentForAccountID(const std::string& accountID, const std::string& emailID,
                                                    const std::string& attachmentID,
                                                    const std::string& fileName, bool isImage,
                                                    HttpTaskBlock successBlock, HttpTaskBlock failureBlock,
                                                    HttpTaskBlock resourceMissingBlock,
                                                    HttpTaskBlock progressBlock);
  // Puts the file among the e-mail's attachments and queues its upload; returns the address the
  // outgoing e-mail names it by. A file inside the caches directory (one the bridge staged) is
  // moved; any other is copied and stays where it is.
  static std::string sendAttachmentWithID(const std::string& attachmentID, const std::string& path,
                                          const std::string& fileName, const std::string& emailID,
                                          const std::string& accountID, HttpTaskBlock successBlock,
                                          HttpTaskBlock failureBlock);
  // The stored empty-inbox picture: its bytes (empty when none), its source address and its media
  // id ("" when none). Each reads the whole stored record.
  static std::vector<unsigned char> getZeroInboxPhoto();
  static std::string getZeroInboxInstagramURL();
  static std::string getZeroInboxInstagramMediaID();
  // With `checkFileName`, a file of the older layout is moved into place first.
  static bool attachmentExistsForAccountID(const std::string& accountID, const std::string& emailID,
                                           const std::string& attachmentID, const std::string& fileName,
                                           bool checkFileName);
  // The stored file's path; "" when the attachment was never downloaded.
  static std::string pathForAttachmentForAccountWithID(const std::string& accountID,
                                                       const std::string& emailID,
                                                       const std::string& attachmentID);
  // "<attachment id>/<file name>" of each stored attachment; pictures only for the second.
  static std::vector<std::string> attachmentsForEmailWithAccountID(const std::string& accountID,
                                                                   const std::string& emailID);
  static std::vector<std::string> imageAttachmentsForEmailWithAccountID(const std::string& accountID,
                                                                        const std::string& emailID);
  static std::string attachmentsDirectory();
  // Whether any attachment of the e-mail is stored. Note the order: the e-mail first.
  static bool emailHasAttachments(const std::string& emailID, const std::string& accountID);
  // Deletes the e-mail's stored attachment files and their records.
  static void clearResourcesFromEmailWithAccountID(const std::string& accountID, const std::string& emailID);
  // Whether the path ends in ".jpeg", ".jpg", ".png", ".tiff" or ".gif", in any letter case; the
  // content is not read.
  static bool itemAtPathIsImage(const std::string& path);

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

  // --- Live queries (query_requests.cpp; main thread). ---
  // Each request binds `handler` to a new query (a new upper-case UUID id and the entity name in
  // brackets) and registers it with the core, which writes the first result into the handler before
  // the request returns; queryReturned follows on the main queue, and every later change arrives as
  // a batch (query_observer.h). Deliveries of a query the handler was bound to before are dropped.
  // A text argument of nothing is the empty text.

  // ["KSITEM"] The items of `context` (never Search) in the core's order for it; `listID` is read
  // for List, `accountID` for AccountInbox; a limit below 1 lists every row.
  static void performQueryItemsWithContext(ItemContext context, int64_t limit, const std::string& listID,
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
  // The core's gesture tables, answered unchanged; None is none.
  static GestureState gestureStateForGestureType(GestureType gestureType, ItemContext context);
  static GestureState gestureStateForItemState(ItemState itemState);
  static ItemState itemStateForGestureContext(ItemContext context);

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

  // Whether a core is installed now: views made before the core (or in a test without one) read
  // nothing through it. Any thread.
  static bool isInstalled();

 protected:
  // A hold on the installed core: the core is not destroyed while one lives. Null without a core.
  using CoreHold = std::shared_ptr<libkestrun::Api>;
  // Runs `use` with the installed core, held for the call, and returns its result; without a core
  // `use` does not run, the call is noted (callWithoutCore) and the result is the empty value. Any
  // thread; `call` names the bridge call for the log.
  template <class Use>
  static auto withCore(const char* call, Use&& use) -> std::invoke_result_t<Use&, libkestrun::Api&> {
    using Result = std::invoke_result_t<Use&, libkestrun::Api&>;
    if (CoreHold core = holdCore()) return use(*core);
    callWithoutCore(call);
    if constexpr (!std::is_void_v<Result>) return Result{};
  }
  // A hold on the installed core, null without one. Any thread.
  static CoreHold holdCore();

 private:
  // Installs `core` (null for none) and returns the core it replaces once every hold on that one
  // has been let go; the caller destroys it. Main thread.
  static std::unique_ptr<libkestrun::Api> exchangeCore(std::unique_ptr<libkestrun::Api> core);
  // Logs the first call of the process made without a core.
  static void callWithoutCore(const char* call);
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

  // --- Files to attach (attachment_upload.cpp; main thread). ---

  // The folder `folderName` in the caches directory, made with its parents when nothing is there.
  // Raises AttachmentFileException "CountNotCreateDirectoryException" when it cannot be made, when
  // there is no caches directory, or when the name climbs out of it through "..".
  static std::string validateAndCreateFolderIfNeeded(const std::string& folderName);
  // Prepares the file at `path` for sending with the e-mail `emailID` of `accountID` and describes
  // it. With `shouldCopy` the file is first copied, under its name with blanks made "_", into a
  // staging folder of its own under "uploads", which is removed once the core has taken the copy;
  // a copy that fails raises AttachmentFileException "CannotCopyFileToDestinationException" and
  // leaves no staging folder. Without it the core takes the file as sendAttachmentWithID says.
  // The upload is queued with the core, which sends it on its own threads.
  static AttachmentDescriptor uploadFile(const std::string& path, const std::string& accountID,
                                         const std::string& emailID, bool shouldCopy);
  // The MIME type of the URL's (or path's) extension in the system's table; "" when none.
  static std::string mimeTypeFromFileURL(const std::string& fileURL);
  // Whether a type of typeOfFile is a picture: PNG, JPEG, JPEG 2000, TIFF or GIF.
  static bool isImageAttachment(const std::string& typeIdentifier);
  // The type the file's content shows (file_types.h: imageTypeOfFile); "" when not a picture.
  static std::string typeOfFile(const std::string& path);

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
