/*
 * Connects application blocks to the core's named notifications and decodes the payloads of the
 * sync ones. The listener methods differ only in the name constant they hand to listen, which
 * converts the block and passes it to the one installed NotificationWrapper; that wrapper keeps
 * the callback and registers a relay with the core. The wrapper pointer is the only mutable state
 * here, and a null pointer turns listening and stopping into no-ops, so a core has to be installed
 * before a registration can take hold. The readers stand apart from it: they work from a delivered
 * name and payload text, so a block can pass its own arguments straight to them.
 */
#include "app/bridge/notification_relay.h"

#include <array>
#include <memory>
#include <utility>

#include "app/bridge/notification_wrapper.h"
#include "app/bridge/value_helpers.h"

namespace kestrun {

namespace {

using namespace libkestrun;

// The wrapper of the installed core, null while no core is installed; main thread only.
std::shared_ptr<NotificationWrapper>& installedWrapper() {
  // Allocated once on first use and deliberately not deleted: no destructor runs for it at process
  // exit, so a late stop call during static destruction still finds a valid pointer object to
  // test.
  static auto* wrapper = new std::shared_ptr<NotificationWrapper>();
  // Returned by reference, so installing and removing change the same pointer that the listen and
  // stop methods read.
  return *wrapper;
}

// One row of the table below: a notification name and its code. The name is borrowed, not copied,
// which works because the constants have static storage. The array's size must match the number of
// rows: with a larger size the surplus rows would hold a null name, which
// mapNotificationToStatusBarState would compare against a string.
struct StatusCode {
  const char* name;
  int code;
};

// The status strip's codes; 4, 14, 15, 16 and 20 are never given.
constexpr std::array<StatusCode, 17> kStatusCodes{{
    {kSyncStartedConnecting, 1},
    {kSyncDownloadingMessages, 2},
    {kSyncReceivedNewMessages, 3},
    {kSyncDidCloseConnection, 5},
    {kSyncSendingMessages, 6},
    {kSyncSentMessages, 7},
    {kSyncSendFailed, 8},
    {kSyncFailedConnecting, 9},
    {kSyncCheckingForMessages, 10},
    {kSyncHavingTroubleConnecting, 11},
    {kSyncInitialSyncStarted, 12},
    {kSyncInitialSyncCompleted, 13},
    {kSyncArchiveAllOngoing, 17},
    {kSyncArchiveAllComplete, 18},
    {kSyncGenericMessage, 19},
    {kSyncUpdatingAccounts, 21},
    {kUndoWasCommitted, 22},
}};

// The member `key` of the payload of a notification that carries counts, when it is a number.
int countOf(const std::string& name, const std::optional<std::string>& data, const char* key) {
  // The name is tested before anything is parsed, so a notification without counts costs three
  // string comparisons at most. A further notification that carries counts has to be added to this
  // condition, or both count readers keep returning 0 for it.
  if (name != kSyncSendingMessages && name != kSyncSentMessages && name != kSyncReceivedNewMessages) return 0;
  std::optional<jsonette::Json> payload = JSONObjectFromString(data);
  // Two separate failures end here: text that yields no value, and a value that is not an object
  // and so has no members to look up.
  if (!payload || !payload->is_object()) return 0;
  // A reference, not a copy; it must not be used after payload goes out of scope.
  const jsonette::Json& count = (*payload)[key];
  // The type is checked, never converted. With {"primaryCount": 3, "secondaryCount": "2"} the
  // primary reader returns 3, while the secondary one returns 0 because "2" is a string. A result
  // of 0 therefore does not tell a real zero from an unusable payload.
  return count.is_number() ? count.int_value() : 0;
}

}  // namespace

// Starts with an empty table: callbacks are not carried over from the previous wrapper. The
// earlier core is not told to drop its relays either, but they hold only weak references, so a
// task they post finds no wrapper and does nothing.
void ApiNotifications::installNotificationWrapper(libkestrun::Api& core) {
  // The assignment releases the previous wrapper once the new one is in place.
  installedWrapper() = NotificationWrapper::create(core);
}

// Leaves the pointer null, the state the listen and stop methods test for. The wrapper refers to
// its core without owning it, so this has to run while that core still exists.
void ApiNotifications::removeNotificationWrapper() { installedWrapper().reset(); }

// The single path by which the listener methods register. Callbacks are keyed by identifier and
// name together: registering twice for one name with the same identifier leaves only the second
// block, while two identifiers each keep their own.
void ApiNotifications::listen(const char* name, NotificationBlock block, const void* identifier) {
  const std::shared_ptr<NotificationWrapper>& wrapper = installedWrapper();
  // Without a wrapper the block is simply destroyed on return. Nothing remembers the request, so
  // the caller has to listen again after a core is installed.
  if (!wrapper) return;
  wrapper->listen_to_notification(
      name, identifier, ApiConversions::cNotificationCallbackFromNotificationBlock(std::move(block)));
}

// May be called from inside one of the identifier's own blocks: the wrapper delivers from a copy
// of the observer's callbacks, so erasing the table entry does not destroy the block that is
// running.
void ApiNotifications::stopListeningForIdentifier(const void* identifier) {
  if (const std::shared_ptr<NotificationWrapper>& wrapper = installedWrapper())
    wrapper->stop_listening(identifier);
}

// Goes to the core directly instead of through the wrapper, so the table is left untouched and the
// block, with whatever it captured, stays alive. The identifier's registrations under other names
// are unaffected.
void ApiNotifications::stopListeningToDatabaseSaveNotificationWithIdentifier(const void* identifier) {
  // The core takes a mutable key. The cast changes only the type; the address equals the one the
  // wrapper registered with, which is what identifies the registration.
  if (const std::shared_ptr<NotificationWrapper>& wrapper = installedWrapper())
    wrapper->core().stop_listening(kDataCenterSaved, const_cast<void*>(identifier));
}

// Scans the table from the top and compares characters, not pointers. The code comes from the row,
// not from its position: kSyncSendFailed sits in the seventh row and gives 8, kUndoWasCommitted in
// the seventeenth gives 22.
int ApiNotifications::mapNotificationToStatusBarState(const std::string& name) {
  for (const StatusCode& status : kStatusCodes) {
    if (name == status.name) return status.code;
  }
  // No row uses 0, so callers can take it as "not a status notification".
  return 0;
}

// Shares countOf with the secondary reader and differs only in the key. Each call parses the text
// anew, so reading both counts parses the payload twice.
int ApiNotifications::countFromNotificationWithName(const std::string& name,
                                                    const std::optional<std::string>& data) {
  return countOf(name, data, "primaryCount");
}

int ApiNotifications::secondaryCountFromNotificationWithName(const std::string& name,
                                                             const std::optional<std::string>& data) {
  return countOf(name, data, "secondaryCount");
}

// Follows the same order as countOf: name first, then the payload's shape, then the member's type.
// An empty message string comes back as an empty string, which is distinct from nullopt.
std::optional<std::string> ApiNotifications::messageFromNotificationWithName(
    const std::string& name, const std::optional<std::string>& data) {
  if (name != kSyncGenericMessage) return std::nullopt;
  std::optional<jsonette::Json> payload = JSONObjectFromString(data);
  if (!payload || !payload->is_object()) return std::nullopt;
  const jsonette::Json& message = (*payload)["genericMessage"];
  if (!message.is_string()) return std::nullopt;
  // Returned as a string of its own, so it outlives the parsed payload.
  return message.string_value();
}

// One registration per notification of the core.

void ApiNotifications::listenToDeviceRemoteUnregisteredNotificationWithNotificationBlock(
    NotificationBlock block, const void* identifier) {
  // The block arrives by value and is moved onward, which avoids copying its captures. listen is
  // private, so code outside the class can register only through these named methods and cannot
  // pass a name of its own.
  listen(kDeviceRemoteUnregistered, std::move(block), identifier);
}

void ApiNotifications::listenToUserRemoteUnlinkNotificationWithNotificationBlock(NotificationBlock block,
                                                                                 const void* identifier) {
  listen(kUserRemoteUnlink, std::move(block), identifier);
}

void ApiNotifications::listenToUserRemoteRoleChangeNotificationWithNotificationBlock(NotificationBlock block,
                                                                                     const void* identifier) {
  listen(kUserRemoteRoleChange, std::move(block), identifier);
}

void ApiNotifications::listenToUserLinkedHarnvikNotificationWithNotificationBlock(NotificationBlock block,
                                                                                  const void* identifier) {
  listen(kUserAccountLinkedHarnvik, std::move(block), identifier);
}

void ApiNotifications::listenToUpdatedFromStateDoc(NotificationBlock block, const void* identifier) {
  listen(kUpdatedFromStateDoc, std::move(block), identifier);
}

void ApiNotifications::listenToAccountWasInvalidatedNotificationWithNotificationBlock(
    NotificationBlock block, const void* identifier) {
  listen(kAccountInvalidated, std::move(block), identifier);
}

void ApiNotifications::listenToAccountWasAddedNotificationWithNotificationBlock(NotificationBlock block,
                                                                                const void* identifier) {
  listen(kAccountAddedLocally, std::move(block), identifier);
}

void ApiNotifications::listenToAccountWasRemovedNotificationWithNotificationBlock(NotificationBlock block,
                                                                                  const void* identifier) {
  listen(kAccountRemovedLocally, std::move(block), identifier);
}

void ApiNotifications::listenToAccountWasModifiedNotificationWithNotificationBlock(NotificationBlock block,
                                                                                   const void* identifier) {
  listen(kAccountModifiedLocally, std::move(block), identifier);
}

void ApiNotifications::listenToNewDefaultAccountNotificationWithNotificationBlock(NotificationBlock block,
                                                                                  const void* identifier) {
  listen(kNewDefaultAccountChosen, std::move(block), identifier);
}

void ApiNotifications::listenToGenericAccountStatusNotificationWithNotificationBlock(NotificationBlock block,
                                                                                     const void* identifier) {
  listen(kAccountStatusAlertReceived, std::move(block), identifier);
}

void ApiNotifications::listenToBadDataNotificationWithNotificationBlock(NotificationBlock block,
                                                                        const void* identifier) {
  listen(kObjectBadData, std::move(block), identifier);
}

// Has a stop method of its own, stopListeningToDatabaseSaveNotificationWithIdentifier, which
// leaves the identifier's other registrations in place.
void ApiNotifications::listenToDatabaseSaveNotificationWithNotificationBlock(NotificationBlock block,
                                                                             const void* identifier) {
  listen(kDataCenterSaved, std::move(block), identifier);
}

// Registered separately from the did-reset notification; an object that needs both sides of a
// reset calls both methods and may use the same identifier, since the names differ.
void ApiNotifications::listenToDatabaseWillResetNotificationWithNotificationBlock(NotificationBlock block,
                                                                                  const void* identifier) {
  listen(kDataCenterWillReset, std::move(block), identifier);
}

void ApiNotifications::listenToDatabaseDidResetNotificationWithNotificationBlock(NotificationBlock block,
                                                                                 const void* identifier) {
  listen(kDataCenterDidReset, std::move(block), identifier);
}

void ApiNotifications::listenToCountsWereUpdatedNotificationWithNotificationBlock(NotificationBlock block,
                                                                                  const void* identifier) {
  listen(kCountsUpdated, std::move(block), identifier);
}

void ApiNotifications::listenToAutoSwipeCountsWereProcessedNotificationWithNotificationBlock(
    NotificationBlock block, const void* identifier) {
  listen(kAutoSwipeCountsProcessed, std::move(block), identifier);
}

void ApiNotifications::listenToNewZeroInboxDataNotificationWithNotificationBlock(NotificationBlock block,
                                                                                 const void* identifier) {
  listen(kZeroInboxNewData, std::move(block), identifier);
}

void ApiNotifications::listenToPreferenceChangedWithNotificationBlock(NotificationBlock block,
                                                                      const void* identifier) {
  listen(kAnyPreferenceChanged, std::move(block), identifier);
}

void ApiNotifications::listenToNukeNotificationWithNotificationBlock(NotificationBlock block,
                                                                     const void* identifier) {
  listen(kAppVersionWasNuked, std::move(block), identifier);
}

// From here to the end, the seventeen listeners match the rows of kStatusCodes one for one. A
// block registered here can pass its name to mapNotificationToStatusBarState and get a nonzero
// code. A new status notification needs a listener here and a row in the table.
void ApiNotifications::listenToDidStartConnectingNotificationWithNotificationBlock(NotificationBlock block,
                                                                                   const void* identifier) {
  listen(kSyncStartedConnecting, std::move(block), identifier);
}

void ApiNotifications::listenToDownloadingMessagesNotificationWithNotificationBlock(NotificationBlock block,
                                                                                    const void* identifier) {
  listen(kSyncDownloadingMessages, std::move(block), identifier);
}

// One of the three notifications whose payload the count readers accept, along with sending and
// sent; the others give 0 whatever they carry.
void ApiNotifications::listenToReceivingNewMessagesNotificationWithNotificationBlock(NotificationBlock block,
                                                                                     const void* identifier) {
  listen(kSyncReceivedNewMessages, std::move(block), identifier);
}

void ApiNotifications::listenToDidCloseConnectionNotificationWithNotificationBlock(NotificationBlock block,
                                                                                   const void* identifier) {
  listen(kSyncDidCloseConnection, std::move(block), identifier);
}

void ApiNotifications::listenToSendingMessagesNotificationWithNotificationBlock(NotificationBlock block,
                                                                                const void* identifier) {
  listen(kSyncSendingMessages, std::move(block), identifier);
}

void ApiNotifications::listenToSentMessagesNotificationWithNotificationBlock(NotificationBlock block,
                                                                             const void* identifier) {
  listen(kSyncSentMessages, std::move(block), identifier);
}

void ApiNotifications::listenToSendFailedNotificationWithNotificationBlock(NotificationBlock block,
                                                                           const void* identifier) {
  listen(kSyncSendFailed, std::move(block), identifier);
}

void ApiNotifications::listenToFailedToConnectNotificationWithNotificationBlock(NotificationBlock block,
                                                                                const void* identifier) {
  listen(kSyncFailedConnecting, std::move(block), identifier);
}

void ApiNotifications::listenToCheckingForMessagesNotificationWithNotificationBlock(NotificationBlock block,
                                                                                    const void* identifier) {
  listen(kSyncCheckingForMessages, std::move(block), identifier);
}

void ApiNotifications::listenToProblemsConnectingNotificationWithNotificationBlock(NotificationBlock block,
                                                                                   const void* identifier) {
  listen(kSyncHavingTroubleConnecting, std::move(block), identifier);
}

void ApiNotifications::listenToInitialSyncStartedNotificationWithNotificationBlock(NotificationBlock block,
                                                                                   const void* identifier) {
  listen(kSyncInitialSyncStarted, std::move(block), identifier);
}

void ApiNotifications::listenToInitialSyncCompletedNotificationWithNotificationBlock(NotificationBlock block,
                                                                                     const void* identifier) {
  listen(kSyncInitialSyncCompleted, std::move(block), identifier);
}

void ApiNotifications::listenToArchiveAllOngoingNotificationWithNotificationBlock(NotificationBlock block,
                                                                                  const void* identifier) {
  listen(kSyncArchiveAllOngoing, std::move(block), identifier);
}

void ApiNotifications::listenToArchiveAllCompleteNotificationWithNotificationBlock(NotificationBlock block,
                                                                                   const void* identifier) {
  listen(kSyncArchiveAllComplete, std::move(block), identifier);
}

// The only notification for which messageFromNotificationWithName returns text; its status code is
// 19.
void ApiNotifications::listenToGenericMessageNotificationWithNotificationBlock(NotificationBlock block,
                                                                               const void* identifier) {
  listen(kSyncGenericMessage, std::move(block), identifier);
}

void ApiNotifications::listenToUpdatingAccountsNotificationWithNotificationBlock(NotificationBlock block,
                                                                                 const void* identifier) {
  listen(kSyncUpdatingAccounts, std::move(block), identifier);
}

// Its constant lacks the kSync prefix of its neighbours, yet it belongs to the status table as
// well, with code 22.
void ApiNotifications::listenToUndoCommittedWithNotificationBlock(NotificationBlock block,
                                                                  const void* identifier) {
  listen(kUndoWasCommitted, std::move(block), identifier);
}

}  // namespace kestrun
