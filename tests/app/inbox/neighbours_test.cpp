// The sidebar, the pickers, the summary and the search field as the main window uses them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/inbox/auto_swipe_suggestion_popover.h"
#include "app/inbox/auto_swipe_suggestion_toolbar.h"
#include "app/inbox/item_search_field.h"
#include "app/inbox/multiselect_summary_view.h"
#include "app/inbox/sync_status_view.h"
#include "inbox_fixture.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using Ids = std::vector<std::string>;

// The rows for archive (3), trash (4) and spam (10) follow one another, so two steps forward from
// archive and one back report 4, 10 and 4 after the first 3. A report is the place number and then
// the row's id, which is empty here; that is why the recorded text ends in a space.
TEST_F(InboxTest, SidebarTellsTheDelegateThePlacePicked) {
  auto sidebar = kestrun::SidebarViewController::sidebarViewController();
  sidebar->setDelegate(&delegate_);

  // The first command is run by its name through perform and the others by direct calls; both ways
  // must end in the same kind of delegate report.
  EXPECT_TRUE(sidebar->perform("selectArchive", nullptr));
  sidebar->selectNextInbox(nullptr);
  sidebar->selectNextInbox(nullptr);
  sidebar->selectPrevInbox(nullptr);
  EXPECT_EQ(delegate_.calls, (Ids{"sidebarDidChangeContext 3 ", "sidebarDidChangeContext 4 ",
                                  "sidebarDidChangeContext 10 ", "sidebarDidChangeContext 4 "}))
      << "archive, trash, spam in row order";

  // Drafts (11) is the last row and place 1 the first, so the step past each of them picks nothing
  // and four commands give two reports.
  delegate_.calls.clear();
  sidebar->selectDrafts(nullptr);
  sidebar->selectNextInbox(nullptr);
  sidebar->selectKestrun(nullptr);
  sidebar->selectPrevInbox(nullptr);
  EXPECT_EQ(delegate_.calls, (Ids{"sidebarDidChangeContext 11 ", "sidebarDidChangeContext 1 "}))
      << "past the last or the first row there is nothing to select";
  EXPECT_EQ(sidebar->selectedPlace(), 1);
  // The sidebar's own log is separate from the delegate's reports: a step that selects nothing
  // still adds an entry. Comparing its last four entries shows that the two silent steps were
  // received.
  const std::vector<std::string>& calls = sidebar->calls();
  EXPECT_EQ(Ids(calls.end() - 4, calls.end()),
            (Ids{"selectDrafts", "selectNextInbox", "selectKestrun", "selectPrevInbox"}));
}

TEST_F(InboxTest, SidebarRowsOfAccountsAndListsCarryTheirIds) {
  auto sidebar = kestrun::SidebarViewController::sidebarViewController();
  sidebar->setDelegate(&delegate_);
  // A row pairs a place number with an id. The first row is selected after this call, without a
  // report. selectList lands on the first row of place 5, the one with the empty id, and the next
  // step reaches list_Work. Place 10 has no row here, so selectSpam reports nothing.
  sidebar->setRows({{1, ""}, {6, "acct-1"}, {6, "acct-2"}, {2, ""}, {5, ""}, {5, "list_Work"}, {3, ""}});
  EXPECT_EQ(sidebar->selectedPlace(), 1);
  sidebar->selectNextInbox(nullptr);
  sidebar->selectNextInbox(nullptr);
  sidebar->selectList(nullptr);
  sidebar->selectNextInbox(nullptr);
  EXPECT_EQ(sidebar->selectedParam(), "list_Work");
  sidebar->selectSpam(nullptr);
  EXPECT_EQ(delegate_.calls, (Ids{"sidebarDidChangeContext 6 acct-1", "sidebarDidChangeContext 6 acct-2",
                                  "sidebarDidChangeContext 5 ", "sidebarDidChangeContext 5 list_Work"}))
      << "a place without a row picks nothing";
  EXPECT_EQ(sidebar->calls().back(), "selectSpam");
}

