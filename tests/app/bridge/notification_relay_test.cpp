// The bridge's listener methods over a whole core, the stop methods, and the status strip's
// readers.
#include "app/bridge/notification_relay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core_fixture.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::ApiNotifications;
using kestrun::NotificationBlock;

// What the bridge's set-up does for each core it installs.
struct Relay : ApiNotifications {
  using ApiNotifications::installNotificationWrapper;
};

// Each test starts from a core with the relay already installed on it. The listener methods are
// called without an object and installing drops earlier registrations, so the constructor also
// clears what a previous test left registered.
class NotificationRelayTest : public CoreFixture {
 protected:
  // CoreFixture, as the base, is built first, so core_ can be dereferenced here. Registering
  // before this call would be lost, since an install forgets the listeners.
  NotificationRelayTest() { Relay::installNotificationWrapper(*core_); }

  // Builds a block that writes one line per delivery as tag, name and payload with a space
  // between. An empty payload therefore leaves a trailing space, which the expected strings below
  // contain. The block captures the fixture by pointer and must not run once the test object is
  // gone.
  NotificationBlock recorder(const std::string& tag) {
    return [this, tag](const std::string& name, const std::string& payload) {
      heard.push_back(tag + " " + name + " " + payload);
    };
  }

  // Filled by the blocks while drain() runs, in the order they are called. It is compared whole,
  // so an extra delivery fails a test just as a missing one does.
  std::vector<std::string> heard;
  // Only the addresses of a and b matter: they serve as two distinct identifiers, and their values
  // are never read.
  int a = 0;
  int b = 0;
};

using Listen = void (*)(NotificationBlock, const void*);

// One row ties a listener method to the notification name it must register for and to the code the
// status strip gives that name. Both the listener test and the mapping test run over these rows,
// so a new row is covered by both.
struct Listener {
  Listen listen;
  const char* name;
  int status;  // the status strip's code, 0 for none
};

