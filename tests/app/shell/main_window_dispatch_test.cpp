// Gesture and action dispatch over the real core: the bridge operation a gesture ends in, the event
// it logs with the way the user acted, the erase confirmation, the pickers' choices and the toggles.
#include "app/analytics/event_logger.h"
#include "app/bridge/query_handler.h"
#include "app/conversation/email_height_cache.h"
#include "app/inbox/pickers/defer_picker_popover.h"
#include "archiving_key.h"
#include "shell_fixture.h"

namespace shell_test {
namespace {

using kestrun::Api;
using kestrun_test::archivingArrowKey;
using kestrun_test::archivingGestureType;

// Archiving goes by several numbers in these tests: triagedRows() prefixes the row with "2 ",
// while the item's stored state becomes 3. Stored state 2 is the inbox, the state an untouched
// item keeps.
constexpr kestrun::GestureState kArchive = kestrun::GestureState::Archive;
constexpr kestrun::GestureState kErase = kestrun::GestureState::DeleteForGood;

// How the events name the inbox as the previous state.
std::string inboxState() { return kestrun::PVEventLogger::eventFromState(2).value_or(""); }

// A selection of several rows ends in a single user_archived_all event carrying the count, and in
// no user_archived_item event, which is what one archived row logs.
TEST_F(MainWindowTest, ThreeSelectedRowsAreArchivedInOneBatch) {
  select({id(0), id(1), id(2)});
  controller().performGestureStateOnSelection(kArchive, nullptr);
  // Read before the main queue runs: the rows must already be sliding out when the gesture call
  // returns. The stored states are only looked at after runMainQueue().
  EXPECT_EQ(triagedRows(), (std::vector<std::string>{"2 " + id(0), "2 " + id(1), "2 " + id(2)}));
  runMainQueue();
  for (size_t row = 0; row < 3; ++row) EXPECT_TRUE(becomes(id(row), 3)) << row;
  const std::vector<jsonette::Json> batches = eventData("user_archived_all");
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0]["count"].int_value(), 3);
  EXPECT_EQ(batches[0]["previous_state"].string_value(), inboxState()) << "the state before the change";
  EXPECT_TRUE(eventData("user_archived_item").empty());
  // A batch leaves no animated item behind, whereas a gesture on one row sets it to that row's id.
  EXPECT_EQ(controller().animatedItemID(), std::nullopt);
}

// Each gesture is followed by runMainQueue() before the next one starts, because the way the user
// acted is held on the controller and falls back to "swipe" only once the queue has run. Without
// that the third gesture could still be logged as "hotkey".
TEST_F(MainWindowTest, OneRowLogsHowTheUserActed) {
  // A swipe, an arrow key, a swipe again.
  controller().performGestureType(archivingGestureType(), id(0), nullptr);
  EXPECT_EQ(controller().animatedItemID(), id(0));
  runMainQueue();
  select({id(1)});
  EXPECT_TRUE(controller().keyDown(archivingArrowKey()));
  // Must be checked before the queue runs: "hotkey" lasts from the key press until the queued work
  // is done, and the event takes its gesture value from it.
  EXPECT_EQ(controller().userActionContext(), "hotkey");
  runMainQueue();
  EXPECT_EQ(controller().userActionContext(), "swipe");
  controller().performGestureType(archivingGestureType(), id(2), nullptr);
  runMainQueue();
  for (size_t row = 0; row < 3; ++row) EXPECT_TRUE(becomes(id(row), 3)) << row;
  EXPECT_EQ(eventValues("user_archived_item", "gesture"),
            (std::vector<std::string>{"swipe", "hotkey", "swipe"}));
  // All three events name the inbox, so the expected list is the same name three times.
  EXPECT_EQ(eventValues("user_archived_item", "previous_state"), std::vector<std::string>(3, inboxState()))
      << "the state before the change";
}

