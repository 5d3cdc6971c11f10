// The triage and navigation events: single and batch state changes with their gestures, deferral
// types and previous states, the latest triage event waiting for the empty-inbox screen and the
// undo shake, unmarking spam, auto-swipe rules, searching and the events of the conversation.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analytics_fixture.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::PVEventLogger;
using kestrun::PVViewStack;
namespace vocabulary = kestrun::vocabulary;

// The view stack is static and outlasts a test, so each test starts by putting the inbox at its
// root. That is why the expected data says "view": "inbox" unless a test changes the stack itself.
class TriageTest : public LoggerTest {
 protected:
  TriageTest() { PVViewStack::resetRoot(vocabulary::kViewInbox); }
};

TEST_F(TriageTest, ASingleItemReportsItsViewGestureTypeAndPreviousState) {
  struct Case {
    // The states by the events they give here: 1 deferred, 2 activated, 3 archived, 4 deleted, 5
    // listed, 9 spamified. State 8 has no name to report as a previous state.
    int to;
    int from;
    const char* gesture;
    // Reaches the event as "type" only when the new state is 1 and a value is given. The move to 5
    // passes "tomorrow" and the last deferral passes nothing; both expect no type.
    std::optional<std::string> deferral;
    const char* event;
    Json data;
  } cases[] = {
      {3, 2, "swipe", std::nullopt, "user_archived_item",
       Json::object{{"view", "inbox"}, {"gesture", "swipe"}, {"previous_state", "user_activated_item"}}},
      {1, 2, "hotkey", "tomorrow", "user_deferred_item",
       Json::object{{"view", "inbox"},
                    {"gesture", "hotkey"},
                    {"type", "tomorrow"},
                    {"previous_state", "user_activated_item"}}},
      {1, 3, "swipe", "manual", "user_deferred_item",
       Json::object{{"view", "inbox"},
                    {"gesture", "swipe"},
                    {"type", "manual"},
                    {"previous_state", "user_archived_item"}}},
      // Only a deferral carries a type.
      {5, 2, "swipe", "tomorrow", "user_listed_item",
       Json::object{{"view", "inbox"}, {"gesture", "swipe"}, {"previous_state", "user_activated_item"}}},
      {1, 2, "swipe", std::nullopt, "user_deferred_item",
       Json::object{{"view", "inbox"}, {"gesture", "swipe"}, {"previous_state", "user_activated_item"}}},
      // A previous state without a name is left out.
      {4, 8, "swipe", std::nullopt, "user_deleted_item",
       Json::object{{"view", "inbox"}, {"gesture", "swipe"}}},
      {9, 2, "swipe", std::nullopt, "user_spamified_item",
       Json::object{{"view", "inbox"}, {"gesture", "swipe"}, {"previous_state", "user_activated_item"}}},
  };
  for (const Case& c : cases) {
    // All cases share one logger, so each check reads only the newest event. The state pair in the
    // failure message tells which case broke.
    PVEventLogger::changedItemToNewState(c.to, c.from, c.gesture, c.deferral);
    EXPECT_EQ(events_.lastType(), c.event) << c.to << " from " << c.from;
    EXPECT_EQ(events_.lastData(), c.data) << c.to << " from " << c.from;
  }
}

TEST_F(TriageTest, TheEmptyInboxScreenTakesTheLatestTriageEventOnce) {
  // Two triage events in a row: the second replaces the first as the one the empty-inbox screen
  // will report.
  PVEventLogger::changedItemToNewState(4, 2, "swipe", std::nullopt);
  PVEventLogger::changedItemToNewState(3, 2, "swipe", std::nullopt);
  PVEventLogger::reachedZeroScreen();
  EXPECT_EQ(events_.lastData(), Json(Json::object{{"last_event", "user_archived_item"}}));
  // The first screen used up the stored event. The second is still logged, but its data is an
  // empty object rather than a repeat of the archive.
  PVEventLogger::reachedZeroScreen();
  EXPECT_EQ(events_.lastData(), Json(Json::object{}));

  // A state without an event is no triage event.
  PVEventLogger::changedItemToNewState(6, 2, "swipe", std::nullopt);
  // State 9 gives an event for a single item but none for a batch, so this call logs nothing and
  // leaves nothing for the screen to report.
  PVEventLogger::batchedItemsToNewState(9, 2, 4, std::nullopt);
  PVEventLogger::reachedZeroScreen();
  EXPECT_EQ(events_.lastData(), Json(Json::object{}));
  // The full list proves that the moves to 6 and the batch to 9 logged nothing; lastData alone
  // would show only the screen's event.
  EXPECT_EQ(events_.eventTypes(),
            (std::vector<std::string>{"user_deleted_item", "user_archived_item", "user_reached_zero_screen",
                                      "user_reached_zero_screen", "user_reached_zero_screen"}));
}

