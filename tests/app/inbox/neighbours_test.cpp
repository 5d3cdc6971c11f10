// The sidebar, the pickers, the summary and the search field as the main window uses them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/inbox/auto_swipe_suggestion_popover.h"
#include "app/inbox/auto_swipe_suggestion_toolbar.h"
#include "app/inbox/defer_picker_popover.h"
#include "app/inbox/item_search_field.h"
#include "app/inbox/list_picker_popover.h"
#include "app/inbox/multiselect_summary_view.h"
#include "app/inbox/sync_status_view.h"
#include "inbox_fixture.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using Ids = std::vector<std::string>;

TEST_F(InboxTest, SidebarTellsTheDelegateThePlacePicked) {
  auto sidebar = kestrun::SidebarViewController::sidebarViewController();
  sidebar->setDelegate(&delegate_);
  auto status = std::make_shared<kestrun::SyncStatusView>();
  sidebar->setSyncStatusView(status);
  EXPECT_EQ(status->superview(), sidebar->view().get());

  EXPECT_TRUE(sidebar->perform("selectArchive", nullptr));
  sidebar->selectNextInbox(nullptr);
  sidebar->selectDrafts(nullptr);
  sidebar->selectNextInbox(nullptr);
  sidebar->selectKestrun(nullptr);
  sidebar->selectPrevInbox(nullptr);
  EXPECT_EQ(delegate_.calls,
            (Ids{"sidebarDidChangeContext 3 ", "sidebarDidChangeContext 10 ", "sidebarDidChangeContext 11 ",
                 "sidebarDidChangeContext 11 ", "sidebarDidChangeContext 1 ", "sidebarDidChangeContext 1 "}))
      << "next and previous stop at the ends";
  EXPECT_EQ(sidebar->calls().back(), "selectPrevInbox");
}

TEST_F(InboxTest, SidebarSwitchesToThePlaceOfAnItemsState) {
  using State = libkestrun::ItemState;
  struct Case {
    State state;
    std::string call;  // "" for none
    int32_t place;
  };
  const Case cases[] = {
      {State::Later, "selectLater", 2},
      {State::Inbox, "selectKestrun", 1},
      {State::Archive, "selectArchive", 3},
      {State::Trash, "selectTrash", 4},
      {State::List, "selectList", 5},
      {static_cast<State>(7), "selectDrafts", 11},
      {State::Spam, "selectSpam", 10},
      {State::Deleted, "", 0},
      {State::None, "", 0},
  };
  auto sidebar = kestrun::SidebarViewController::sidebarViewController();
  sidebar->setDelegate(&delegate_);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    delegate_.calls.clear();
    sidebar->switchToItemInbox(item("i", c.state));
    if (c.call.empty()) {
      EXPECT_TRUE(delegate_.calls.empty());
      EXPECT_EQ(sidebar->calls().back(), "switchToItemInbox i " + std::to_string(static_cast<int>(c.state)));
    } else {
      EXPECT_EQ(sidebar->calls().back(), c.call);
      EXPECT_EQ(delegate_.calls, Ids{"sidebarDidChangeContext " + std::to_string(c.place) + " "});
    }
  }
}

TEST_F(InboxTest, PickerRecordsItsPresentationAndClosesOnce) {
  auto window = std::make_shared<kui::Window>(kui::Size{800, 600});
  auto defer = std::make_shared<kestrun::DeferPickerPopover>();
  auto list = std::make_shared<kestrun::ListPickerPopover>();
  auto suggestion = std::make_shared<kestrun::AutoSwipeSuggestionPopover>();
  int closed = 0;
  defer->presentAtPoint({10, 20}, window, kui::PopoverSide::kBelowExtendingRight, 12, true, true, false,
                        [&closed] { ++closed; });
  list->presentAtPoint({30, 40}, window, kui::PopoverSide::kBelow, 15, true, false, true, nullptr);
  suggestion->presentAtPoint({50, 60}, window, kui::PopoverSide::kMostRoom, 15, true, true, false, nullptr);

  const kestrun::PickerPopover::Presentation& shown = *defer->presentation();
  EXPECT_EQ(shown.point, (kui::Point{10, 20}));
  EXPECT_EQ(shown.window.lock(), window);
  EXPECT_EQ(shown.side, kui::PopoverSide::kBelowExtendingRight);
  EXPECT_EQ(shown.distance, 12);
  EXPECT_TRUE(shown.showHotkey);
  EXPECT_TRUE(shown.showArrow);
  EXPECT_FALSE(shown.centered);
  EXPECT_EQ(defer->pickerView()->frame().size, kestrun::PickerPopover::kPickerSize);

  kestrun::PickerPopover::dismissAllPopoversOfClass<kestrun::AutoSwipeSuggestionPopover>();
  EXPECT_FALSE(suggestion->isOpen());
  EXPECT_EQ(kestrun::PickerPopover::openPopovers().size(), 2u);
  kestrun::PickerPopover::dismissAllPopovers();
  defer->dismiss();
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(kestrun::PickerPopover::openPopovers().empty());
}

