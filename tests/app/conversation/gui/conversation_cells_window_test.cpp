// The conversation's cells in a real window (GTK, real fonts): a collapsed card, a compact and a
// detailed header, the subject row, the toolbar and the reply pill, over e-mails of a real core.
// The picture is kept for a developer to look at; the test checks what would show a fault at a
// glance: the card's light fill, the pill's white plate, and that every label fits its frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/controls/action_bar.h"
#include "app/controls/palette.h"
#include "app/conversation/cell/email_collapsed_view.h"
#include "app/conversation/cell/email_header_view.h"
#include "app/conversation/email_subject_row_view.h"
#include "app/conversation/email_thread_view_reply_pill.h"
#include "app/conversation/thread_toolbar_view.h"
#include "tests/app/conversation/cell/email_header_fixture.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using kestrun::ThreadRowStateDetailed;
using kestrun::ThreadRowStateExpanded;

class CellsWindowTest : public EmailHeaderTest {
 protected:
  void SetUp() override { ASSERT_TRUE(kui::testing::installRealBackend()); }

  // Lays a self-sizing cell out at `width` and places it at (x, y); answers its bottom.
  template <typename Cell>
  static double place(Cell& cell, double x, double y, double width) {
    cell.setPreferredMaxLayoutWidth(width);
    cell.setFrame(kui::Rect({x, y}, cell.updateLayoutAndReturnContentSize()));
    return cell.frame().maxY();
  }

  // The pixel's colour as #RRGGBB.
  static uint32_t rgb(const kui::testing::Picture& picture, double x, double y) {
    return picture.at(static_cast<int>(x), static_cast<int>(y)) & 0xFFFFFF;
  }
  static uint32_t rgb(const kui::Color& color) {
    auto channel = [](double value) { return static_cast<uint32_t>(value * 255 + 0.5); };
    return channel(color.red) << 16 | channel(color.green) << 8 | channel(color.blue);
  }

  std::shared_ptr<RecordingCellController> row_ = std::make_shared<RecordingCellController>();
};

TEST_F(CellsWindowTest, CardsHeadersSubjectToolbarAndPillDrawInAWindow) {
  const kestrun::Email email = store({"E1", "anna", {"bob", "carl"}, {"dora"}});
  std::optional<kestrun::Item> item = kestrun::Api::itemWithID("I");
  ASSERT_TRUE(item);

  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 600, 560), kui::kWindowStyleTitled);
  window->setBackgroundColor(kui::Color::white());
  kui::View& content = *window->contentView();
  const double width = 568;

  auto toolbar = kestrun::KTActionBarView::create<kestrun::ThreadToolbarView>();
  toolbar->updateItem(item);
  content.addSubview(toolbar);
  toolbar->setFrame({16, 8, toolbar->fittingSize().width, 32});

  auto subject = std::make_shared<kestrun::EmailSubjectRowView>();
  content.addSubview(subject);
  subject->setFrame({16, 48, width, kestrun::EmailSubjectRowView::cellHeightForItem(*item, width)});
  subject->updateItem(*item);

  auto card = std::make_shared<kestrun::EmailCollapsedView>(row_);
  content.addSubview(card);
  card->showEmail(email, 3);
  double y = place(*card, 16, subject->frame().maxY() + 8, width);

  auto compact = std::make_shared<kestrun::EmailHeaderView>(row_);
  content.addSubview(compact);
  compact->showEmail(email, ThreadRowStateExpanded, 3);
  y = place(*compact, 16, y + 8, width);

  auto detailed = std::make_shared<kestrun::EmailHeaderView>(row_);
  content.addSubview(detailed);
  detailed->showEmail(email, ThreadRowStateDetailed, 3);
  y = place(*detailed, 16, y + 8, width);

  auto pill = std::make_shared<kestrun::EmailThreadViewReplyPill>();
  content.addSubview(pill);
  pill->setFrame({236, y + 16, 128, 32});
  window->layoutIfNeeded();

  ASSERT_TRUE(kui::testing::showAndWait(window));
  std::optional<kui::testing::Picture> picture = kui::testing::capture(*window);
  ASSERT_TRUE(picture);
  kui::testing::savePicture(*picture, "conversation-cells");

  // The card's light grey inside its rounded corners, left of the from line.
  const kui::Rect c = card->frame();
  EXPECT_EQ(rgb(*picture, c.minX() + 12, c.midY()), rgb(kestrun::PellavineColor::kestrunLightestGrayColor()));
  // The pill's plate is white between its buttons' pictures and its outline.
  const kui::Rect p = pill->frame();
  EXPECT_EQ(rgb(*picture, p.minX() + 5, p.midY()), 0xFFFFFFu);
  EXPECT_LE(p.maxY(), window->contentView()->bounds().maxY()) << "the pill inside the window";

  // Each one-line label of the headers holds its text whole at the real fonts.
  for (const auto& label : {compact->fromLabel(), compact->dateLabel(), detailed->dateLabel()}) {
    const kui::TextLayout lines = label->lineFragments();
    ASSERT_EQ(lines.lines.size(), 1u) << label->string();
    EXPECT_LE(lines.lines[0].rect.maxY(), label->frame().height() + 1) << label->string();
  }
}

}  // namespace
}  // namespace kestrun_test