TEST_F(TriageTest, ABatchReportsItsCountAndIsTheLatestTriageEvent) {
  // A batch is logged under a name of its own, user_archived_all, and carries a count where a
  // single item carries a gesture.
  PVEventLogger::batchedItemsToNewState(3, 2, 3, std::nullopt);
  EXPECT_EQ(events_.lastType(), "user_archived_all");
  EXPECT_EQ(events_.lastData(),
            Json(Json::object{{"view", "inbox"}, {"count", 3}, {"previous_state", "user_activated_item"}}));
  // The batch's event name is stored in the same place as a single item's, so the screen reports
  // it in the same way.
  PVEventLogger::reachedZeroScreen();
  EXPECT_EQ(events_.lastData(), Json(Json::object{{"last_event", "user_archived_all"}}));

  // A batch follows the single-item rule for deferrals: state 1 with a value adds "type", next to
  // the count and the previous state.
  PVEventLogger::batchedItemsToNewState(1, 3, 2, "someday");
  EXPECT_EQ(
      events_.lastData(),
      Json(Json::object{
          {"view", "inbox"}, {"count", 2}, {"type", "someday"}, {"previous_state", "user_archived_item"}}));
  // Comparing the number of events catches an unwanted one of any type. Neither 9 nor 6 may add an
  // event for a batch.
  const size_t before = events_.events().size();
  PVEventLogger::batchedItemsToNewState(9, 2, 3, std::nullopt);
  PVEventLogger::batchedItemsToNewState(6, 2, 3, std::nullopt);
  EXPECT_EQ(events_.events().size(), before);
}

TEST_F(TriageTest, UnmarkingSpamTurnsTheNextSingleEventIntoTheAlert) {
  // Logs an event of its own and also keeps the source for the next single-item change, so the
  // order of these calls matters.
  PVEventLogger::startedToUnmarkAsSpamFromSource(vocabulary::kSourceBanner);
  EXPECT_EQ(events_.lastData(), Json(Json::object{{"view", "inbox"}, {"source", "banner"}}));
  // The caller passes "swipe", but the pending unmark replaces it with "alert" and adds the banner
  // as the source.
  PVEventLogger::changedItemToNewState(2, 9, "swipe", std::nullopt);
  EXPECT_EQ(events_.lastData(), Json(Json::object{{"view", "inbox"},
                                                  {"gesture", "alert"},
                                                  {"source", "banner"},
                                                  {"previous_state", "user_spamified_item"}}));
  // The pending unmark is used up by the change before, so this one reports its own gesture again.
  PVEventLogger::changedItemToNewState(3, 2, "swipe", std::nullopt);
  EXPECT_EQ(events_.lastData()["gesture"], Json("swipe"));
  // Looks for the key itself, so that a source present with a null value would fail too.
  EXPECT_FALSE(events_.lastData().object_items().count("source"));

  // Cancelled, or used up by a state without an event, it reaches no later event; a batch never
  // takes it.
  PVEventLogger::startedToUnmarkAsSpamFromSource("banner");
  // Cancelling clears the kept source; otherwise the archive below would report "alert" in place
  // of "swipe".
  PVEventLogger::cancelledUnmarkAsSpam();
  PVEventLogger::changedItemToNewState(3, 2, "swipe", std::nullopt);
  EXPECT_EQ(events_.lastData()["gesture"], Json("swipe"));
  PVEventLogger::startedToUnmarkAsSpamFromSource("banner");
  PVEventLogger::batchedItemsToNewState(3, 2, 2, std::nullopt);
  // A move to 8 logs no event yet still uses up the pending unmark, so the hotkey archive after it
  // keeps its own gesture.
  PVEventLogger::changedItemToNewState(8, 2, "swipe", std::nullopt);
  PVEventLogger::changedItemToNewState(3, 2, "hotkey", std::nullopt);
  EXPECT_EQ(events_.lastData()["gesture"], Json("hotkey"));
}

