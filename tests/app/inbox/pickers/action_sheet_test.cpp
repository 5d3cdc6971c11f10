#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/inbox/pickers/kt_action_sheet_button.h"
#include "app/inbox/pickers/kt_action_sheet_popover.h"
#include "app/inbox/pickers/kt_action_sheet_view.h"
#include "tests/app/controls/recorded_drawing.h"
#include "ui/kit/event.h"
#include "ui/kit/testing/scoped_main_loop.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

using Titles = std::vector<KTActionSheetView::ButtonTitle>;

// Records the sheet's reports and the popover's, in the order they come.
class Recorder : public KTActionSheetViewDelegate, public PickerPopoverDelegate {
 public:
  void didClickButtonAtIndex(KTActionSheetView&, size_t index) override {
    calls.push_back("didClickButtonAtIndex " + std::to_string(index));
  }
  void popoverDidComplete() override { calls.push_back("popoverDidComplete"); }
  void popoverDidCancel() override { calls.push_back("popoverDidCancel"); }
  void popoverDidFinishPickingWithSnoozeType(int) override { calls.push_back("snoozeType"); }
  void popoverDidFinishPickingWithDate(double) override { calls.push_back("date"); }
  void popoverDidFinishPickingWithListID(const std::string&) override { calls.push_back("listID"); }
  void popoverDidFinishPickingWithAutoSwipeItemID(const std::string&, int, const std::string&, const std::string&, int,
                                                  int, std::optional<double>, const std::string&) override {
    calls.push_back("autoSwipe");
  }
  void popoverDidHandleAutoSwipeSuggetion(bool, const std::string&) override { calls.push_back("suggestion"); }

  std::vector<std::string> calls;
};

kui::AttributedText title(const std::string& text) {
  kui::TextAttributes attributes;
  attributes.font = PellavineFont::actionSheetTitleDefaultFont();
  return kui::AttributedText(text, attributes);
}

class ActionSheetTest : public ::testing::Test {
 protected:
  // Fills the sheet, then sizes and lays it out as a popover does with a view that has no frame.
  void fill(ImageRef image, const Titles& titles) {
    sheet->fillWithTitle(title("Which e-mail?"), std::move(image), titles, PellavineColor::kestrunBlueColor());
    sheet->setFrameSize(sheet->fittingSize());
    sheet->layoutSubtreeIfNeeded();
  }

  kui::testing::ScopedMainLoop loop;
  std::shared_ptr<KTActionSheetView> sheet = std::make_shared<KTActionSheetView>();
};

// "Which e-mail?" in h3 under the fixed measurer: 13 characters of 7 points, 17.5 high (18 as a
// label wants it).
constexpr double kTitleWidth = 91;
constexpr double kTitleHeight = 18;

TEST_F(ActionSheetTest, ThreeButtonsWithoutImageStackBelowTheTitle) {
  fill(nullptr, {"First", "Second", "Third"});

  EXPECT_EQ(sheet->frame().size, kui::Size(256, 8 + kTitleHeight + 8 + 3 * 32 + 8));
  EXPECT_EQ(sheet->titleLabel()->frame(), kui::Rect((256 - kTitleWidth) / 2, 8, kTitleWidth, kTitleHeight));
  ASSERT_EQ(sheet->buttons().size(), 3u);
  const double firstTop = 8 + kTitleHeight + 8;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sheet->buttons()[i]->frame(), kui::Rect(8, firstTop + 32 * i, 240, 32));
  }
  EXPECT_EQ(sheet->buttons().back()->frame().maxY() + 8, sheet->frame().height());
  EXPECT_EQ(sheet->buttons()[1]->title(), "Second");
}

TEST_F(ActionSheetTest, AnImagePushesTheTitleAndTheButtonsDown) {
  fill(std::make_shared<const kui::Image>(kui::Image{"sheet_picture", {40, 40}}), {"Only"});

  EXPECT_EQ(sheet->imageView()->frame(), kui::Rect(108, 32, 40, 40));
  EXPECT_EQ(sheet->titleLabel()->frame().minY(), 32 + 40 + 16);
  ASSERT_EQ(sheet->buttons().size(), 1u);
  EXPECT_EQ(sheet->buttons()[0]->frame(), kui::Rect(8, 88 + kTitleHeight + 16, 240, 32));
  EXPECT_EQ(sheet->frame().height(), sheet->buttons()[0]->frame().maxY() + 8);
  EXPECT_EQ(drawn(*sheet->imageView()),
            std::vector<std::string>{"image sheet_picture from (0, 0, 40, 40) to (0, 0, 40, 40) opacity 1"});
}

TEST_F(ActionSheetTest, FillingAgainReplacesButtonsAndLayout) {
  fill(std::make_shared<const kui::Image>(kui::Image{"sheet_picture", {40, 40}}), {"A", "B", "C", "D"});
  std::vector<std::shared_ptr<KTActionSheetButton>> old = sheet->buttons();
  fill(nullptr, {"Yes", "No"});

  ASSERT_EQ(sheet->buttons().size(), 2u);
  for (const std::shared_ptr<KTActionSheetButton>& button : old) EXPECT_EQ(button->superview(), nullptr);
  EXPECT_EQ(sheet->titleLabel()->frame().minY(), 8);
  EXPECT_EQ(sheet->buttons()[0]->frame().minY(), 8 + kTitleHeight + 8);
  EXPECT_EQ(sheet->frame().height(), 8 + kTitleHeight + 8 + 2 * 32 + 8);
  EXPECT_EQ(drawn(*sheet->imageView()), std::vector<std::string>{});
}

}  // namespace
}  // namespace kestrun