// Names are compared letter for letter, so a row has to spell its name just as it is posted.
// "com.kestrun.sync.intial.sync.completed" is such a case: it carries code 13, while the mapping
// test expects the spelling with "initial" to give 0. The codes have gaps, for instance none is 4
// or between 14 and 16, so they cannot be derived from a row's position.
const Listener kListeners[] = {
    {&ApiNotifications::listenToDeviceRemoteUnregisteredNotificationWithNotificationBlock,
     "KSDeviceRemoteUnregistered", 0},
    {&ApiNotifications::listenToUserRemoteUnlinkNotificationWithNotificationBlock, "KSUserRemoteUnlink", 0},
    {&ApiNotifications::listenToUserRemoteRoleChangeNotificationWithNotificationBlock,
     "KSUserRemoteRoleChange", 0},
    {&ApiNotifications::listenToUserLinkedHarnvikNotificationWithNotificationBlock,
     "KSUserAccountLinkedHarnvik", 0},
    {&ApiNotifications::listenToUpdatedFromStateDoc, "KSUpdatedFromStateDoc", 0},
    {&ApiNotifications::listenToAccountWasInvalidatedNotificationWithNotificationBlock,
     "com.kestrun.account.invalidated", 0},
    {&ApiNotifications::listenToAccountWasAddedNotificationWithNotificationBlock,
     "com.kestrun.account.added.locally", 0},
    {&ApiNotifications::listenToAccountWasRemovedNotificationWithNotificationBlock,
     "com.kestrun.account.removed.locally", 0},
    {&ApiNotifications::listenToAccountWasModifiedNotificationWithNotificationBlock,
     "com.kestrun.account.modified.locally", 0},
    {&ApiNotifications::listenToNewDefaultAccountNotificationWithNotificationBlock,
     "com.kestrun.new.default.account.chosen", 0},
    {&ApiNotifications::listenToGenericAccountStatusNotificationWithNotificationBlock,
     "com.kestrun.ksaccount.status.alert.received", 0},
    {&ApiNotifications::listenToBadDataNotificationWithNotificationBlock,
     "com.kestrun.db.kestrun.object.bad.data", 0},
    {&ApiNotifications::listenToDatabaseSaveNotificationWithNotificationBlock,
     "com.kestrun.data.center.saved", 0},
    {&ApiNotifications::listenToDatabaseWillResetNotificationWithNotificationBlock,
     "com.kestrun.data.center.will.reset", 0},
    {&ApiNotifications::listenToDatabaseDidResetNotificationWithNotificationBlock,
     "com.kestrun.data.center.did.reset", 0},
    {&ApiNotifications::listenToCountsWereUpdatedNotificationWithNotificationBlock,
     "com.kestrun.kscounts.counts.updated", 0},
    {&ApiNotifications::listenToAutoSwipeCountsWereProcessedNotificationWithNotificationBlock,
     "com.kestrun.kscounts.auto.swipe.counts.processed", 0},
    {&ApiNotifications::listenToNewZeroInboxDataNotificationWithNotificationBlock,
     "com.kestrun.zero.inbox.new.data.notification", 0},
    {&ApiNotifications::listenToPreferenceChangedWithNotificationBlock, "com.kestrun.any.preference.changed",
     0},
    {&ApiNotifications::listenToNukeNotificationWithNotificationBlock, "com.kestrun.app.version.was.nuked",
     0},
    {&ApiNotifications::listenToDidStartConnectingNotificationWithNotificationBlock,
     "com.kestrun.sync.started.connecting", 1},
    {&ApiNotifications::listenToDownloadingMessagesNotificationWithNotificationBlock,
     "com.kestrun.sync.downloading.messages", 2},
    {&ApiNotifications::listenToReceivingNewMessagesNotificationWithNotificationBlock,
     "com.kestrun.sync.received.new.messages", 3},
    {&ApiNotifications::listenToDidCloseConnectionNotificationWithNotificationBlock,
     "com.kestrun.did.close.connection", 5},
    {&ApiNotifications::listenToSendingMessagesNotificationWithNotificationBlock,
     "com.kestrun.sync.sending.messages", 6},
    {&ApiNotifications::listenToSentMessagesNotificationWithNotificationBlock,
     "com.kestrun.sync.sent.messages", 7},
    {&ApiNotifications::listenToSendFailedNotificationWithNotificationBlock, "com.kestrun.sync.send.failed",
     8},
    {&ApiNotifications::listenToFailedToConnectNotificationWithNotificationBlock,
     "com.kestrun.sync.failed.connecting", 9},
    {&ApiNotifications::listenToCheckingForMessagesNotificationWithNotificationBlock,
     "com.kestrun.sync.checking.for.messages", 10},
    {&ApiNotifications::listenToProblemsConnectingNotificationWithNotificationBlock,
     "com.kestrun.sync.having.trouble.connecting", 11},
    {&ApiNotifications::listenToInitialSyncStartedNotificationWithNotificationBlock,
     "com.kestrun.sync.initial.sync.started", 12},
    {&ApiNotifications::listenToInitialSyncCompletedNotificationWithNotificationBlock,
     "com.kestrun.sync.intial.sync.completed", 13},
    {&ApiNotifications::listenToArchiveAllOngoingNotificationWithNotificationBlock,
     "com.kestrun.sync.archive.all.ongoing", 17},
    {&ApiNotifications::listenToArchiveAllCompleteNotificationWithNotificationBlock,
     "com.kestrun.sync.archive.all.complete", 18},
    {&ApiNotifications::listenToGenericMessageNotificationWithNotificationBlock,
     "com.kestrun.sync.generic.message", 19},
    {&ApiNotifications::listenToUpdatingAccountsNotificationWithNotificationBlock,
     "com.kestrun.sync.updating.accounts", 21},
    {&ApiNotifications::listenToUndoCommittedWithNotificationBlock, "com.kestrun.undo.was.committed", 22},
};

// One listener is registered per pass and every name in the table is posted. A method bound to the
// wrong name would record that other name, and one bound to two names would record two lines; both
// differ from the single line expected.
TEST_F(NotificationRelayTest, EachListenerHearsItsOwnNameOnly) {
  for (const Listener& listener : kListeners) {
    SCOPED_TRACE(listener.name);
    // The vector is shared by all passes, so the previous listener's line has to go first.
    heard.clear();
    listener.listen(recorder("a"), &a);
    for (const Listener& other : kListeners) post(other.name, "p");
    drain();
    EXPECT_EQ(heard, (std::vector<std::string>{std::string("a ") + listener.name + " p"}));
    // Without this, &a would stay registered for this row's name, and the next pass, which posts
    // all names again, would record an additional line.
    ApiNotifications::stopListeningForIdentifier(&a);
  }
}

// Fixes how a JSON payload becomes text: a string arrives without quotes, an object as compact
// JSON, and a number as its digits. Null and the empty string both arrive as empty text, so a
// block cannot tell them apart.
TEST_F(NotificationRelayTest, ThePayloadReachesTheBlockAsText) {
  ApiNotifications::listenToCountsWereUpdatedNotificationWithNotificationBlock(recorder("a"), &a);
  for (const Json& payload :
       {Json("abc"), Json(Json::object{{"k", Json::array{1, "two"}}}), Json(), Json(""), Json(7)}) {
    post("com.kestrun.kscounts.counts.updated", payload);
  }
  // All five payloads are queued before the queue runs once. The expected list is in posting order
  // and is not sorted, so the test also depends on deliveries keeping that order.
  drain();
  const std::string name = "a com.kestrun.kscounts.counts.updated ";
  EXPECT_EQ(heard,
            (std::vector<std::string>{name + "abc", name + R"({"k":[1,"two"]})", name, name, name + "7"}));
}

