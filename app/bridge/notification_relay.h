// The bridge's notification listeners: one class method per notification of the core, the stop
// methods, and the readers that turn the sync notifications into the status strip's state code,
// counts and message.
//
// `Api` derives from ApiNotifications, so these are its class methods:
// `Api::listenToBadDataNotificationWithNotificationBlock(block, this)`. A listener method converts
// the block (ApiConversions::cNotificationCallbackFromNotificationBlock) and registers it through
// the process-wide NotificationWrapper under its notification name and the identifier, replacing
// what the identifier had under that name. The block later runs on the main queue with the name and
// the payload as text (a JSON string's characters, "" for null, any other value its JSON text).
// Identifiers are addresses, never owned or called; a view stops listening with
// stopListeningForIdentifier in its tear-down.
//
// The process-wide wrapper is built by installNotificationWrapper, which Api::setApi calls for
// each core it installs; the previous wrapper goes with its table, so listeners registered with an
// earlier core must register again. Api::shutDown removes the wrapper before it destroys the core.
// While no core is installed (before set-up, after shut-down) the listener and stop methods do
// nothing: a view torn down while the application quits may still stop listening.
//
// Threads: main thread, except the readers, which are pure and may run on any thread.
#pragma once

#include <optional>
#include <string>

#include "app/bridge/conversions.h"
#include "core/api/api.h"

namespace kestrun {

class ApiNotifications {
 public:
  // --- The user and this device. ---
  static void listenToDeviceRemoteUnregisteredNotificationWithNotificationBlock(NotificationBlock block,
                                                                                const void* identifier);
  static void listenToUserRemoteUnlinkNotificationWithNotificationBlock(NotificationBlock block,
                                                                        const void* identifier);
  static void listenToUserRemoteRoleChangeNotificationWithNotificationBlock(NotificationBlock block,
                                                                            const void* identifier);
  static void listenToUserLinkedHarnvikNotificationWithNotificationBlock(NotificationBlock block,
                                                                         const void* identifier);
  static void listenToUpdatedFromStateDoc(NotificationBlock block, const void* identifier);

  // --- Mail accounts. ---
  static void listenToAccountWasInvalidatedNotificationWithNotificationBlock(NotificationBlock block,
                                                                             const void* identifier);
  static void listenToAccountWasAddedNotificationWithNotificationBlock(NotificationBlock block,
                                                                       const void* identifier);
  static void listenToAccountWasRemovedNotificationWithNotificationBlock(NotificationBlock block,
                                                                         const void* identifier);
  static void listenToAccountWasModifiedNotificationWithNotificationBlock(NotificationBlock block,
                                                                          const void* identifier);
  static void listenToNewDefaultAccountNotificationWithNotificationBlock(NotificationBlock block,
                                                                         const void* identifier);
  static void listenToGenericAccountStatusNotificationWithNotificationBlock(NotificationBlock block,
                                                                            const void* identifier);

  // --- The local store, counts, the day's picture, preferences and the version. ---
  static void listenToBadDataNotificationWithNotificationBlock(NotificationBlock block,
                                                               const void* identifier);
  static void listenToDatabaseSaveNotificationWithNotificationBlock(NotificationBlock block,
                                                                    const void* identifier);
  static void listenToDatabaseWillResetNotificationWithNotificationBlock(NotificationBlock block,
                                                                         const void* identifier);
  static void listenToDatabaseDidResetNotificationWithNotificationBlock(NotificationBlock block,
                                                                        const void* identifier);
  static void listenToCountsWereUpdatedNotificationWithNotificationBlock(NotificationBlock block,
                                                                         const void* identifier);
  static void listenToAutoSwipeCountsWereProcessedNotificationWithNotificationBlock(NotificationBlock block,
                                                                                    const void* identifier);
  static void listenToNewZeroInboxDataNotificationWithNotificationBlock(NotificationBlock block,
                                                                        const void* identifier);
  static void listenToPreferenceChangedWithNotificationBlock(NotificationBlock block, const void* identifier);
  static void listenToNukeNotificationWithNotificationBlock(NotificationBlock block, const void* identifier);