// Declining must leave no trace: the row returns, the stored state stays, no deletion event is
// logged, and the way the user acted is reset. Both entry points are covered, the selection in
// spam and one row by its id in the trash.
TEST_F(MainWindowTest, ADeclinedEraseBringsTheRowsBackAndCallsNothing) {
  struct Case {
    const char* what;
    int32_t place;
    bool oneRow;  // a swipe of one row, else the selection
    const char* text;
  };
  const Case cases[] = {
      {"the selection in spam", 10, false,
       "Are you sure you want to remove this message from your spam? This can't be undone."},
      {"one row in the trash", 4, true,
       "Are you sure you want to remove this message from your trash? This can't be undone."},
  };
  // The spam of the sample mailbox is empty: the top row of the inbox goes there.
  Api::spamifyItemWithID(id(0), nullptr);
  // The stored state and the list's place are numbered separately: a spam item has state 9, but
  // the spam list is place 10 in the cases above.
  ASSERT_TRUE(becomes(id(0), 9));
  std::vector<std::pair<std::string, int32_t>> kept;  // each case's row and its state
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list().refreshInboxWithType(static_cast<kestrun::ItemContext>(c.place), std::nullopt);
    ASSERT_TRUE(drain_until([&] { return list().lastRowNumber() >= 1; }));
    // List rows count from 1, so row 1 is the top one, and the wait above for a last row of at
    // least 1 makes it exist before it is dereferenced.
    const std::string target = list().itemAtRow(1)->itemID();
    kept.emplace_back(target, stateOf(target));
    select({target});
    // The resting value is "swipe", so "hotkey" is set first; otherwise the reset expected at the
    // end of the case would hold even if nothing had been reset.
    controller().setUserActionContext("hotkey");
    // The answer has to be queued before the gesture, so that it is waiting when the question is
    // put.
    answers_.queue(kui::ScriptedAnswer::pressButtonTitled("Cancel"));
    if (c.oneRow) {
      controller().performGestureState(kErase, target, nullptr);
    } else {
      controller().performGestureStateOnSelection(kErase, nullptr);
    }
    runMainQueue();
    ASSERT_FALSE(answers_.presentations().empty());
    const kui::Presentation& alert = answers_.presentations().back();
    EXPECT_EQ(alert.messageText, "Erase this message?");
    EXPECT_EQ(alert.informativeText, c.text);
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_TRUE(triagedRows().empty()) << "the row is back";
    EXPECT_EQ(controller().userActionContext(), "swipe") << "the erase was answered";
  }
  // The round trip comes before the checks for absence, so that an erase sent by mistake would
  // have had time to show in the states and events.
  ASSERT_NO_FATAL_FAILURE(roundTrip());
  for (const auto& [target, state] : kept) EXPECT_EQ(stateOf(target), state) << target;
  EXPECT_TRUE(eventData("user_full_deleted_item").empty());
  EXPECT_TRUE(eventData("user_full_deleted_all").empty());
}

TEST_F(MainWindowTest, AnAcceptedEraseDeletesTheRowForGood) {
  // Taken before the delete, as the baseline that awaitServerAnswers() compares with; taken
  // afterwards it would already count the delete itself.
  const int unanswered = unansweredChanges();
  Api::deleteItemWithID(id(0), nullptr);
  ASSERT_TRUE(becomes(id(0), 4));
  // The server's answer to the delete is in: a late one cannot bring the row back after the erase.
  ASSERT_NO_FATAL_FAILURE(awaitServerAnswers(unanswered));
  list().refreshInboxWithType(kestrun::ItemContext::Trash, std::nullopt);
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
  controller().performGestureState(kErase, id(0), nullptr);
  runMainQueue();
  // An erased item has no state left to compare: the store stops returning it at all, unlike a
  // delete, which only moves it to state 4.
  EXPECT_TRUE(kestrun_test::wait_until([&] { return !Api::itemWithID(id(0)); }));
  EXPECT_EQ(eventValues("user_full_deleted_item", "gesture"), std::vector<std::string>{"swipe"});
}

// In search results the row shows its new state: the swipe refreshes the search's copy of the item.
TEST_F(MainWindowTest, ARowSwipedInSearchResultsShowsItsNewStateThere) {
  const kestrun::Item& target = items_[0];
  // A separate query for the same search text, held by the test, so that the item can be read from
  // search results and not from the store or the list.
  auto results = std::make_shared<kestrun::KSQueryHandler>();
  Api::performQuickQueryWithSearchString(target.threadSubject(), "", results);
  // Gives the item's state as the query holds it, or -1 while the results are absent or lack the
  // item, so a wait on it cannot pass on empty results.
  const auto stateInResults = [&]() -> int32_t {
    for (const kestrun::QueryObject& object :
         results->getObjects().value_or(std::vector<kestrun::QueryObject>{})) {
      const auto* item = std::get_if<kestrun::Item>(&object);
      if (item != nullptr && item->itemID() == target.itemID()) return kestrun::toInt(item->state());
    }
    return -1;
  };
  // The old state must be seen first. If the swipe came before the results were in, a 3 could come
  // from a late first load and would not prove a refresh.
  ASSERT_TRUE(drain_until([&] { return stateInResults() == 2; }));
  list().startSearchWithSearchString(target.threadSubject(), 0);
  ASSERT_TRUE(drain_until([&] { return list().rowIndexForItemWithID(target.itemID()) > 0; }));
  controller().performGestureState(kArchive, target.itemID(), nullptr);
  runMainQueue();
  EXPECT_TRUE(drain_until([&] { return stateInResults() == 3; }));
}

