// The header of the full-body window: the from line naming everyone, its two views under
// constraints, and the toggle between them.
#include "app/conversation/cell/collapsible_email_header_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/bridge/date_text.h"
#include "email_header_fixture.h"

namespace kestrun_test {
namespace {

using namespace std::chrono_literals;
using kestrun::CollapsibleEmailHeaderView;

// Checks the two forms of an e-mail header inside a host view whose width the test chooses. An
// e-mail from the inherited store feeds the header, the host's constraints place it, and the tests
// then read frames, labels and which of the two views is its single subview. The state is true
// while the collapsed view is in place and false for the expanded one. Frames mean something only
// after a layout pass, which the helper runs once for each new header. The click test moves time
// by hand through the inherited loop, so each stage of the fades can be inspected.
class CollapsibleEmailHeaderViewTest : public EmailHeaderTest {
 protected:
  // The header as a window's top: pinned to its host's top and sides, as high as its content.
  std::shared_ptr<CollapsibleEmailHeaderView> header(const kestrun::Email& email, double width = 500) {
    auto view = std::make_shared<CollapsibleEmailHeaderView>(email);
    host_->setFrame(kui::Rect(0, 0, width, 400));
    host_->addSubview(view);
    host_->addVisualConstraints("|[header]|", 0, {}, {{"header", view.get()}});
    // With no pin at the bottom, the header's height comes from its content and not from the
    // host's 400 points, which is what lets the tests expect 16 when collapsed.
    host_->addVisualConstraints("V:|[header]", 0, {}, {{"header", view.get()}});
    layOut();
    return view;
  }

  void layOut() {
    // Marking the host first makes the next call do its work; a subtree that counts as laid out
    // could otherwise keep its old frames.
    host_->setNeedsLayout();
    host_->layoutSubtreeIfNeeded();
  }