TEST_F(TriageTest, ARuleReportsHowItCameAbout) {
  // No popup or suggestion came before, so the rule has only its type to report. The rule types
  // used here are 30 for thread, 31 for sender and 32 for recipient.
  PVEventLogger::createdAutoSwipeRuleOfType(31);
  EXPECT_EQ(events_.lastType(), "user_created_auto_swipe_rule");
  EXPECT_EQ(events_.lastData(), Json(Json::object{{"type", "sender"}}));

  // Besides its own event, this leaves the state and gesture for the rule created next.
  PVEventLogger::manuallyTriggeredAutoSwipePopupWithState(3, vocabulary::kGestureTapAndHold);
  EXPECT_EQ(events_.lastType(), "user_manually_triggered_auto_swipe_popup");
  EXPECT_EQ(events_.lastData(),
            Json(Json::object{{"state", "user_archived_item"}, {"gesture", "tap_and_hold"}}));
  // The rule takes state 3 and the gesture from the popup, and from_suggestion is false because
  // the popup was opened by hand.
  PVEventLogger::createdAutoSwipeRuleOfType(30);
  EXPECT_EQ(events_.lastData(), Json(Json::object{{"type", "thread"},
                                                  {"state", "user_archived_item"},
                                                  {"gesture", "tap_and_hold"},
                                                  {"from_suggestion", false}}));

  // The first argument is the rule type and the second the state: 32 gives recipient and 4 gives
  // user_deleted_item.
  PVEventLogger::tappedAutoSwipeSuggestionOfType(32, 4);
  EXPECT_EQ(events_.lastData(),
            Json(Json::object{{"type", "recipient"}, {"state", "user_deleted_item"}, {"view", "inbox"}}));
  // After a suggestion the rule reports from_suggestion true with the suggestion's state, and the
  // gesture of the earlier popup no longer appears.
  PVEventLogger::createdAutoSwipeRuleOfType(32);
  EXPECT_EQ(
      events_.lastData(),
      Json(Json::object{{"type", "recipient"}, {"state", "user_deleted_item"}, {"from_suggestion", true}}));
}

TEST_F(TriageTest, ASearchReportsThePlaceUnderAMessageWindow) {
  // Builds a stack of two views, the archive below and a message window on top, so that the top
  // and the place under it give different answers.
  PVViewStack::resetRoot(vocabulary::kViewArchive);
  PVViewStack::push(vocabulary::kViewDetailMessage);
  PVEventLogger::searchFinishedWithQuery("from:anna");
  EXPECT_EQ(events_.lastType(), "user_searched_for_item");
  EXPECT_EQ(events_.lastData(), Json(Json::object{{"view", "archive"}, {"query", "from:anna"}}));
  // A search without a query is still logged; the "query" key is left out rather than set to null
  // or to empty text.
  PVEventLogger::searchFinishedWithQuery(std::nullopt);
  EXPECT_EQ(events_.lastData(), Json(Json::object{{"view", "archive"}}));
  // Other events report the top.
  PVEventLogger::toggledReadTo(true, vocabulary::kSourceThreadView);
  EXPECT_EQ(events_.lastData(),
            Json(Json::object{{"view", "detail_message"}, {"value", true}, {"source", "thread_view"}}));
}

TEST_F(TriageTest, AConfirmedShakeReportsTheLatestTriageEvent) {
  // An unconfirmed shake is logged with the view alone and names no event, as nothing is to be
  // undone.
  PVEventLogger::shookToUndo(false);
  EXPECT_EQ(events_.lastData(), Json(Json::object{{"confirmed", false}, {"view", "inbox"}}));
  // A full delete counts as a triage event, which makes it the one that the confirmed shake names.
  PVEventLogger::fullDeletedItemWithGesture("swipe");
  PVEventLogger::shookToUndo(true);
  EXPECT_EQ(events_.lastData(),
            Json(Json::object{{"event", "user_full_deleted_item"}, {"confirmed", true}, {"view", "inbox"}}));
  // The confirmed shake before this one has itself become the latest triage event, so a second one
  // names user_shook_to_undo.
  PVEventLogger::shookToUndo(true);
  EXPECT_EQ(events_.lastData()["event"], Json("user_shook_to_undo"));
}