  // --- The connection and the flow of messages (the status strip's notifications). ---
  static void listenToDidStartConnectingNotificationWithNotificationBlock(NotificationBlock block,
                                                                          const void* identifier);
  static void listenToDownloadingMessagesNotificationWithNotificationBlock(NotificationBlock block,
                                                                           const void* identifier);
  static void listenToReceivingNewMessagesNotificationWithNotificationBlock(NotificationBlock block,
                                                                            const void* identifier);
  static void listenToDidCloseConnectionNotificationWithNotificationBlock(NotificationBlock block,
                                                                          const void* identifier);
  static void listenToSendingMessagesNotificationWithNotificationBlock(NotificationBlock block,
                                                                       const void* identifier);
  static void listenToSentMessagesNotificationWithNotificationBlock(NotificationBlock block,
                                                                    const void* identifier);
  static void listenToSendFailedNotificationWithNotificationBlock(NotificationBlock block,
                                                                  const void* identifier);
  static void listenToFailedToConnectNotificationWithNotificationBlock(NotificationBlock block,
                                                                       const void* identifier);
  static void listenToCheckingForMessagesNotificationWithNotificationBlock(NotificationBlock block,
                                                                           const void* identifier);
  static void listenToProblemsConnectingNotificationWithNotificationBlock(NotificationBlock block,
                                                                          const void* identifier);
  static void listenToInitialSyncStartedNotificationWithNotificationBlock(NotificationBlock block,
                                                                          const void* identifier);
  static void listenToInitialSyncCompletedNotificationWithNotificationBlock(NotificationBlock block,
                                                                            const void* identifier);
  static void listenToArchiveAllOngoingNotificationWithNotificationBlock(NotificationBlock block,
                                                                         const void* identifier);
  static void listenToArchiveAllCompleteNotificationWithNotificationBlock(NotificationBlock block,
                                                                          const void* identifier);
  static void listenToGenericMessageNotificationWithNotificationBlock(NotificationBlock block,
                                                                      const void* identifier);
  static void listenToUpdatingAccountsNotificationWithNotificationBlock(NotificationBlock block,
                                                                        const void* identifier);
  static void listenToUndoCommittedWithNotificationBlock(NotificationBlock block, const void* identifier);

  // --- Stopping. ---
  // Every registration of the identifier, with its callbacks; nothing for one never registered.
  static void stopListeningForIdentifier(const void* identifier);
  // Only the core's registration for "com.kestrun.data.center.saved"; the callback stays in the
  // wrapper's table until stopListeningForIdentifier.
  static void stopListeningToDatabaseSaveNotificationWithIdentifier(const void* identifier);

  // --- The status strip's readers. ---
  // The state code of one of the seventeen sync notifications; 0 for any other name, matched
  // byte for byte.
  static int mapNotificationToStatusBarState(const std::string& name);
  // "primaryCount" / "secondaryCount" of the payload of the received-new, sending and sent
  // notifications when it is a number; 0 otherwise (other names are not parsed).
  static int countFromNotificationWithName(const std::string& name, const std::optional<std::string>& data);
  static int secondaryCountFromNotificationWithName(const std::string& name,
                                                    const std::optional<std::string>& data);
  // "genericMessage" of the generic-message notification's payload when it is a string; nullopt
  // otherwise.
  static std::optional<std::string> messageFromNotificationWithName(const std::string& name,
                                                                    const std::optional<std::string>& data);

 protected:
  // Installing a core: a new wrapper over `core` becomes the process-wide one and the previous
  // wrapper, with its table, is destroyed; deliveries still queued for it are dropped.
  static void installNotificationWrapper(libkestrun::Api& core);
  // Taking the core away: the wrapper, with its table, is destroyed and none replaces it; deliveries
  // still queued for it are dropped.
  static void removeNotificationWrapper();

 private:
  static void listen(const char* name, NotificationBlock block, const void* identifier);
};

}  // namespace kestrun