// The choice is applied to the item the picker was opened for, not to the current selection. The
// test calls the controller's delegate methods itself, as the picker would on a choice.
TEST_F(MainWindowTest, APickedDeferralGoesToTheSwipedRowEvenWithAnotherSelected) {
  struct Case {
    const char* what;
    std::function<void(kestrun::MainWindowController&)> pick;
    const char* type;
  };
  const Case cases[] = {
      {"tomorrow", [](kestrun::MainWindowController& c) { c.popoverDidFinishPickingWithSnoozeType(4); },
       "tomorrow"},
      {"a date", [](kestrun::MainWindowController& c) { c.popoverDidFinishPickingWithDate(4102444800); },
       "manual"},
  };
  // Each case uses a fresh pair: the first swipes item 0 with item 1 selected, the second swipes
  // item 2 with item 3 selected, so an item already deferred is never reused.
  size_t row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string swiped = id(row), selected = id(row + 1);
    select({selected});
    controller().performGestureState(kestrun::GestureState::Defer, swiped, nullptr);
    ASSERT_FALSE(kestrun::PickerPopover::openPopovers().empty());
    auto picker = kestrun::PickerPopover::openPopovers().back();
    ASSERT_TRUE(std::dynamic_pointer_cast<kestrun::DeferPickerPopover>(picker));
    ASSERT_EQ(picker->delegate(), &controller());
    controller().setUserActionContext("hotkey");  // as a Shift-arrow defer leaves it
    c.pick(controller());
    EXPECT_EQ(controller().userActionContext(), "swipe") << "the choice completed the action";
    EXPECT_TRUE(becomes(swiped, 1));
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    // Looked at after the round trip, so a deferral wrongly sent for the selected row would have
    // moved it out of state 2.
    EXPECT_EQ(stateOf(selected), 2);
    EXPECT_EQ(eventValues("user_deferred_item", "type").back(), c.type);
    // The event still says "hotkey" although the controller is back at "swipe": the value was
    // taken for the event before the reset.
    EXPECT_EQ(eventValues("user_deferred_item", "gesture").back(), "hotkey");
    // The next case takes the last open popover as its own, so none may be left over from this
    // one.
    kestrun::PickerPopover::dismissAllPopovers();
    row += 2;
  }
}

// No gesture has opened a picker and no row was selected, so the choices have no item to go to and
// must be dropped without an event or a state change.
TEST_F(MainWindowTest, APickerChoiceWithNothingToApplyToDoesNothing) {
  controller().popoverDidFinishPickingWithSnoozeType(4);
  controller().popoverDidFinishPickingWithListID("list_Home");
  runMainQueue();
  ASSERT_NO_FATAL_FAILURE(roundTrip());
  EXPECT_TRUE(eventData("user_deferred_item").empty());
  EXPECT_TRUE(eventData("user_listed_item").empty());
  for (size_t row = 0; row < items_.size(); ++row) EXPECT_EQ(stateOf(id(row)), 2);
}

TEST_F(MainWindowTest, AGestureWithoutActionAnimatesAndClearsNotificationsOnly) {
  // Notices of new mail may arrive meanwhile too: only the ones of these two items are looked at.
  kestrun::UserNotificationManager& notifications = *kestrun::UserNotificationManager::instance();
  for (size_t row : {0, 1}) {
    // The itemID in the notification's data ties it to an item; one is delivered for each of two
    // items, and only the first item is then selected.
    services_->deliverNotification(kui::UserNotification{"n" + std::to_string(row), "Subject", "From", "",
                                                         jsonette::Json::object{{"itemID", id(row)}}});
  }
  select({id(0)});
  controller().performGestureStateOnSelection(kestrun::GestureState::None, nullptr);
  runMainQueue();
  EXPECT_TRUE(triagedRows().empty()) << "state 0 springs the row back";
  EXPECT_TRUE(notifications.getNotificationsWithItemID(id(0)).empty());
  EXPECT_EQ(notifications.getNotificationsWithItemID(id(1)).size(), 1u) << "another item's notice stays";
  ASSERT_NO_FATAL_FAILURE(roundTrip());
  EXPECT_EQ(stateOf(id(0)), 2);
  EXPECT_TRUE(eventData("user_archived_item").empty());
  EXPECT_TRUE(eventData("user_deleted_item").empty());
  EXPECT_TRUE(eventData("user_activated_item").empty());
}