TEST_F(TriageTest, TheOtherEventsCarryTheirData) {
  // Each entry pairs a call with the event type and data it should log; a nullptr type marks a
  // call that logs nothing. The order matters for the photo entries at the end: a saved photo
  // takes its file type from the last photo viewed, and the "pdf" of the file viewed earlier does
  // not carry over to it.
  expectEachLogs(
      events_,
      {
          {[] { PVEventLogger::fullDeletedItemWithGesture("hotkey"); }, "user_full_deleted_item",
           Json::object{{"view", "inbox"}, {"gesture", "hotkey"}}},
          {[] { PVEventLogger::fullDeletedBatchWithCount(7); }, "user_full_deleted_all",
           Json::object{{"view", "inbox"}, {"count", 7}}},
          {[] { PVEventLogger::fullDeletedAllTrash(); }, "user_full_deleted_all_trash",
           Json::object{{"view", "inbox"}}},
          {[] { PVEventLogger::archivedAllOfType("newsletters"); }, "user_archived_all_of_type",
           Json::object{{"type", "newsletters"}}},
          {[] { PVEventLogger::undoAction(); }, "user_did_undo", Json::object{}},
          {[] { PVEventLogger::viewedInboxZeroPhotoExpanded(); }, "user_viewed_inbox_zero_photo_expanded",
           Json::object{}},
          {[] { PVEventLogger::viewedInboxZeroPhotoDetails(); }, "user_viewed_inbox_zero_photo_details",
           Json::object{}},
          {[] { PVEventLogger::sharedInboxZeroScreenTo("twitter"); }, "user_shared_inbox_zero_screen",
           Json::object{{"destination", "twitter"}}},
          {[] { PVEventLogger::sharedAutoSwipeCountTo("facebook"); }, "user_shared_auto_swipe_count",
           Json::object{{"destination", "facebook"}}},
          {[] { PVEventLogger::sharedKestrunTo("facebook"); }, "user_shared_kestrun",
           Json::object{{"destination", "facebook"}}},
          {[] { PVEventLogger::sharedKestrunTo(std::nullopt); }, nullptr, Json()},
          {[] { PVEventLogger::navigatedToView("trash", "drawer"); }, "user_navigated",
           Json::object{{"view", "trash"}, {"type", "drawer"}}},
          {[] { PVEventLogger::openedDetailOfType("message", "none"); }, "user_opened_item_detail",
           Json::object{{"detail_source", "none"}, {"type", "message"}}},
          {[] { PVEventLogger::openedDetailAtIndex(1); }, nullptr, Json()},
          {[] { PVEventLogger::openedMessageAtIndex(1); }, nullptr, Json()},
          {[] { PVEventLogger::openedMessageWithGesture("tap"); }, nullptr, Json()},
          {[] { PVEventLogger::viewedMessageDetails(); }, "user_viewed_email_details", Json::object{}},
          {[] { PVEventLogger::loadedMoreMessagesWithSuccess(false); }, "user_clicked_load_more",
           Json::object{{"view", "inbox"}, {"success", false}}},
          {[] { PVEventLogger::toggledStarredTo(false, "thread_view"); }, "user_toggled_starred",
           Json::object{{"view", "inbox"}, {"value", false}, {"source", "thread_view"}}},
          {[] { PVEventLogger::openedOverflowMenu(); }, "user_opened_overflow_menu",
           Json::object{{"view", "inbox"}}},
          {[] { PVEventLogger::dismissedOverflowMenu(); }, "user_dismissed_overflow_menu",
           Json::object{{"view", "inbox"}}},
          {[] { PVEventLogger::openedPrintOption(); }, "user_opened_print_option",
           Json::object{{"view", "inbox"}}},
          {[] { PVEventLogger::cancelledPrintOption(); }, "user_cancelled_print_option",
           Json::object{{"view", "inbox"}}},
          {[] { PVEventLogger::viewedAttachmentOfType("pdf"); }, "user_viewed_attachment",
           Json::object{{"type", "file"}, {"file_type", "pdf"}}},
          {[] { PVEventLogger::viewedHarnvikAttachment(); }, "user_viewed_attachment",
           Json::object{{"type", "harnvik"}}},
          // A saved photo without a viewed one before has no file type.
          {[] { PVEventLogger::photoAttchmentSaved(); }, "user_downloaded_attachment",
           Json::object{{"type", "photo"}}},
          {[] { PVEventLogger::viewedPhotoOfType("jpeg"); }, "user_viewed_attachment",
           Json::object{{"type", "photo"}, {"file_type", "jpeg"}}},
          {[] { PVEventLogger::photoAttchmentSaved(); }, "user_downloaded_attachment",
           Json::object{{"file_type", "jpeg"}, {"type", "photo"}}},
      });
  // The full deletes and the archive-all are triage events.
  PVEventLogger::archivedAllOfType("x");
  // The screen names the archive-all call made just before it, so that event replaces whatever
  // triage event the entries above left stored.
  PVEventLogger::reachedZeroScreen();
  EXPECT_EQ(events_.lastData(), Json(Json::object{{"last_event", "user_archived_all_of_type"}}));
}

}  // namespace
}  // namespace kestrun_test