class SummaryDelegate : public kestrun::MultiselectSummaryViewDelegate {
 public:
  void multiselectSummaryDidSelect(kestrun::KTActionBarView* toolbar) override {
    gestures.push_back(toolbar->gestureClicked());
  }
  std::vector<int> gestures;
};

TEST_F(InboxTest, SummaryShowsTheCountAndReportsItsToolbar) {
  auto summary = std::make_shared<kestrun::MultiselectSummaryView>();
  SummaryDelegate delegate;
  summary->setDelegate(&delegate);
  summary->setSelectionCount(2, 3);
  EXPECT_EQ(summary->title(), "2 Conversations Selected");
  EXPECT_EQ(summary->contextType(), 3);

  summary->toolbar()->buttonForGestureState(2)->performClick();
  EXPECT_EQ(delegate.gestures, std::vector<int>{2});
  EXPECT_EQ(summary->toolbar()->buttonForGestureState(2)->state(), kui::kOnState);
  summary->resetButtonState();
  EXPECT_EQ(summary->toolbar()->buttonForGestureState(2)->state(), kui::kOffState);
}

class SearchDelegate : public kestrun::ItemSearchFieldDelegate {
 public:
  void searchStringDidChange() override { ++changes; }
  int changes = 0;
};

TEST_F(InboxTest, SearchFieldReportsTypingAndCancels) {
  auto window = std::make_shared<kui::Window>(kui::Size{400, 100});
  auto field = std::make_shared<kestrun::ItemSearchField>();
  SearchDelegate delegate;
  field->setSearchFieldDelegate(&delegate);
  window->contentView()->addSubview(field);
  ASSERT_TRUE(window->makeFirstResponder(field.get()));
  field->insertText("ab");
  EXPECT_EQ(delegate.changes, 1);
  field->setShowsSpinner(true);
  field->hideSpinner();
  EXPECT_FALSE(field->showsSpinner());
  field->cancelSearch();
  EXPECT_EQ(field->stringValue(), "");
}

TEST_F(InboxTest, SuggestionStripShowsAndHidesAndPassesTheAnswer) {
  struct Answers : kestrun::AutoSwipeSuggestionViewDelegate {
    void autoSwipeSuggestionDidAccept() override { calls.push_back("accept"); }
    void autoSwipeSuggestionDidIgnore() override { calls.push_back("ignore"); }
    std::vector<std::string> calls;
  } answers;
  auto strip = std::make_shared<kestrun::AutoSwipeSuggestionToolbar>();
  strip->setDelegate(&answers);
  strip->fillWithItem(item("s"));
  strip->animateIn();
  EXPECT_TRUE(strip->isShown());
  EXPECT_EQ(strip->frame().size.height, kestrun::AutoSwipeSuggestionToolbar::kHeight);
  EXPECT_EQ(strip->intrinsicContentSize().height, kestrun::AutoSwipeSuggestionToolbar::kHeight);
  strip->acceptSuggestion();
  strip->ignoreSuggestion();
  strip->animateOut();
  EXPECT_EQ(strip->frame().size.height, 0);
  EXPECT_EQ(strip->intrinsicContentSize().height, 0);
  EXPECT_EQ(strip->filledItemID(), "s");
  EXPECT_EQ(answers.calls, (Ids{"accept", "ignore"}));
}

}  // namespace
}  // namespace kestrun_test
