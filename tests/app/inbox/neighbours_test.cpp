// The suggestion strip as the main window uses it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/inbox/autoswipe/auto_swipe_suggestion_toolbar.h"
#include "inbox_fixture.h"

namespace kestrun_test {
namespace {

using Ids = std::vector<std::string>;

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
