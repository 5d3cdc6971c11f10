// The multiple-selection summary as the main window shows it over the real core, bridge and the
// sample mailbox: the title and the stack for the count, the toolbar lit for the place or hidden,
// a cancelled picker lighting the place's button again, and the layout in the pane.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/bridge/triage_values.h"
#include "app/inbox/multiselect/multiselect_summary_view.h"
#include "tests/app/shell/shell_fixture.h"

namespace shell_test {
namespace {

using kestrun::GestureState;
using kestrun::ItemContext;
using kestrun::MultiselectSummaryView;
using kestrun::MultiSelectToolbarView;

class SummaryTest : public MainWindowTest {
 protected:
  MultiselectSummaryView& summary() const { return *controller().multiSelectView(); }
  MultiSelectToolbarView& toolbar() const { return *summary().toolbar(); }

  // Selects the first `rows` rows of the list shown and lets the main window's handler run.
  void selectRows(size_t rows) {
    list().unselectAll();
    for (size_t r = 0; r < rows; ++r) list().selectObjectAtIndex(r, r > 0);
    list().selectionDidChange();
    loop_->advance(kui::seconds(kestrun::MainWindowController::kSelectionHandlerDelay));
  }

  // The origins of the sheets shown, bottom one first.
  std::vector<kui::Point> sheets() const {
    std::vector<kui::Point> origins;
    for (const auto& view : summary().emailStackView()->subviews()) origins.push_back(view->frame().origin);
    return origins;
  }

  // The gesture state of the toolbar's lit button, None for none.
  GestureState litGesture() const {
    for (const auto& button : toolbar().buttons()) {
      if (button->state() == kui::kOnState) return button->gestureState();
    }
    return GestureState::None;
  }

  // Shows `place` and waits for rows enough to select.
  void showPlace(ItemContext place, size_t rows) {
    list().refreshInboxWithType(place, std::nullopt);
    ASSERT_TRUE(drain_until([&] { return list().handler()->count() >= rows; }))
        << "place " << kestrun::toInt(place);
  }
};

TEST_F(SummaryTest, TheTitleAndTheStackFollowTheCount) {
  ASSERT_GE(list().handler()->count(), 7u) << "the sample inbox has seven conversations to select";
  EXPECT_TRUE(summary().isHidden());
  const kui::Size sheet = summary().emailStackView()->documentImage()->size;
  EXPECT_EQ(sheet, (kui::Size{150, 210}));
  struct Step {
    size_t selected;
    std::vector<kui::Point> sheets;
  };
  const Step steps[] = {
      {2, {{0, 0}, {10, 10}}},
      {7, {{0, 0}, {10, 10}, {20, 20}, {30, 30}, {40, 40}}},
      {3, {{0, 0}, {10, 10}, {20, 20}}},
      {4, {{0, 0}, {10, 10}, {20, 20}, {30, 30}}},  // the fourth at 30 points right and down
      {2, {{0, 0}, {10, 10}}},                      // the third and fourth go
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.selected);
    selectRows(step.selected);
    EXPECT_FALSE(summary().isHidden());
    EXPECT_EQ(summary().titleLabel()->stringValue(), std::to_string(step.selected) + " Conversations Selected");
    EXPECT_EQ(sheets(), step.sheets);
    EXPECT_EQ(summary().emailStackView()->emailPortraitCount(), static_cast<int64_t>(step.sheets.size()));
    for (const auto& view : summary().emailStackView()->subviews()) EXPECT_EQ(view->frame().size, sheet);
  }
  selectRows(1);
  EXPECT_TRUE(summary().isHidden()) << "one row shows its conversation";
}

// The toolbar lights the place's own triage, and hides where the selection cannot be triaged.
TEST_F(SummaryTest, TheToolbarLightsThePlacesButtonOrHides) {
  struct Case {
    ItemContext place;
    GestureState lit;  // None: the toolbar hides
  };
  const Case cases[] = {{ItemContext::Inbox, GestureState::Inbox},
                        {ItemContext::Archive, GestureState::Archive},
                        {ItemContext::Sent, GestureState::None},
                        {ItemContext::Search, GestureState::None}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kestrun::toInt(c.place));
    if (c.place == ItemContext::Search) {
      list().startSearchWithSearchString(items_[0].threadSubject(), 0);
      ASSERT_TRUE(drain_until([&] { return list().handler()->count() >= 1; }));
      // Enough rows are not needed: the summary reads the place as the list reports it.
      summary().setSelectionCount(2, list().itemContextType());
    } else {
      ASSERT_NO_FATAL_FAILURE(showPlace(c.place, 2));
      selectRows(2);
    }
    EXPECT_EQ(toolbar().contextType(), c.place);
    EXPECT_EQ(toolbar().isHidden(), c.lit == GestureState::None);
    if (c.lit != GestureState::None) {
      EXPECT_EQ(litGesture(), c.lit);
    }
  }
}

TEST_F(SummaryTest, ACancelledPickerLightsThePlacesButtonAgain) {
  selectRows(2);
  ASSERT_EQ(litGesture(), GestureState::Inbox);
  toolbar().buttonForGestureState(GestureState::Defer)->performClick();
  EXPECT_EQ(litGesture(), GestureState::Defer);
  ASSERT_EQ(kestrun::PickerPopover::openPopovers().size(), 1u) << "the defer picker opens";
  kestrun::PickerPopover::dismissAllPopovers();
  loop_->drain();
  EXPECT_EQ(litGesture(), GestureState::Inbox);
}

// The pictures of each button by state, and the three parts centred in the pane one above the other.
TEST_F(SummaryTest, TheSummaryIsLaidOutInTheMiddleOfThePane) {
  struct Picture {
    int gesture;
    const char* on;
  };
  const Picture pictures[] = {{1, "defer"}, {2, "archive"}, {3, "trash"}, {4, "kestrun"}, {5, "lists"}};
  for (const Picture& p : pictures) {
    SCOPED_TRACE(p.on);
    const kestrun::ActionBarButton& button =
        *toolbar().buttonForGestureState(static_cast<kestrun::GestureState>(p.gesture));
    EXPECT_EQ(button.activeImage().name, std::string("multiselect_active_") + p.on);
    EXPECT_EQ(button.inactiveImage().name, std::string("multiselect_inactive_") + p.on);
    EXPECT_EQ(button.pressedImage().name, std::string("multiselect_pressed_") + p.on);
    EXPECT_EQ(button.frame().size, (kui::Size{70, 50}));
    EXPECT_FALSE(button.discoverable());
  }

  selectRows(2);
  controller().window()->layoutIfNeeded();
  const kui::Rect pane = summary().bounds();
  const double cx = pane.midX();
  const double cy = pane.midY();
  EXPECT_EQ(summary().titleLabel()->frame(), (kui::Rect{cx - 175, cy - 240 - 25, 350, 50}));
  EXPECT_EQ(summary().emailStackView()->frame(), (kui::Rect{cx - 95, cy - 125, 190, 250}));
  EXPECT_EQ(toolbar().frame(), (kui::Rect{cx - 175, cy + 200 - 25, 350, 50}));
}

}  // namespace
}  // namespace shell_test