// A registration is keyed by name and identifier together. The second call for &a takes the place
// of the first, so "a-earlier" never appears, while &b under the same name is a registration of
// its own.
TEST_F(NotificationRelayTest, RegisteringAgainReplacesAndTwoIdentifiersHearOnceEach) {
  ApiNotifications::listenToSentMessagesNotificationWithNotificationBlock(recorder("a-earlier"), &a);
  ApiNotifications::listenToSentMessagesNotificationWithNotificationBlock(recorder("a"), &a);
  ApiNotifications::listenToSentMessagesNotificationWithNotificationBlock(recorder("b"), &b);
  post("com.kestrun.sync.sent.messages");
  drain();
  // Sorted because the test makes no claim about which of two identifiers is called first for one
  // post.
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"a com.kestrun.sync.sent.messages ",
                                             "b com.kestrun.sync.sent.messages "}));
}

// The post comes before the stop and the queue runs only afterwards, so the relay has to look at
// the registration at delivery, not just at posting.
TEST_F(NotificationRelayTest, ANotificationOnItsWayIsNotDeliveredAfterStopping) {
  ApiNotifications::listenToUndoCommittedWithNotificationBlock(recorder("a"), &a);
  ApiNotifications::listenToUndoCommittedWithNotificationBlock(recorder("b"), &b);
  post("com.kestrun.undo.was.committed");
  ApiNotifications::stopListeningForIdentifier(&a);
  // An identifier that was never registered. Stopping it must do nothing, and in particular must
  // leave &b listening.
  int never = 0;
  ApiNotifications::stopListeningForIdentifier(&never);
  drain();
  EXPECT_EQ(heard, (std::vector<std::string>{"b com.kestrun.undo.was.committed "}));
}

// The name-specific stop removes one pair of name and identifier, whereas
// stopListeningForIdentifier removes the identifier altogether. Both names use the same tag here,
// so the recorded name shows which registration survived.
TEST_F(NotificationRelayTest, StoppingTheSaveNotificationLeavesTheIdentifiersOtherNames) {
  ApiNotifications::listenToDatabaseSaveNotificationWithNotificationBlock(recorder("a"), &a);
  ApiNotifications::listenToDatabaseDidResetNotificationWithNotificationBlock(recorder("a"), &a);
  ApiNotifications::stopListeningToDatabaseSaveNotificationWithIdentifier(&a);
  post("com.kestrun.data.center.saved");
  post("com.kestrun.data.center.did.reset");
  drain();
  EXPECT_EQ(heard, (std::vector<std::string>{"a com.kestrun.data.center.did.reset "}));
}

// Covers a change of core while a delivery is still queued. Neither that delivery nor the old
// registration may carry over, and the relay must work again once a listener registers on the new
// core.
TEST_F(NotificationRelayTest, InstallingAnotherCoreDropsWhatWasOnItsWayAndForgetsTheListeners) {
  ApiNotifications::listenToNukeNotificationWithNotificationBlock(recorder("a"), &a);
  post("com.kestrun.app.version.was.nuked");
  // A local, so it is destroyed when the test body ends, before the fixture's core_. That is why
  // the last line releases the core by hand.
  TempDir nextDir;
  std::unique_ptr<libkestrun::Api> next = newTestCore(nextDir.path());
  Relay::installNotificationWrapper(*next);
  // After the swap core_ holds the new core and next the old one, so the reset below destroys the
  // old core only after the relay has moved to its successor.
  std::swap(core_, next);
  next.reset();
  // The first drain gives the delivery queued under the old core its chance to run. The post and
  // drain that follow check something else: that the listener itself was forgotten.
  drain();
  post("com.kestrun.app.version.was.nuked");
  drain();
  EXPECT_TRUE(heard.empty());

  // Shows that the silence above came from the dropped registration and not from a relay that no
  // longer delivers.
  ApiNotifications::listenToNukeNotificationWithNotificationBlock(recorder("a"), &a);
  post("com.kestrun.app.version.was.nuked");
  drain();
  EXPECT_EQ(heard, (std::vector<std::string>{"a com.kestrun.app.version.was.nuked "}));
  core_.reset();  // before its directory goes
}

