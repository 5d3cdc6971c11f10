// The suggestion view's layout with the headless text measurer (every character 0.5 em, so the
// 14-point description is 7 points a character and "Auto-swipe" 70): the bar's form with the
// ignore button at the widths it is given, and the popover's without it at its fitting width.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/inbox/autoswipe/auto_swipe_suggestion_view.h"
#include "tests/app/controls/recorded_drawing.h"
#include "ui/kit/bundle.h"

namespace kestrun_test {
namespace {

using kestrun::AutoSwipeSuggestionView;

class SuggestionLayoutTest : public ::testing::Test {
 protected:
  // The icons' sizes come from the bundle's images.
  SuggestionLayoutTest() {
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{"com.kestrun.suggestion-test", "1.0", "100", KESTRUN_BUNDLE_RESOURCES}));
  }
  ~SuggestionLayoutTest() override { kui::Bundle::setMain(nullptr); }
};

TEST_F(SuggestionLayoutTest, TheDescriptionTakesTheRoomTheButtonsLeaveUpToItsCap) {
  struct Case {
    const char* what;
    bool ignoreButton;
    size_t characters;  // of the description, 7 points each
    double width;       // 0: the view's fitting width
    double fittingWidth;
    double labelWidth;
  };
  const Case cases[] = {
      // 16 + 32 + 16 + label + 16 + 102 (the button: its title and 32) + 8 + 20 + 8.
      {"bar, short text, fills", true, 10, 596, 288, 378},
      {"bar, narrow: the text shrinks, the buttons keep their size", true, 100, 400, 918, 182},
      // 16 + 32 + 16 + label + 16 + 102 + 16, at the fitting width the popover gives it.
      {"popover, short text: it hugs its text", false, 10, 0, 268, 70},
      {"popover, long text: it stops at 480", false, 100, 0, 678, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto view = std::make_shared<AutoSwipeSuggestionView>(c.ignoreButton);
    EXPECT_EQ(view->frame(), (kui::Rect{0, 0, 596, 64})) << "always made 596 by 64";
    EXPECT_EQ(view->acceptButton()->title(), "Auto-swipe");
    EXPECT_EQ(view->ignoreButton() != nullptr, c.ignoreButton);
    view->descriptionLabel()->setStringValue(std::string(c.characters, 'x'));
    EXPECT_EQ(view->fittingSize(), (kui::Size{c.fittingWidth, 64}));
    view->setFrameSize({c.width > 0 ? c.width : c.fittingWidth, 64});
    view->layoutSubtreeIfNeeded();

    EXPECT_EQ(view->autoswipeIconView()->frame(), (kui::Rect{16, 22, 32, 20}));
    EXPECT_EQ(kestrun::drawn(*view->autoswipeIconView()),
              std::vector<std::string>{"image as-bar-check from (0, 0, 20, 20) to (6, 0, 20, 20) opacity 1"})
        << "the icon at its own size in the middle of its column";
    EXPECT_EQ(view->descriptionLabel()->frame(), (kui::Rect{64, 23, c.labelWidth, 18}));
    const double acceptX = 64 + c.labelWidth + 16;
    EXPECT_EQ(view->acceptButton()->frame(), (kui::Rect{acceptX, 16, 102, 32}));
    if (c.ignoreButton) {
      EXPECT_EQ(view->ignoreButton()->frame(), (kui::Rect{acceptX + 102 + 8, 22, 20, 20}));
      EXPECT_EQ(view->ignoreButton()->frame().maxX() + 8, view->frame().width());
    }
  }
}

}  // namespace
}  // namespace kestrun_test