TEST_F(InboxTest, SidebarHostsOneSyncStatusStrip) {
  auto sidebar = kestrun::SidebarViewController::sidebarViewController();
  auto first = std::make_shared<kestrun::SyncStatusView>();
  auto second = std::make_shared<kestrun::SyncStatusView>();
  sidebar->setSyncStatusView(first);
  EXPECT_EQ(first->superview(), sidebar->view().get());
  EXPECT_GT(first->frame().origin.y, 0) << "under the placeholder's title";
  // Setting a second strip must take the first out of the view tree, or two strips would share the
  // sidebar.
  sidebar->setSyncStatusView(second);
  EXPECT_EQ(first->superview(), nullptr) << "a second launch replaces the strip";
  EXPECT_EQ(second->superview(), sidebar->view().get());
}

TEST_F(InboxTest, SidebarSwitchesToThePlaceOfAnItemsState) {
  using State = libkestrun::ItemState;
  struct Case {
    State state;
    std::string call;  // "" for none
    int32_t place;
  };
  // Seven states lead to a place and two to none. The state with value 7 is passed as a number and
  // leads to drafts, place 11.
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
    // For a state with a place, the select command it leads to is the last entry of the log. For
    // the others the log ends with switchToItemInbox itself, followed by the item's ID and the
    // state's number.
    if (c.call.empty()) {
      EXPECT_TRUE(delegate_.calls.empty());
      EXPECT_EQ(sidebar->calls().back(), "switchToItemInbox i " + std::to_string(static_cast<int>(c.state)));
    } else {
      EXPECT_EQ(sidebar->calls().back(), c.call);
      EXPECT_EQ(delegate_.calls, Ids{"sidebarDidChangeContext " + std::to_string(c.place) + " "});
    }
  }
}

// The pickers still to be built show a placeholder of a fixed size in a real bubble.
TEST_F(InboxTest, StandInPickersShowAPlaceholderInTheirBubble) {
  auto window = std::make_shared<kui::Window>(kui::Size{800, 600});
  const std::shared_ptr<kestrun::PickerPopover> pickers[] = {
      std::make_shared<kestrun::AutoSwipeSuggestionPopover>()};
  std::shared_ptr<kestrun::PickerPopover> previous;
  for (const std::shared_ptr<kestrun::PickerPopover>& picker : pickers) {
    picker->presentAtPoint({10, 20}, window, kui::PopoverSide::kBelowExtendingRight, 12, true, true, false,
                           nullptr);
    ASSERT_TRUE(picker->isOpen() && picker->popoverWindow());
    // The view that has the fixed size must also be the one the bubble holds as its content, so a
    // bubble around another view fails here even when it is shown.
    EXPECT_EQ(picker->pickerView()->frame().size, kestrun::PlaceholderPickerPopover::kPickerSize);
    EXPECT_EQ(picker->popoverWindow()->contentView(), picker->pickerView());
    EXPECT_TRUE(picker->popoverWindow()->isShown());
    if (previous) {
      EXPECT_FALSE(previous->isOpen()) << "closed by the next one";
    }
    previous = picker;
  }
}

class SummaryDelegate : public kestrun::MultiselectSummaryViewDelegate {
 public:
  // The clicked gesture is read from the toolbar while the report is being made, so the list holds
  // what the delegate could see at that moment.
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

  // A click on the button for gesture 2 reports 2 once and leaves that button lit. It goes off
  // again when resetButtonState is called.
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
  // The field is put in a window and given the keyboard before text is typed into it. The two
  // characters of "ab" go in as one edit, so the delegate counts one change.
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
  // Sliding out brings both the frame's height and the intrinsic height to 0, so a layout that
  // goes by either one leaves the strip no room. The ID of the item filled in is still known
  // afterwards.
  strip->animateOut();
  EXPECT_EQ(strip->frame().size.height, 0);
  EXPECT_EQ(strip->intrinsicContentSize().height, 0);
  EXPECT_EQ(strip->filledItemID(), "s");
  EXPECT_EQ(answers.calls, (Ids{"accept", "ignore"}));
}

}  // namespace
}  // namespace kestrun_test