// A plain TEST, since the mapping takes a name alone and needs no core. Rows with status 0 are
// checked too, so an ordinary notification must not light the strip.
TEST(StatusStripTest, EachSyncNameMapsToItsCodeAndNothingElseDoes) {
  for (const Listener& listener : kListeners) {
    EXPECT_EQ(ApiNotifications::mapNotificationToStatusBarState(listener.name), listener.status)
        << listener.name;
  }
  // Near misses of real names: a different spelling, a changed last letter, a capital first letter
  // and a trailing space, then no name at all. They rule out matching by prefix, by trimming or
  // without regard to case.
  for (const char* name : {"com.kestrun.sync.initial.sync.completed", "com.kestrun.sync.sent.messagez",
                           "Com.kestrun.sync.sent.messages", "com.kestrun.sync.sent.messages ", ""}) {
    EXPECT_EQ(ApiNotifications::mapNotificationToStatusBarState(name), 0) << name;
  }
}

// Both readers get the same name and data in each case, and 0 stands for any count that cannot be
// read, so neither reports an error.
TEST(StatusStripTest, CountsAreReadFromTheThreeCountingNotificationsOnly) {
  struct Case {
    const char* name;
    // Unset means the notification carried no data, which is a separate input from an empty
    // string. Both must give 0.
    std::optional<std::string> data;
    int primary;
    int secondary;
  };
  // The limits to which counts outside the range of int are held: 1e12 reads as kMax and
  // -3000000000 as kMin, rather than wrapping.
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  // A fraction is cut off, so 5.9 gives 5, and negative counts pass through as they are. A missing
  // key, a null, or a number written as a string gives 0. Data that is valid JSON but not an
  // object, such as [2] or 2, is treated like text that does not parse. The last two rows hold
  // proper counts under names that do not count, so the name decides before the data does.
  const Case cases[] = {
      {"com.kestrun.sync.sent.messages", R"({"primaryCount": 2})", 2, 0},
      {"com.kestrun.sync.sending.messages", R"({"primaryCount": 3, "secondaryCount": 4})", 3, 4},
      {"com.kestrun.sync.received.new.messages", R"({"primaryCount": 5.9, "secondaryCount": -1})", 5, -1},
      {"com.kestrun.sync.sent.messages", R"({"primaryCount": "2", "secondaryCount": null})", 0, 0},
      {"com.kestrun.sync.sent.messages", R"({"primaryCount": 1e12, "secondaryCount": -3000000000})", kMax,
       kMin},
      {"com.kestrun.sync.sent.messages", "[2]", 0, 0},
      {"com.kestrun.sync.sent.messages", "2", 0, 0},
      {"com.kestrun.sync.sent.messages", "{primaryCount: 2", 0, 0},
      {"com.kestrun.sync.sent.messages", "", 0, 0},
      {"com.kestrun.sync.sent.messages", std::nullopt, 0, 0},
      {"com.kestrun.sync.send.failed", R"({"primaryCount": 2, "secondaryCount": 2})", 0, 0},
      {"com.kestrun.sync.generic.message", R"({"primaryCount": 2})", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.data.value_or("(none)"));
    EXPECT_EQ(ApiNotifications::countFromNotificationWithName(c.name, c.data), c.primary);
    EXPECT_EQ(ApiNotifications::secondaryCountFromNotificationWithName(c.name, c.data), c.secondary);
  }
}

// The result is optional: an unset value means there is no message, which differs from a message
// that is empty.
TEST(StatusStripTest, TheMessageIsReadFromTheGenericMessageNotificationOnly) {
  const std::string generic = "com.kestrun.sync.generic.message";
  EXPECT_EQ(ApiNotifications::messageFromNotificationWithName(generic, R"({"genericMessage": "Syncing 3"})"),
            "Syncing 3");
  // The key is present and holds a string, so the empty text is returned as a value and not as
  // unset.
  EXPECT_EQ(ApiNotifications::messageFromNotificationWithName(generic, R"({"genericMessage": ""})"), "");
  // Each of these lacks a string under genericMessage: a number, an array, text that is not JSON,
  // no data, and an object without the key. A number is not turned into text.
  for (const std::optional<std::string>& data :
       {std::optional<std::string>(R"({"genericMessage": 3})"), std::optional<std::string>(R"(["x"])"),
        std::optional<std::string>("not json"), std::optional<std::string>(),
        std::optional<std::string>("{}")}) {
    EXPECT_EQ(ApiNotifications::messageFromNotificationWithName(generic, data), std::nullopt)
        << data.value_or("");
  }
  // The data would give "x" under the generic name, so only the name can be the reason for the
  // unset result.
  EXPECT_EQ(ApiNotifications::messageFromNotificationWithName("com.kestrun.sync.sent.messages",
                                                              R"({"genericMessage": "x"})"),
            std::nullopt);
}

}  // namespace
}  // namespace kestrun_test
