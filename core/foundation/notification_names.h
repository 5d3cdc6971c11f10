// The names of the notifications the core posts that the application listens to, through the
// facade's listen_to_notification. Every component that posts one of them uses the name here.
#pragma once

namespace libkestrun {

// The connection and the flow of messages, for the status strip.
inline constexpr char kSyncStartedConnecting[] = "com.kestrun.sync.started.connecting";
inline constexpr char kSyncFailedConnecting[] = "com.kestrun.sync.failed.connecting";
inline constexpr char kSyncDidCloseConnection[] = "com.kestrun.did.close.connection";
inline constexpr char kSyncHavingTroubleConnecting[] = "com.kestrun.sync.having.trouble.connecting";
inline constexpr char kSyncDownloadingMessages[] = "com.kestrun.sync.downloading.messages";
inline constexpr char kSyncCheckingForMessages[] = "com.kestrun.sync.checking.for.messages";
inline constexpr char kSyncReceivedNewMessages[] = "com.kestrun.sync.received.new.messages";
inline constexpr char kSyncSendingMessages[] = "com.kestrun.sync.sending.messages";
inline constexpr char kSyncSentMessages[] = "com.kestrun.sync.sent.messages";
inline constexpr char kSyncSendFailed[] = "com.kestrun.sync.send.failed";
inline constexpr char kSyncInitialSyncStarted[] = "com.kestrun.sync.initial.sync.started";
// Spelled as the servers and the other clients spell it.
inline constexpr char kSyncInitialSyncCompleted[] = "com.kestrun.sync.intial.sync.completed";
inline constexpr char kSyncArchiveAllOngoing[] = "com.kestrun.sync.archive.all.ongoing";
inline constexpr char kSyncArchiveAllComplete[] = "com.kestrun.sync.archive.all.complete";
inline constexpr char kSyncGenericMessage[] = "com.kestrun.sync.generic.message";
inline constexpr char kSyncUpdatingAccounts[] = "com.kestrun.sync.updating.accounts";

// The server's counts changed.
inline constexpr char kCountsUpdated[] = "com.kestrun.kscounts.counts.updated";
// An undo was queued.
inline constexpr char kUndoWasCommitted[] = "com.kestrun.undo.was.committed";

// Mail accounts: payload the account id (null for a new default).
inline constexpr char kAccountAddedLocally[] = "com.kestrun.account.added.locally";
inline constexpr char kAccountModifiedLocally[] = "com.kestrun.account.modified.locally";
inline constexpr char kAccountRemovedLocally[] = "com.kestrun.account.removed.locally";
inline constexpr char kAccountInvalidated[] = "com.kestrun.account.invalidated";
inline constexpr char kNewDefaultAccountChosen[] = "com.kestrun.new.default.account.chosen";
// Payload {"account_id", "message", "reauth_required", "title"}.
inline constexpr char kAccountStatusAlertReceived[] = "com.kestrun.ksaccount.status.alert.received";

// The user and this device.
inline constexpr char kUserRemoteUnlink[] = "KSUserRemoteUnlink";
inline constexpr char kUserRemoteRoleChange[] = "KSUserRemoteRoleChange";
inline constexpr char kUserAccountLinkedHarnvik[] = "KSUserAccountLinkedHarnvik";
// The server no longer serves this version of the application; null payload.
inline constexpr char kAppVersionWasNuked[] = "com.kestrun.app.version.was.nuked";
inline constexpr char kAnyPreferenceChanged[] = "com.kestrun.any.preference.changed";

// The local store: a data task committed, and the reset of all local data before and after.
inline constexpr char kDataCenterSaved[] = "com.kestrun.data.center.saved";
inline constexpr char kDataCenterWillReset[] = "com.kestrun.data.center.will.reset";
inline constexpr char kDataCenterDidReset[] = "com.kestrun.data.center.did.reset";
// A server document named an account this device does not have; payload its "_id".
inline constexpr char kObjectBadData[] = "com.kestrun.db.kestrun.object.bad.data";
// The day's empty-inbox picture is stored.
inline constexpr char kZeroInboxNewData[] = "com.kestrun.zero.inbox.new.data.notification";

}  // namespace libkestrun
