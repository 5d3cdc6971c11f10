#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/inbox/zero_inbox_view.h"
#include "inbox_fixture.h"
#include "ui/kit/event.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using Ids = std::vector<std::string>;

TEST_F(InboxTest, SelectionReadsBackInRowOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, bool>> picks;  // item id, extend
    Ids selected;
  };
  const Case cases[] = {
      {"one row", {{"c", false}}, {"c"}},
      {"extended upwards", {{"c", false}, {"a", true}}, {"a", "c"}},
      {"a plain pick replaces", {{"c", false}, {"a", true}, {"d", false}}, {"d"}},
      {"an id without a row changes nothing", {{"b", false}, {"zz", false}}, {"b"}},
      {"the same row twice counts once", {{"b", false}, {"b", true}}, {"b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inbox_->refreshInboxWithType(1, "");
    inbox_->setRows({item("a"), item("b"), item("c"), item("d")});
    for (const auto& [id, extend] : c.picks) inbox_->selectRowWithItemID(id, extend);
    EXPECT_EQ(inbox_->selectedItemIDList(), c.selected);
    EXPECT_EQ(inbox_->numberOfRowsSelected(), c.selected.size());
    const std::optional<kestrun::Item> selected = inbox_->selectedItem();
    ASSERT_EQ(selected.has_value(), c.selected.size() == 1);
    if (selected) EXPECT_EQ(selected->itemID(), c.selected[0]);
  }
  EXPECT_TRUE(delegate_.calls.empty()) << "picking rows reports nothing by itself";
}

TEST_F(InboxTest, NewRowsKeepTheSelectedRowsThatRemain) {
  inbox_->setRows({"a", "b", "c"});
  inbox_->selectRowWithItemID("a", false);
  inbox_->selectRowWithItemID("c", true);
  inbox_->setRows({"c", "x", "b"});
  EXPECT_EQ(inbox_->selectedItemIDList(), Ids{"c"});
  // A row given only by its id has no item to hand out.
  EXPECT_FALSE(inbox_->selectedItem());
}

TEST_F(InboxTest, ChangingPlaceClearsTheSelectionAndLeavesSearchOnce) {
  auto zero = std::make_shared<kestrun::ZeroInboxView>();
  inbox_->setZeroInboxView(zero);
  EXPECT_FALSE(zero->isHidden()) << "an empty place shows the empty-inbox view";
  inbox_->setRows({"a", "b"});
  EXPECT_TRUE(zero->isHidden());

  inbox_->selectRowWithItemID("a", false);
  inbox_->refreshInboxWithType(9, "");
  EXPECT_EQ(inbox_->numberOfRowsSelected(), 0u);
  inbox_->refreshInboxWithType(9, "");
  EXPECT_TRUE(delegate_.calls.empty());
  inbox_->refreshInboxWithType(5, "list-7");
  EXPECT_EQ(delegate_.calls, Ids{"didExitSearchMode"});
  EXPECT_EQ(inbox_->itemContextType(), 5);
  EXPECT_EQ(inbox_->placeParam(), "list-7");
  EXPECT_EQ(inbox_->calls().back(), "refreshInboxWithType 5 list-7");
}

TEST_F(InboxTest, AReturnedQuerySelectsTheLaunchItemOrTheFirstRow) {
  struct Case {
    const char* name;
    int32_t place;
    std::optional<std::string> launchItemID;
    Ids rows;
    Ids selected;
    bool consumed;
    bool reported;
  };
  const Case cases[] = {
      {"launch item", 1, "b", {"a", "b", "c"}, {"b"}, true, true},
      {"no launch item", 3, std::nullopt, {"a", "b"}, {"a"}, false, true},
      {"launch item gone from the place", 1, "zz", {"a", "b"}, {"a"}, true, true},
      {"empty place", 1, std::nullopt, {}, {}, false, true},
      {"search results", 9, "b", {"a", "b"}, {}, false, false},
      {"drafts", 11, "b", {"a", "b"}, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inbox_->refreshInboxWithType(c.place, "");
    delegate_.calls.clear();
    std::optional<std::string> launch = c.launchItemID;
    inbox_->setLaunchNotification({[&launch] { return launch; }, [&launch] { launch.reset(); }});
    inbox_->queryReturned(std::vector<kestrun::InboxViewController::Row>(c.rows.begin(), c.rows.end()));
    EXPECT_EQ(inbox_->selectedItemIDList(), c.selected);
    EXPECT_EQ(c.launchItemID && !launch, c.consumed);
    EXPECT_EQ(delegate_.calls, c.reported ? Ids{"didChangeSelection"} : Ids{});
  }
}

// A view that takes the keyboard and moves the list's selection on any key, so that the move
// happens while the window dispatches the key (the list reads Shift from the current event).
class NextKeyView : public kui::View {
 public:
  explicit NextKeyView(kestrun::InboxViewController* inbox) : inbox_(inbox) {}
  bool acceptsFirstResponder() const override { return true; }
  bool keyDown(const kui::Event& event) override {
    if (event.modifierFlags & kui::kCommandKeyMask) {
      inbox_->displayPrevItem(nullptr);
    } else {
      inbox_->displayNextItem(nullptr);
    }
    return true;
  }

 private:
  kestrun::InboxViewController* inbox_;
};

TEST_F(InboxTest, NextAndPreviousMoveOrExtendTheSelection) {
  auto window = std::make_shared<kui::Window>(kui::Size{400, 400});
  auto keys = std::make_shared<NextKeyView>(inbox_.get());
  window->contentView()->addSubview(keys);
  ASSERT_TRUE(window->makeFirstResponder(keys.get()));
  const auto down = [&](uint64_t flags = 0) {
    window->sendEvent(kui::Event::arrowKey(kui::EventType::kKeyDown, kui::kDownArrowCharacter, flags));
  };
  const auto up = [&] {
    window->sendEvent(
        kui::Event::arrowKey(kui::EventType::kKeyDown, kui::kUpArrowCharacter, kui::kCommandKeyMask));
  };

  inbox_->setRows({"a", "b", "c"});
  down();
  EXPECT_EQ(inbox_->selectedItemIDList(), Ids{"a"}) << "from no selection the first row";
  down(kui::kShiftKeyMask);
  EXPECT_EQ(inbox_->selectedItemIDList(), (Ids{"a", "b"}));
  down();
  EXPECT_EQ(inbox_->selectedItemIDList(), Ids{"c"}) << "down from the last selected row";
  down();
  EXPECT_EQ(inbox_->selectedItemIDList(), Ids{"c"}) << "stays at the end";
  up();
  EXPECT_EQ(inbox_->selectedItemIDList(), Ids{"b"});
  EXPECT_EQ(delegate_.calls, Ids(4, "didChangeSelection")) << "a move at the end reports nothing";

  inbox_->setLiveUpdatesEnabled(false);
  down();
  EXPECT_EQ(inbox_->selectedItemIDList(), Ids{"b"});
  EXPECT_TRUE(inbox_->perform("selectAll", nullptr));
  EXPECT_EQ(inbox_->selectedItemIDList(), (Ids{"a", "b", "c"}));
}

TEST_F(InboxTest, NavigatedByIsReadOnce) {
  EXPECT_EQ(inbox_->getAndResetNavigatedBy(), 0);
  inbox_->setNavigatedBy(kestrun::InboxViewController::kNavigatedByKeyboard);
  EXPECT_EQ(inbox_->getAndResetNavigatedBy(), 1);
  EXPECT_EQ(inbox_->getAndResetNavigatedBy(), 0);
}

TEST_F(InboxTest, AnAnimationRunsItsDataCallOnceOnTheMainQueue) {
  inbox_->setRows({"a", "b", "c"});
  int runs = 0;
  const auto dataCall = [&runs] { ++runs; };

  inbox_->animateSelectionToGestureState(2, dataCall);
  loop_->drain();
  EXPECT_EQ(runs, 0) << "no selected row, no animation reaches the block";

  inbox_->selectAll(nullptr);
  inbox_->animateSelectionToGestureState(2, dataCall);
  EXPECT_EQ(runs, 0) << "not before the main queue runs";
  loop_->drain();
  EXPECT_EQ(runs, 1) << "three rows, one data call";

  inbox_->animateItemWithID("z", 3, dataCall);
  loop_->drain();
  EXPECT_EQ(runs, 2) << "a row that is not shown animates too";
  inbox_->animateItemWithID("b", 1, nullptr);
  loop_->drain();
  EXPECT_EQ(inbox_->animationTarget(), "b");

  inbox_->reverseAnimation();
  inbox_->reverseAnimation();
  EXPECT_FALSE(inbox_->animationTarget());
  const std::vector<std::string>& calls = inbox_->calls();
  EXPECT_EQ(Ids(calls.end() - 5, calls.end()),
            (Ids{"animateSelectionToGestureState 2 a,b,c", "animateItemWithID z 3", "animateItemWithID b 1",
                 "reverseAnimation b", "reverseAnimation a,b,c"}));
}

}  // namespace
}  // namespace kestrun_test
