// The logger's life: activation, first launch, onboarding and its uploads, suspension, the view
// stack, the pending data, the name mappings, and the events the bridge reports through its sink.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analytics_fixture.h"
#include "app/analytics/event_sink.h"
#include "core/foundation/notification_center.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::PVClientEventSchemaLogger;
using kestrun::PVEventLogger;
using kestrun::PVViewStack;
namespace vocabulary = kestrun::vocabulary;

using CatalogueTest = AnalyticsTest;

// Drives the logger's operations and compares what they leave, as records in the test's log folder
// or as files the local server received, with the expected event names and data. The onboarded
// flag in the standard settings decides whether a suspension sends the current file, so a case
// that reads events back after a suspension sets it first. State is carried between calls: the
// active flag, the push mark, the latest state, the tutorial's start and the view stack all change
// what a later call logs or answers. The mapping and pending-data cases work on plain values and
// need no fixture.
std::vector<std::string> names(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

TEST_F(CatalogueTest, TheFirstActivationEverAlsoLogsTheFirstLaunch) {
  // Onboarded, so that the suspension keeps the events in the folder.
  kui::Defaults::standard()->setBool("analytics.onboarded", true);
  PVEventLogger::didBecomeActiveWithLocale("de_CH");
  // A second report of the same activation logs nothing.
  PVEventLogger::didBecomeActiveWithLocale("de_CH");
  // Comparing the whole list fixes the order, launch before first launch, and also shows that the
  // repeated activation added nothing.
  EXPECT_EQ(events_.eventTypes(), names({"user_launched_app", "first_launch"}));
  const std::vector<Json> all = events_.events();
  EXPECT_EQ(all[0]["extra_data"],
            Json(Json::object{
                {"launched_from_push", false}, {"device_orientation", "unknown"}, {"locale", "de_CH"}}));
  EXPECT_EQ(all[1]["extra_data"], Json(Json::object{}));

  // The next activation logs the launch alone.
  PVEventLogger::willBeSuspended();
  // This logs again only because the suspension ended the active state; without it the call would
  // count as a repeat.
  PVEventLogger::didBecomeActiveWithLocale("de_CH");
  EXPECT_EQ(events_.eventTypes(), names({"user_launched_app", "first_launch", "user_launched_app"}));

  // So does a new process over the same settings.
  PVEventLogger::reset();
  // A new settings object stands for the new process, so a missing second first_launch shows that
  // the mark was read back from the stored settings. The folder must be the one the earlier
  // settings were kept in, else the first launch would be logged again.
  kui::Defaults::setStandard(std::make_shared<kui::Defaults>(dir_.file("config/kestrun")));
  PVEventLogger::didBecomeActiveWithLocale("fr_FR");
  EXPECT_EQ(events_.eventTypes(),
            names({"user_launched_app", "first_launch", "user_launched_app", "user_launched_app"}));
  EXPECT_EQ(events_.lastData()["locale"], Json("fr_FR"));
}

TEST_F(CatalogueTest, APushMarksTheNextLaunchUntilTheSuspension) {
  kui::Defaults::standard()->setBool("analytics.onboarded", true);
  // The notification logs an event of its own and also leaves a mark that the next launch reports.
  PVEventLogger::receivedNotification();
  EXPECT_EQ(events_.lastData(), Json(Json::object{{"application_state", "unknown"}}));
  PVEventLogger::didBecomeActiveWithLocale("en_GB");
  EXPECT_EQ(events_.lastType(), "first_launch");
  // The first activation logs two events, user_launched_app and then first_launch, so the launch
  // is the last but one.
  EXPECT_EQ(events_.events().end()[-2]["extra_data"]["launched_from_push"], Json(true));

  PVEventLogger::willBeSuspended();
  PVEventLogger::didBecomeActiveWithLocale("en_GB");
  // The first launch is already recorded, so here the launch itself is the last event. Its false
  // value shows that the push mark does not outlive the suspension.
  EXPECT_EQ(events_.lastData()["launched_from_push"], Json(false));
}

// The first arrival in the inbox ends onboarding and sends its events at once.
TEST_F(CatalogueTest, TheFirstInboxStateEndsOnboardingAndUploads) {
  // Fresh settings hold no onboarded flag, which counts as onboarding.
  EXPECT_TRUE(PVEventLogger::isOnboarding());
  PVEventLogger::stateChanged(vocabulary::kStateWelcome);
  PVEventLogger::stateChanged(vocabulary::kStateInbox);
  EXPECT_FALSE(PVEventLogger::isOnboarding());
  EXPECT_TRUE(kui::Defaults::standard()->boolForKey("analytics.onboarded"));

  // Neither a suspension nor a forced upload comes before this wait, so the inbox state alone must
  // have closed and sent the file.
  ASSERT_TRUE(waitForUploads(1));
  const std::vector<std::string> sent = recordsOf(uploads()[0]);
  ASSERT_EQ(sent.size(), 2u);
  std::string error;
  for (const std::string& line : sent) {
    const Json data = Json::parse(line, error)["data"]["extra_data"];
    // The inbox event that ends onboarding still says true: it is the last event of onboarding,
    // not the first one after it. Both records, welcome and inbox, therefore carry the same value.
    EXPECT_EQ(data["is_onboarding"], Json(true)) << line;
  }
  EXPECT_EQ(Json::parse(sent[1], error)["data"]["extra_data"]["state"], Json("app_state_inbox"));

  // The same state again is logged, now with false, and stays in the folder as the last record.
  PVEventLogger::stateChanged(vocabulary::kStateInbox);
  EXPECT_EQ(events_.lastData(), Json(Json::object{{"state", "app_state_inbox"}, {"is_onboarding", false}}));
}

TEST_F(CatalogueTest, ASuspensionUploadsOnlyWhileOnboarding) {
  PVEventLogger::didBecomeActiveWithLocale("en_GB");
  PVEventLogger::willBeSuspended();
  EXPECT_FALSE(PVEventLogger::isActive());
  EXPECT_FALSE(PVClientEventSchemaLogger::isStarted());
  ASSERT_TRUE(waitForUploads(1));
  // The two records are the launch and the first launch; the suspension adds no event of its own.
  EXPECT_EQ(recordsOf(uploads()[0]).size(), 2u);

  // Onboarded: the suspension stops the logger and closes no file, so the events stay in the
  // current file with the next one.
  kui::Defaults::standard()->setBool("analytics.onboarded", true);
  PVEventLogger::didBecomeActiveWithLocale("en_GB");
  PVEventLogger::willBeSuspended();
  EXPECT_FALSE(PVClientEventSchemaLogger::isStarted());
  // An event logged while suspended wakes the logger: it becomes active and started again without
  // an activation call, and no launch is logged for it.
  PVEventLogger::undoAction();
  EXPECT_TRUE(PVEventLogger::isActive());
  EXPECT_TRUE(PVClientEventSchemaLogger::isStarted());
  // The first two events left with the upload, so the folder holds only the second launch and the
  // undo. Had the suspension closed the file, an up_ file would be there as well.
  EXPECT_EQ(events_.eventTypes(), names({"user_launched_app", "user_did_undo"}));
  EXPECT_TRUE(libledger::list_directory(events_.folder(), std::string("up_")).empty());
  EXPECT_EQ(uploads().size(), 1u);
}

TEST_F(CatalogueTest, TheViewStackNeverEmpties) {
  EXPECT_EQ(PVViewStack::current(), "loading");
  // With a single view on the stack, the last view is the current one, so callers get a name even
  // before anything is pushed.
  EXPECT_EQ(PVViewStack::last(), "loading");
  PVViewStack::pop();
  EXPECT_EQ(PVViewStack::root(), "loading");

  // Resetting the root replaces the initial loading view, so the stack is now inbox, then
  // detail_message and search after the two pushes.
  PVViewStack::resetRoot(vocabulary::kViewInbox);
  PVViewStack::push(vocabulary::kViewDetailMessage);
  PVViewStack::push(vocabulary::kViewSearch);
  EXPECT_EQ(PVViewStack::current(), "search");
  EXPECT_EQ(PVViewStack::last(), "detail_message");
  EXPECT_EQ(PVViewStack::root(), "inbox");
  // Three pops meet only two pushed views: search goes, then detail_message, and the third pop
  // leaves inbox in place.
  PVViewStack::pop();
  PVViewStack::pop();
  PVViewStack::pop();
  EXPECT_EQ(PVViewStack::current(), "inbox");
  EXPECT_EQ(PVViewStack::last(), "inbox");
}

TEST(MappingTest, StatesFieldsAndAccountTypesHaveTheirNames) {
  const std::optional<std::string> none;
  // The index is the state's number: 1 is deferred, 5 is listed and 9 is spamified. Both tables
  // need eleven entries, because the loop below indexes them from 0 to 10 unchecked.
  const std::vector<std::optional<std::string>> single = {none,
                                                          "user_deferred_item",
                                                          "user_activated_item",
                                                          "user_archived_item",
                                                          "user_deleted_item",
                                                          "user_listed_item",
                                                          none,
                                                          none,
                                                          none,
                                                          "user_spamified_item",
                                                          none};
  // The same numbering for whole batches, except that 9 has no batch event although it has a
  // single one.
  const std::vector<std::optional<std::string>> batch = {none,
                                                         "user_deferred_all",
                                                         "user_activated_all",
                                                         "user_archived_all",
                                                         "user_deleted_all",
                                                         "user_listed_all",
                                                         none,
                                                         none,
                                                         none,
                                                         none,
                                                         none};
  for (int state = 0; state <= 10; ++state) {
    EXPECT_EQ(PVEventLogger::eventFromState(state), single[state]) << state;
    EXPECT_EQ(PVEventLogger::batchEventFromState(state), batch[state]) << state;
  }
  const std::vector<std::string> fields = {"unknown", "thread", "sender", "recipient", "unknown"};
  // The named fields are 30 to 32, so the loop starts and ends one outside them. Field 30 reads
  // fields[1], which is thread.
  for (int field = 29; field <= 33; ++field) {
    EXPECT_EQ(PVEventLogger::autoSwipeTypeFromField(field), fields[field - 29]) << field;
  }
  // Type 3 is a gap inside the range and gives unknown, just like 0 and 7 at its ends.
  const std::vector<std::string> types = {"unknown", "gmail",    "icloud", "unknown",
                                          "outlook", "exchange", "yahoo",  "unknown"};
  for (int type = 0; type <= 7; ++type)
    EXPECT_EQ(PVEventLogger::emailAccountTypeName(type), types[type]) << type;
}

TEST_F(CatalogueTest, NoDataIsReportedAndLogsNothing) {
  // Missing data is not the same as empty data: this layer refuses it with an error, while an
  // event without details carries an empty object.
  PVEventLogger::logEvent("user_did_undo", std::nullopt);
  EXPECT_EQ(
      log_.messages(kui::LogLevel::kError),
      std::vector<std::string>{
          "Assertion failure in PVEventLogger: logEvent:withData called with data=nil. Event will not be "
          "logged."});
  PVEventLogger::undoAction();
  // The same event name is logged once by the valid call, so it was the missing data and not the
  // name that stopped the first one.
  EXPECT_EQ(events_.eventTypes(), names({"user_did_undo"}));
}

TEST(PendingDataTest, WritesGatherUntilTaken) {
  kestrun::PVLogEventData pending;
  EXPECT_TRUE(pending.popDataForEvent("e").empty());
  EXPECT_FALSE(pending.hasDataForEvent("e"));
  // Merely indexing creates an empty entry, so hasDataForEvent() turns true although nothing was
  // written. Ask it before indexing where the difference matters.
  EXPECT_TRUE(pending["e"].empty());
  EXPECT_TRUE(pending.hasDataForEvent("e"));

  pending["e"]["a"] = 1;
  pending["e"]["b"] = 2;
  pending["e"]["a"] = 3;
  pending["f"]["a"] = 4;
  // The later write to a replaces 1 with 3 and b is kept. Taking e removes its entry and leaves
  // the one for f untouched.
  EXPECT_EQ(Json(pending.popDataForEvent("e")), Json(Json::object{{"a", 3}, {"b", 2}}));
  EXPECT_FALSE(pending.hasDataForEvent("e"));
  EXPECT_EQ(Json(pending.popDataForEvent("f")), Json(Json::object{{"a", 4}}));
}

TEST_F(CatalogueTest, TheTutorialIsTimedFromItsStart) {
  const std::string notStarted =
      "Assertion failure in PVEventLogger: finishedTutorialOnPage:wasFirst: called before startedTutorial. "
      "Event "
      "will not be logged.";
  PVEventLogger::finishedTutorialOnPage(2, true);
  EXPECT_EQ(log_.messages(kui::LogLevel::kError), std::vector<std::string>{notStarted});

  // The two arguments differ, so a mix-up of manually and allowed would show in the record.
  PVEventLogger::startedTutorialManually(true, false);
  PVEventLogger::finishedTutorialOnPage(3, true);
  const Json data = events_.lastData();
  // The wasFirst argument selects the event's name: true gives this one, false gives
  // user_retook_tutorial below.
  EXPECT_EQ(events_.lastType(), "user_finished_first_tutorial");
  EXPECT_EQ(data["page"], Json(3));
  EXPECT_EQ(data["manually"], Json(true));
  EXPECT_EQ(data["allowed"], Json(false));
  EXPECT_GE(data["duration"].number_value(), 0);
  EXPECT_LT(data["duration"].number_value(), 600);

  // Taken: a second finish has no start.
  PVEventLogger::finishedTutorialOnPage(4, false);
  // The captured log accumulates: one error from the finish before any start, one from this finish
  // after the start was taken.
  EXPECT_EQ(log_.messages(kui::LogLevel::kError).size(), 2u);
  PVEventLogger::startedTutorialManually(false, true);
  PVEventLogger::finishedTutorialOnPage(4, false);
  EXPECT_EQ(events_.lastType(), "user_retook_tutorial");
}

TEST_F(CatalogueTest, ACancelledSignInReportsTheLatestStateOnce) {
  PVEventLogger::stateChanged(vocabulary::kStateHarnvikAuth);
  PVEventLogger::cancelledHVAuth();
  EXPECT_EQ(events_.lastData(), Json(Json::object{{"state", "app_state_hv_auth"}}));
  PVEventLogger::cancelledHVAuth();
  // The first cancellation took the remembered state, so the second still logs an event, but with
  // no state in it.
  EXPECT_EQ(events_.lastData(), Json(Json::object{}));
}

// The bridge's reports, and the signed-in user's own unlinking, reach the logger through its sink.
TEST_F(CatalogueTest, TheBridgesSinkLogsBadDataUndoAndUnlinking) {
  kestrun::BridgeEventSink::setShared(std::make_shared<kestrun::EventLoggerSink>());
  set_up();
  // The posted value is the bare id; the event wraps it as an object with the key id.
  libkestrun::notification_center_post_notification(libkestrun::kObjectBadData, Json("doc-9"));
  // The notification is delivered while the loop is drained, so the test waits for its record
  // before the direct calls below. Otherwise the order checked next would not be certain.
  ASSERT_TRUE(drain_until([&] { return PVClientEventSchemaLogger::recordsLogged() == 1; }));
  kestrun::BridgeEventSink::shared()->undoAction();
  kestrun::BridgeEventSink::shared()->unlinkedHarnvikWithReason("local");
  EXPECT_EQ(events_.eventTypes(), names({"bad_data_received", "user_did_undo", "user_unlinked_harnvik"}));
  EXPECT_EQ(events_.events()[0]["extra_data"], Json(Json::object{{"id", "doc-9"}}));
  EXPECT_EQ(events_.lastData(), Json(Json::object{{"reason", "local"}}));
}

TEST_F(CatalogueTest, TheOperationsWithoutACallerLogTheirData) {
  // The helper compares the complete data of each new event, so an extra key fails as surely as a
  // missing one, and an operation that logs twice stops the run.
  expectEachLogs(events_,
                 {
                     {[] { PVEventLogger::anonAuthAllowedForDevice(true); }, "anon_auth_allowed",
                      Json::object{{"value", true}}},
                     {[] { PVEventLogger::tutorialViewed(2); }, "tutorial_viewed", Json::object{{"page", 2}}},
                     {[] { PVEventLogger::authGateTriggered("r", false); }, "user_triggered_auth_gate",
                      Json::object{{"reason", "r"}, {"will_allow", false}}},
                     {[] { PVEventLogger::authGateCancelled("r"); }, "user_cancelled_auth_gate",
                      Json::object{{"reason", "r"}}},
                     {[] { PVEventLogger::initiatedHVAuth("r"); }, "user_initiated_hvauth",
                      Json::object{{"reason", "r"}}},
                 });
}

}  // namespace
}  // namespace kestrun_test
