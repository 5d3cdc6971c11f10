// The pickers and the suggestion strip as the main window uses them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/inbox/auto_swipe_picker_popover.h"
#include "app/inbox/autoswipe/auto_swipe_suggestion_toolbar.h"
#include "app/inbox/defer_picker_popover.h"
#include "inbox_fixture.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using Ids = std::vector<std::string>;

// The pickers still to be built show a placeholder of a fixed size in a real bubble.
TEST_F(InboxTest, StandInPickersShowAPlaceholderInTheirBubble) {
  auto window = std::make_shared<kui::Window>(kui::Size{800, 600});
  const std::shared_ptr<kestrun::PickerPopover> pickers[] = {
      std::make_shared<kestrun::DeferPickerPopover>(),
      std::make_shared<kestrun::AutoSwipePickerPopover>(item("i"), 3)};
  std::shared_ptr<kestrun::PickerPopover> previous;
  for (const std::shared_ptr<kestrun::PickerPopover>& picker : pickers) {
    picker->presentAtPoint({10, 20}, window, kui::PopoverSide::kBelowExtendingRight, 12, true, true, false,
                           nullptr);
    ASSERT_TRUE(picker->isOpen() && picker->popoverWindow());
    EXPECT_EQ(picker->pickerView()->frame().size, kestrun::PlaceholderPickerPopover::kPickerSize);
    EXPECT_EQ(picker->popoverWindow()->contentView(), picker->pickerView());
    EXPECT_TRUE(picker->popoverWindow()->isShown());
    if (previous) {
      EXPECT_FALSE(previous->isOpen()) << "closed by the next one";
    }
    previous = picker;
  }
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
  EXPECT_FALSE(strip->isHidden());
  EXPECT_EQ(strip->fittingSize().height, kestrun::AutoSwipeSuggestionView::kHeight);
  strip->acceptButton()->performClick();
  strip->ignoreButton()->performClick();
  strip->animateOut();
  EXPECT_TRUE(strip->isHidden());
  EXPECT_EQ(strip->fittingSize().height, 0);
  EXPECT_EQ(strip->itemID(), "s");
  EXPECT_EQ(answers.calls, (Ids{"accept", "ignore"}));
}

}  // namespace
}  // namespace kestrun_test
