// What the main window shows for the inbox's selection: the handler 80 ms after each change, the
// summary of several rows, search results stored or fetched, the conversation toolbar's long and
// right clicks, and where a picker without a button opens.
#include "app/analytics/event_logger.h"
#include "app/bridge/query_handler.h"
#include "app/conversation/thread_toolbar_view.h"
#include "app/inbox/multiselect/multiselect_summary_view.h"
#include "app/inbox/pickers/auto_swipe_picker_popover.h"
#include "app/inbox/pickers/defer_picker_popover.h"
#include "shell_fixture.h"

namespace shell_test {
namespace {

using kestrun::Api;
using std::chrono::milliseconds;

constexpr kestrun::ItemContext kSearchResults = kestrun::ItemContext::Search;

// The switch works both ways: two rows bring up the summary and leave the conversation and its
// toolbar without an item, and going back to one row hides the summary and gives both of them that
// row's item again. Each check waits 80 ms because the panes change in the delayed handler, not in
// the selection call.
TEST_F(MainWindowTest, SeveralRowsShowTheSummaryInsteadOfTheConversation) {
  auto& summary = *controller().multiSelectView();
  select({id(0), id(1)});
  loop_->advance(milliseconds(80));
  EXPECT_FALSE(summary.isHidden());
  EXPECT_EQ(summary.titleLabel()->stringValue(), "2 Conversations Selected");
  EXPECT_EQ(summary.toolbar()->contextType(), kestrun::ItemContext::Inbox);
  EXPECT_EQ(conversation().displayedItemID(), std::nullopt);
  EXPECT_EQ(controller().stackView()->itemID(), std::nullopt);

  select({id(1)});
  loop_->advance(milliseconds(80));
  EXPECT_TRUE(summary.isHidden());
  EXPECT_EQ(conversation().displayedItemID(), id(1));
  EXPECT_EQ(controller().stackView()->itemID(), id(1));
}

// Changes made at 0, 10 and 20 ms are handled at 80, 90 and 100 ms. A later change neither cancels
// nor postpones the handler of an earlier one.
TEST_F(MainWindowTest, EachChangeRunsItsOwnHandlerEightyMillisecondsLater) {
  auto& summary = *controller().multiSelectView();
  select({id(3)});
  loop_->advance(milliseconds(80));
  ASSERT_EQ(conversation().displayedItemID(), id(3));
  // Counted once the first conversation is on display, so that the final comparison covers just
  // the three quick changes that follow.
  const size_t shown = shownItems().size();
  select({id(0)});
  loop_->advance(milliseconds(10));
  select({id(0), id(1)});
  loop_->advance(milliseconds(10));
  select({id(0), id(1), id(2)});
  // 10 + 10 + 59 = 79 ms since the one-row change, one short of its handler, so the old
  // conversation must still be there.
  loop_->advance(milliseconds(59));
  EXPECT_EQ(conversation().displayedItemID(), id(3)) << "none at 79 ms";
  EXPECT_EQ(summary.titleLabel()->stringValue(), "");

  // Each handler counts the rows of its own change; the one-row handler finds three rows by then,
  // so no single item to show.
  loop_->advance(milliseconds(1));
  EXPECT_EQ(conversation().displayedItemID(), std::nullopt);
  EXPECT_TRUE(summary.isHidden());
  // At 90 ms the two-row change is handled. Its title says 2 although three rows are selected by
  // now, which shows that the count was taken when the change was made.
  loop_->advance(milliseconds(10));
  EXPECT_EQ(summary.titleLabel()->stringValue(), "2 Conversations Selected");
  EXPECT_FALSE(summary.isHidden());
  loop_->advance(milliseconds(10));
  EXPECT_EQ(summary.titleLabel()->stringValue(), "3 Conversations Selected");
  EXPECT_EQ(conversation().displayedItemID(), std::nullopt);
  EXPECT_EQ(shownItems().size(), shown) << "no single item to show";
}

TEST_F(MainWindowTest, SearchResultsShowAStoredItemOnce) {
  list().startSearchWithSearchString(items_[0].threadSubject(), 0);
  // The lookup gives a negative index for an absent row. Asking for more than 0 also rules out the
  // first row.
  ASSERT_TRUE(drain_until([&] { return list().rowIndexForItemWithID(id(0)) > 0; }));
  ASSERT_EQ(list().itemContextType(), kSearchResults);
  select({id(0)});
  loop_->advance(milliseconds(80));
  ASSERT_EQ(conversation().displayedItemID(), id(0));
  // Taken after the first showing. Selecting the same row again runs another handler, which must
  // find its item already on display and add nothing to the count.
  const size_t shown = shownItems().size();
  select({id(0)});
  loop_->advance(milliseconds(80));
  EXPECT_EQ(shownItems().size(), shown) << "the item on display, selected again";
}

// A result of the servers' search whose conversation the store does not hold: deleted for good
// here before the search, it is still the server's.
TEST_F(MainWindowTest, SearchResultsFetchAConversationTheStoreDoesNotHold) {
  const std::string gone = id(3);
  // Read before the two deletions, so that the wait for the server's answers is measured against
  // the level from before them.
  const int before = unansweredChanges();
  // Removal takes two steps: the first moves the conversation to state 4, the second removes it
  // for good. The wait on the store afterwards matters, since an item still held there would be
  // shown directly instead of being fetched.
  Api::deleteItemWithID(gone, nullptr);
  ASSERT_TRUE(becomes(gone, 4));
  Api::fullDeleteItemWithID(gone, nullptr);
  ASSERT_NO_FATAL_FAILURE(awaitServerAnswers(before));
  ASSERT_TRUE(kestrun_test::wait_until([&] { return !Api::itemWithID(gone); }));

  const std::string subject = items_[3].threadSubject();
  list().startSearchWithSearchString(subject, 0);
  // A query ID shows that the search has been issued. The loop is drained after that, so that the
  // missing row is a result and not just a search that has yet to run.
  ASSERT_TRUE(drain_until([&] { return list().handler()->queryID().has_value(); }));
  loop_->drain();
  EXPECT_LT(list().rowIndexForItemWithID(gone), 0) << "not found here";
  // The same text is searched for again with 1 in place of 0 as the second argument, and this time
  // the server's results include the deleted conversation.
  list().startSearchWithSearchString(subject, 1);
  ASSERT_TRUE(drain_until([&] { return list().rowIndexForItemWithID(gone) > 0; })) << "found by the server";
  ASSERT_EQ(list().itemContextType(), kSearchResults);

  // Checked again after the search: had the results put the conversation back into the store, the
  // rest of the test would no longer exercise the fetch.
  ASSERT_FALSE(Api::itemWithID(gone));
  loop_->advance(milliseconds(80));  // the handlers of the search's own selection changes
  const size_t shown = shownItems().size();
  // Both baselines are read after the earlier handlers have run, so a further fetch comes from
  // selecting the result below.
  const size_t fetches = server_->received("SEARCH_FETCH").size();
  select({gone});
  loop_->advance(milliseconds(80));
  EXPECT_EQ(shownItems().size(), shown) << "nothing shown yet";
  EXPECT_NE(conversation().displayedItemID(), gone);
  EXPECT_TRUE(kestrun_test::wait_until([&] { return server_->received("SEARCH_FETCH").size() > fetches; }));
}

TEST_F(MainWindowTest, ARightClickOnTheToolbarOffersARuleForItsDestination) {
  select({id(0)});
  loop_->advance(milliseconds(80));
  kestrun::ThreadToolbarView& toolbar = *controller().stackView();

  toolbar.handleRightClick(toolbar.buttonForGesture(kestrun::GestureState::Archive));
  ASSERT_EQ(kestrun::PickerPopover::openPopovers().size(), 1u);
  auto picker =
      std::dynamic_pointer_cast<kestrun::AutoSwipePickerPopover>(kestrun::PickerPopover::openPopovers()[0]);
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->destinationState(), kestrun::ItemState::Archive);
  EXPECT_EQ(picker->itemID(), id(0));
  EXPECT_EQ(picker->delegate(), &controller());
  ASSERT_TRUE(picker->popoverWindow());
  const kui::Popover& shown = *picker->popoverWindow();
  kui::View& button = *toolbar.buttonForGesture(kestrun::GestureState::Archive);
  // The popover's anchor is compared in window coordinates, so the middle of the button is
  // converted out of the button's own bounds first.
  const kui::Point centre{button.bounds().midX(), button.bounds().midY()};
  EXPECT_EQ(shown.anchor().origin, button.convertPointToView(centre, nullptr));
  EXPECT_EQ(shown.parentWindow(), controller().mainWindow().get());
  EXPECT_EQ(shown.requestedSide(), kui::PopoverSide::kMostRoom);
  EXPECT_EQ(shown.distance(), 15);
  EXPECT_TRUE(shown.showsArrow());
  const std::vector<jsonette::Json> logged = eventData("user_manually_triggered_auto_swipe_popup");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["state"].string_value(), kestrun::PVEventLogger::eventFromState(3).value_or(""));
  EXPECT_EQ(logged[0]["gesture"].string_value(), "tap_and_hold");