  std::shared_ptr<kui::View> host_ = std::make_shared<kui::View>();
};

TEST_F(CollapsibleEmailHeaderViewTest, StartsCollapsedWithTheLongDateAndTheFieldsThatHaveContacts) {
  const kestrun::Email email = store({"E1", "anna", {"bob", "carl"}, {}, {"dora"}});
  auto view = header(email);
  EXPECT_TRUE(view->state());
  ASSERT_EQ(view->subviews().size(), 1u);
  EXPECT_EQ(view->subviews()[0], view->collapsedView());
  EXPECT_EQ(view->fromLabel()->superview(), view->collapsedView().get());
  EXPECT_EQ(view->expandButton()->superview(), view->collapsedView().get());
  EXPECT_EQ(view->dateLabel()->string(), kestrun::KestrunUtilsDate::fullLengthDisplayString(email.createdAt()));
  EXPECT_EQ(view->visibleFieldNames(), (std::vector<std::string>{"fromField", "toField", "bccField"}));
  ASSERT_EQ(view->visibleFieldInstances().size(), 3u);
  EXPECT_EQ(view->visibleFieldInstances()[2], view->bccField());
  // The message has no cc contacts, so that field exists but is in no view, and bcc moves up to
  // index 2 of the visible fields.
  EXPECT_EQ(view->ccField()->superview(), nullptr);
}

TEST_F(CollapsibleEmailHeaderViewTest, FromLineNeverSumsUpThePeople) {
  // The line gets 600 points here instead of the default 500, to leave room for Dora, the last of
  // the three recipients.
  auto view = header(store({"E1", "anna", {"bob", "carl", "dora"}}), 600);
  const std::string line = view->fromLabel()->string();
  EXPECT_EQ(line.find("Everyone"), std::string::npos) << line;
  EXPECT_NE(line.find(" to "), std::string::npos) << line;
  EXPECT_NE(line.find("Dora"), std::string::npos) << line << ": as many as fit";
}

TEST_F(CollapsibleEmailHeaderViewTest, CollapsedLayout) {
  auto view = header(store({"E1", "anna", {"bob"}}));
  EXPECT_EQ(view->collapsedView()->frame(), (kui::Rect{0, 0, 500, 16}));
  EXPECT_EQ(view->expandButton()->frame(), (kui::Rect{484, 0, 16, 16}));
  // The label stops 8 points before the 16-point button: 500 - 16 - 8 = 476, with the button
  // starting at 484.
  EXPECT_EQ(view->fromLabel()->frame(), (kui::Rect{0, 0, 476, 16}));
}

TEST_F(CollapsibleEmailHeaderViewTest, ExpandedLayout) {
  auto view = header(store({"E1", "anna", {"bob"}, {"carl"}}));
  EXPECT_EQ(view->frame().height(), 16);
  // The header takes the expanded view's height by itself, as the host places it.
  view->toggleWithoutAnimation();
  EXPECT_FALSE(view->state());
  EXPECT_EQ(view->frame().height(), view->dateLabel()->frame().maxY());
  ASSERT_EQ(view->subviews().size(), 1u);
  EXPECT_EQ(view->subviews()[0], view->expandedView());
  EXPECT_EQ(view->expandedView()->frame().width(), 500);

  // From beside the collapse arrow, each field under the one before, then the date and the button.
  const kui::Rect from = view->fromField()->frame();
  EXPECT_EQ(from.origin, (kui::Point{0, 0}));
  EXPECT_EQ(from.width(), 500 - 8 - 16);
  EXPECT_EQ(view->collapseButton()->frame(), (kui::Rect{484, 0, 16, 16}));
  const kui::Rect to = view->toField()->frame();
  // The height is compared with itself, so only the position and width are checked: the field
  // starts 8 points under the from field and takes the full 500, as no button stands beside it.
  EXPECT_EQ(to, (kui::Rect{0, from.maxY() + 8, 500, to.height()}));
  const kui::Rect cc = view->ccField()->frame();
  EXPECT_EQ(cc.origin.y, to.maxY() + 8);
  const kui::Rect date = view->dateLabel()->frame();
  EXPECT_EQ(date, (kui::Rect{0, cc.maxY() + 8, 500 - 8 - 16, 16}));
  EXPECT_EQ(view->unreadButton()->frame(), (kui::Rect{484, date.minY(), 16, 16}));
  EXPECT_EQ(view->expandedView()->frame().height(), date.maxY());

  // Inside a field: the title 50 wide, the names after the standard space.
  EXPECT_EQ(view->toField()->titleLabel()->frame().origin, (kui::Point{0, 0}));
  EXPECT_EQ(view->toField()->titleLabel()->frame().width(), 50);
  // The names start at 50 + 8 = 58, right of the title's column.
  EXPECT_EQ(view->toField()->contactLabel()->frame().origin, (kui::Point{58, 0}));
  EXPECT_EQ(view->toField()->contactLabel()->frame().height(), to.height());
}

TEST_F(CollapsibleEmailHeaderViewTest, ClicksToggleBetweenTheTwoViewsWithFades) {
  auto view = header(store({"E1", "anna", {"bob"}}));
  view->mouseDown(kui::Event::mouse(kui::EventType::kLeftMouseDown, {10, 5}));
  // The alpha already reads its end value when the fade starts, so it can't tell whether the fade
  // is over; the state, which changes only afterwards, can.
  EXPECT_EQ(view->collapsedView()->alpha(), 0);
  EXPECT_TRUE(view->state()) << "swaps when the fade-out ends";

  // The other view comes in unseen while the header takes its size, then fades in.
  loop_->advance(250ms);
  EXPECT_FALSE(view->state());
  EXPECT_EQ(view->subviews()[0], view->expandedView());
  EXPECT_EQ(view->expandedView()->alpha(), 0);
  loop_->advance(250ms);
  EXPECT_EQ(view->expandedView()->alpha(), 1);
  // Lets the third stage run out before the next click. The way back takes the same three stages
  // of 250 ms, advanced there in one step of 750 ms.
  loop_->advance(250ms);

  view->mouseDown(kui::Event::mouse(kui::EventType::kLeftMouseDown, {10, 5}));
  loop_->advance(750ms);
  EXPECT_TRUE(view->state());
  ASSERT_EQ(view->subviews().size(), 1u);
  EXPECT_EQ(view->subviews()[0], view->collapsedView());
  EXPECT_EQ(view->collapsedView()->alpha(), 1);
  EXPECT_EQ(view->collapsedView()->frame(), (kui::Rect{0, 0, 500, 16}));
  EXPECT_EQ(view->frame().height(), 16) << "and the header is as high as the collapsed view again";
}

}  // namespace
}  // namespace kestrun_test