TEST_F(MainWindowTest, MarkingAReadConversationUnreadMarksItsLastEmailOnly) {
  // An already read conversation of two or more e-mails is preferred; with a single e-mail the
  // test could not tell the last from the rest.
  std::optional<kestrun::Item> read;
  for (const kestrun::Item& item : items_) {
    if (item.threadRead() && item.emails().size() >= 2) read = item;
  }
  if (!read) {
    // Read one that has several e-mails.
    for (const kestrun::Item& item : items_) {
      if (item.emails().size() >= 2) read = item;
    }
    ASSERT_TRUE(read) << "the sample mailbox has a conversation of several e-mails";
    Api::readItemWithID(read->itemID(), nullptr);
    ASSERT_TRUE(kestrun_test::wait_until([&] { return Api::itemWithID(read->itemID())->threadRead(); }));
    // Fetched again because the copy from items_ predates the reading.
    read = Api::itemWithID(read->itemID());
  }
  select({read->itemID()});
  // The conversation view follows the selection with a delay, so the clock is moved on before its
  // last e-mail is asked for.
  loop_->advance(std::chrono::milliseconds(80));
  ASSERT_EQ(conversation().displayedItemID(), read->itemID());
  const std::string last = conversation().lastEmail()->emailID();

  controller().toggleReadCurrentItem(nullptr);
  // Once the last e-mail is seen unread the change has landed, and the others can be checked for
  // having stayed read.
  ASSERT_TRUE(kestrun_test::wait_until([&] { return !Api::emailWithID(last)->read(); }));
  for (const kestrun::Email& email : read->emails()) {
    if (email.emailID() == last) continue;
    EXPECT_TRUE(Api::emailWithID(email.emailID())->read()) << email.emailID();
  }
  EXPECT_TRUE(kestrun::EmailHeightCache::emailMarkedAsUnread(last));
}

TEST_F(MainWindowTest, SpamAndStarToggleTheSelectedRow) {
  select({id(0)});
  controller().toggleStarCurrentItem(nullptr);
  // The store has the star: the next toggle reads the selected row's item from it.
  EXPECT_TRUE(drain_until([&] {
    // rowIndexForItemWithID() and itemAtRow() share the numbering from 1, so the index is passed
    // on unchanged.
    std::optional<kestrun::Item> row = list().itemAtRow(list().rowIndexForItemWithID(id(0)));
    return row && row->threadStarred();
  }));
  select({id(0)});
  controller().toggleStarCurrentItem(nullptr);
  EXPECT_TRUE(kestrun_test::wait_until([&] { return !Api::itemWithID(id(0))->threadStarred(); }));

  // Marked as spam from the inbox; unmarked from spam after the question, back to the inbox.
  const int32_t before = stateOf(id(0));
  controller().toggleSpamifyCurrentItem(nullptr);
  // In a triaged row "3 " stands for spam, not for the archive's stored state 3.
  EXPECT_EQ(triagedRows(), std::vector<std::string>{"3 " + id(0)});
  runMainQueue();
  ASSERT_TRUE(kestrun_test::wait_until([&] { return stateOf(id(0)) != before; }));
  list().refreshInboxWithType(kestrun::ItemContext::Spam, std::nullopt);
  ASSERT_TRUE(drain_until([&] { return list().rowIndexForItemWithID(id(0)) > 0; }));
  select({id(0)});
  // Queued ahead because the question is examined directly after the toggle, before the main queue
  // runs.
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
  controller().toggleSpamifyCurrentItem(nullptr);
  ASSERT_FALSE(answers_.presentations().empty());
  EXPECT_EQ(answers_.presentations().back().messageText, "Unmark as spam?");
  EXPECT_EQ(answers_.presentations().back().informativeText,
            "Do you want to unmark this message as spam and move it to your inbox?");
  runMainQueue();
  EXPECT_TRUE(becomes(id(0), 2));
}

}  // namespace
}  // namespace shell_test