  // The first picker has to be gone before the second click, or the check for no open popovers
  // would fail on it. The event count staying at 1 shows that the click on the inbox button was
  // not logged either.
  kestrun::PickerPopover::dismissAllPopovers();
  runMainQueue();
  toolbar.handleRightClick(toolbar.buttonForGesture(kestrun::GestureState::Inbox));
  EXPECT_TRUE(kestrun::PickerPopover::openPopovers().empty()) << "back to the inbox";
  EXPECT_EQ(eventData("user_manually_triggered_auto_swipe_popup").size(), 1u);
}

// A picker asked for from the menu opens on the button of its gesture: the conversation toolbar's
// for one row, the summary's for several; with none selected nothing opens.
TEST_F(MainWindowTest, AMenuPickerOpensOnItsToolbarButton) {
  struct Case {
    const char* what;
    std::vector<size_t> rows;
    bool defer;  // else the list picker
  };
  const Case cases[] = {
      {"one row, defer", {0}, true}, {"two rows, list", {0, 1}, false}, {"no row", {}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> ids;
    for (size_t row : c.rows) ids.push_back(id(row));
    if (!ids.empty()) select(ids);
    loop_->advance(milliseconds(80));
    // One number serves three purposes below: it picks the toolbar button, it is the state
    // expected in the triaged rows, and it tells the two pickers apart (1 for defer, 5 for the
    // list).
    const int32_t gesture = c.defer ? 1 : 5;
    if (c.defer) {
      controller().deferCurrentItem(nullptr);
    } else {
      controller().addCurrentItemToList(nullptr);
    }
    // With nothing selected there is no button, popover or animation to check or undo, so the pass
    // ends here. It relies on the previous pass having cleared the selection, since select is not
    // called for an empty list.
    if (ids.empty()) {
      EXPECT_TRUE(kestrun::PickerPopover::openPopovers().empty());
      continue;
    }
    // One selected row is served by the conversation's toolbar, several by the summary's. The cast
    // gives both the common base type, so that the checks below need no second version.
    kestrun::KTActionBarView& toolbar =
        ids.size() == 1 ? static_cast<kestrun::KTActionBarView&>(*controller().stackView())
                        : *controller().multiSelectView()->toolbar();
    kestrun::ActionBarButton& button =
        *toolbar.buttonForGestureState(static_cast<kestrun::GestureState>(gesture));
    EXPECT_EQ(button.state(), kui::kOnState);
    ASSERT_EQ(kestrun::PickerPopover::openPopovers().size(), 1u);
    auto picker = kestrun::PickerPopover::openPopovers()[0];
    EXPECT_EQ(c.defer, std::dynamic_pointer_cast<kestrun::DeferPickerPopover>(picker) != nullptr);
    const kui::Point centre{button.bounds().midX(), button.bounds().midY()};
    ASSERT_TRUE(picker->popoverWindow());
    EXPECT_EQ(picker->popoverWindow()->anchor().origin, button.convertPointToView(centre, nullptr));
    EXPECT_EQ(picker->popoverWindow()->requestedSide(), kui::PopoverSide::kMostRoom);
    // Opening the picker already slides the selected rows to the gesture's state: two rows sent to
    // the list picker give "5 <first id>" and "5 <second id>", in selection order.
    std::vector<std::string> triaged;
    for (const std::string& id : ids) triaged.push_back(std::to_string(gesture) + " " + id);
    EXPECT_EQ(triagedRows(), triaged);
    kestrun::PickerPopover::dismissAllPopovers();
    runMainQueue();
    // The rows slide back and the selection is emptied, so that the next case starts from a
    // resting list with no rows selected.
    list().reverseAnimation();
    list().unselectAll();
    list().selectionDidChange();
  }
}

// A picker without a button opens at the mouse, kept inside the screen's visible frame and the window.
TEST_F(MainWindowTest, APickerAtTheMouseStaysOnTheScreenAndInTheWindow) {
  // The point is fitted to the screen first and to the window second. Half the picker is 151, so
  // (1435, 880) becomes (1289, 749) on the screen and (1209, 748.5) in the window. With the window
  // at (300, 100), (5, 400) becomes (151, 400), then (-149, 300) in the window, and the negative x
  // is raised to 0.
  struct Case {
    const char* what;
    kui::Point mouse;
    std::optional<kui::Point> windowOrigin;  // moved there first
    kui::Point expected;                     // in window coordinates
  };
  // The defer picker is 302 by 302; the window 1280 by 924, centred at (80, 0.5) on the 1440 by 900
  // screen.
  const Case cases[] = {
      {"near the right edge", {1435, 880}, std::nullopt, {1440 - 151 - 80, 900 - 151 - 0.5}},
      {"left of a window moved right", {5, 400}, kui::Point{300, 100}, {0, 300}},
  };
  select({id(0)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto window = controller().mainWindow();
    if (c.windowOrigin) window->setFrameOrigin(*c.windowOrigin);
    services_->setMouseLocation(c.mouse);
    controller().performGestureStateOnSelection(kestrun::GestureState::Defer, nullptr);
    ASSERT_FALSE(kestrun::PickerPopover::openPopovers().empty());
    auto picker = kestrun::PickerPopover::openPopovers().back();
    // The expected points are worked out from this size, so a change to the picker's dimensions
    // shows up here first.
    EXPECT_EQ(picker->pickerView()->frame().size, (kui::Size{302, 302}));
    // Centred: below the point, moved up by half the picker's height.
    ASSERT_TRUE(picker->popoverWindow());
    const kui::Popover& shown = *picker->popoverWindow();
    EXPECT_EQ(shown.anchor().origin, c.expected);
    EXPECT_EQ(shown.requestedSide(), kui::PopoverSide::kBelow);
    // 15 - 151 = -136: the negative distance pulls the picker up over its anchor, which leaves it
    // centred on the point instead of hanging below it.
    EXPECT_EQ(shown.distance(), 15 - 302 / 2);
    EXPECT_FALSE(shown.showsArrow());
    kestrun::PickerPopover::dismissAllPopovers();
  }
}

// The point is the picker's centre, so it must stay half a picker, 100 by 150, away from each
// edge. In a frame reaching from (100, 25) to (1100, 725) that leaves x from 200 to 1000 and y
// from 175 to 575, the limits the two outer cases land on.
TEST(PopoverPointTest, TheMouseIsClampedSoThatThePickerFitsTheVisibleFrame) {
  const kui::Rect visible(100, 25, 1000, 700);
  const kui::Size picker{200, 300};
  struct Case {
    kui::Point mouse;
    kui::Point expected;
  };
  const Case cases[] = {
      {{600, 300}, {600, 300}},    // inside: unchanged
      {{1099, 724}, {1000, 575}},  // bottom right corner
      {{0, 0}, {200, 175}},        // beyond the top left
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kestrun::MainWindowController::clampedPopoverPoint(picker, c.mouse, visible), c.expected)
        << c.mouse.x << "," << c.mouse.y;
  }
}

}  // namespace
}  // namespace shell_test
