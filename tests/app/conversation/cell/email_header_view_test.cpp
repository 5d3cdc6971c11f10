// The header of an open e-mail in the conversation: its two layouts, its state changes at once and
// with fades, the read button over the real core and the ledger, and the clicks it reports.
#include "app/conversation/cell/email_header_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/bridge/date_text.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "email_header_fixture.h"
#include "support/event_log.h"
#include "ui/kit/headless/recording_draw_context.h"

namespace kestrun_test {
namespace {

using namespace std::chrono_literals;
using kestrun::EmailHeaderView;
using kestrun::ThreadRowStateDetailed;
using kestrun::ThreadRowStateExpanded;

// A host that lays itself out when its header asks, and counts the times.
class CountingHost : public kui::View, public kestrun::ManualResizing {
 public:
  // Returns the host's own frame unchanged, so a test can count the requests without the host's
  // geometry interfering.
  kui::Size updateLayoutAndReturnContentSize() override {
    ++layouts;
    return frame().size;
  }
  int layouts = 0;
};

// The e-mails come from the real store through store(). The views are made directly and stay
// outside a window, so layouts happen when a test or the header itself asks for one.
class EmailHeaderViewTest : public EmailHeaderTest {
 protected:
  // The order matters: the content and the width must be set before the header can measure itself,
  // and the measured size then becomes its frame. The people count is the size of the thread,
  // which decides whether the from line may say "Everyone".
  std::shared_ptr<EmailHeaderView> header(const kestrun::Email& email, kestrun::ThreadRowState state,
                                          double width = 400, uint64_t people = 3) {
    auto view = std::make_shared<EmailHeaderView>(controller_);
    view->showEmail(email, state, people);
    view->setPreferredMaxLayoutWidth(width);
    view->setFrame(kui::Rect({0, 0}, view->updateLayoutAndReturnContentSize()));
    return view;
  }

  // The header's accessors hand out its subviews even while they are off the view tree, so a test
  // has to compare the superview to learn what is really shown.
  static bool attached(const EmailHeaderView& header, const std::shared_ptr<kui::View>& view) {
    return view->superview() == &header;
  }

  // Shared by the headers a test makes, so the recorded calls add up in the order they arrived.
  std::shared_ptr<RecordingCellController> controller_ = std::make_shared<RecordingCellController>();
};

// In the compact state the date label doubles as the send status. The detailed state shows the
// long date even for a failed e-mail, and going back brings the status text back.
TEST_F(EmailHeaderViewTest, SendStateShowsCompactAndTheLongDateDetailed) {
  const kestrun::Email failed = store({"E1", "anna", {"bob"}, {}, {}, libkestrun::EmailSendState::SendFailed});
  auto view = header(failed, ThreadRowStateExpanded);
  EXPECT_EQ(view->dateLabel()->string(), "Send Failed");
  EXPECT_EQ(view->shorterDateString(), "Send Failed");

  view->jumpToState(ThreadRowStateDetailed);
  EXPECT_EQ(view->dateLabel()->string(), kestrun::KestrunUtilsDate::fullLengthDisplayString(failed.createdAt()));
  view->jumpToState(ThreadRowStateExpanded);
  EXPECT_EQ(view->dateLabel()->string(), "Send Failed");

  struct Case {
    libkestrun::EmailSendState state;
    std::string shown;
  };
  // A sent e-mail has no status to show and falls back to the short date. Taking that date from
  // the first e-mail works because store() gives its e-mails the same creation time.
  const Case cases[] = {
      {libkestrun::EmailSendState::WaitingToSend, "Waiting To Send..."},
      {libkestrun::EmailSendState::Sending, "Sending..."},
      {libkestrun::EmailSendState::Sent, kestrun::KestrunUtilsDate::emailDateString(failed.createdAt())},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fresh id per case (S1, S2, S3) gives each state its own row in the store.
    const kestrun::Email email = store({"S" + std::to_string(++n), "anna", {"bob"}, {}, {}, c.state});
    EXPECT_EQ(header(email, ThreadRowStateExpanded)->dateLabel()->string(), c.shown);
  }
}

TEST_F(EmailHeaderViewTest, CompactLayout) {
  // The fractional width is deliberate: 399.2 is rounded up, so the frames below are computed from
  // 400.
  auto view = header(store({"E1", "anna", {"bob", "carl"}}), ThreadRowStateExpanded, 399.2);
  EXPECT_EQ(view->updateLayoutAndReturnContentSize(), (kui::Size{400, 48}));
  // The button is 16 wide and starts 27 points before the right edge: 400 - 27 = 373.
  EXPECT_EQ(view->expanderButton()->frame(), (kui::Rect{373, 18, 16, 16}));
  // The line starts at the left margin of 26 and gives up both margins and the button's 16 points:
  // 400 - 52 - 16 = 332, so it ends at 358.
  EXPECT_EQ(view->fromLabel()->frame(), (kui::Rect{26, 17, 400 - 52 - 16, 16}));
  // The date's frame starts at 0 and so lies across the from line's. The right alignment checked
  // next is what keeps the date's text at the far end.
  EXPECT_EQ(view->dateLabel()->frame(), (kui::Rect{0, 17, 374, 16}));
  EXPECT_EQ(view->dateLabel()->attributedString().attributesAt(0).paragraphStyle->alignment,
            kui::TextAlignment::kRight);
  // All three people of the thread take part.
  EXPECT_EQ(view->fromLabel()->string(), "Anna to Everyone");

  for (const auto& shown : {view->fromLabel(), view->dateLabel()}) EXPECT_TRUE(attached(*view, shown));
  EXPECT_TRUE(attached(*view, view->expanderButton()));
  // The detail views already exist in the compact state. They must be detached rather than merely
  // hidden or empty.
  for (const std::shared_ptr<kui::View>& detail :
       std::vector<std::shared_ptr<kui::View>>{view->toField(), view->ccField(), view->bccField(),
                                               view->fromField(), view->subjectLabel(), view->unreadButton()}) {
    EXPECT_FALSE(attached(*view, detail));
  }
}

TEST_F(EmailHeaderViewTest, FromLineWithoutToKeepsOneStyle) {
  // A sender with nobody else to name stands alone.
  auto view = header(store({"E1", "anna", {}}), ThreadRowStateExpanded, 400, 2);
  const kui::AttributedText& line = view->fromLabel()->attributedString();
  EXPECT_EQ(line.text(), "Anna");
  // Must be an assertion that stops the test, because the lines below index the first run. A
  // single run also shows that no differently styled "to" part was appended.
  ASSERT_EQ(line.runs().size(), 1u);
  EXPECT_EQ(line.runs()[0].attributes.font, kestrun::PellavineFont::emailCollapsedHeaderHighlightFont());
  EXPECT_EQ(line.runs()[0].attributes.foregroundColor, kestrun::PellavineColor::kestrunDarkestGrayColor());
}

TEST_F(EmailHeaderViewTest, DetailedLayoutSkipsFieldsWithoutContacts) {
  // With recipients only in the To field, Cc and Bcc have nothing to show and must take neither
  // height nor a gap.
  auto view = header(store({"E1", "anna", {"bob", "carl", "dora"}}), ThreadRowStateDetailed, 300);
  const double from = view->fromField()->frame().height();
  const double to = view->toField()->frame().height();
  // Field heights depend on how the contacts wrap, so they are read back instead of written down.
  // The positive checks keep the sums below from passing with collapsed fields.
  EXPECT_GT(from, 0);
  EXPECT_GT(to, 0);
  // From the top: margin 17, the sender, gap 10, the recipients, gap 10, the date line of 16 and a
  // bottom margin of 15.
  const double height = 17 + from + 10 + to + 10 + 16 + 15;
  EXPECT_EQ(view->frame().size, (kui::Size{300, height}));
  // The header was already laid out once by the helper. A second pass must give the same size, so
  // nothing may accumulate between layouts.
  EXPECT_EQ(view->updateLayoutAndReturnContentSize(), (kui::Size{300, height}));

  EXPECT_EQ(view->fromField()->frame().origin, (kui::Point{26, 17}));
  // The sender shares its row with the expander and is 16 narrower (232) than the recipients'
  // field (248).
  EXPECT_EQ(view->fromField()->preferredMaxLayoutWidth(), 300 - 52 - 16);
  EXPECT_EQ(view->toField()->frame().origin, (kui::Point{26, 17 + from + 10}));
  EXPECT_EQ(view->toField()->preferredMaxLayoutWidth(), 300 - 52);
  EXPECT_EQ(view->ccField()->frame(), kui::Rect());
  EXPECT_EQ(view->bccField()->frame(), kui::Rect());
  const double dateTop = 17 + from + 10 + to + 10;
  EXPECT_EQ(view->dateLabel()->frame(), (kui::Rect{26, dateTop, 248, 16}));
  EXPECT_EQ(view->dateLabel()->attributedString().attributesAt(0).paragraphStyle->alignment,
            kui::TextAlignment::kLeft);
  // The read button sits on the date's row and starts where the date ends: 26 + 248 = 274.
  EXPECT_EQ(view->unreadButton()->frame(), (kui::Rect{300 - 26, dateTop, 16, 16}));
  EXPECT_EQ(view->expanderButton()->frame(), (kui::Rect{273, 18, 16, 16}));
  EXPECT_FALSE(attached(*view, view->fromLabel()));
  EXPECT_TRUE(attached(*view, view->unreadButton()));
}

TEST_F(EmailHeaderViewTest, DetailedLayoutStacksEveryFieldAndTheSubjectWhenAsked) {
  auto view = header(store({"E1", "anna", {"bob"}, {"carl"}, {"dora"}}), ThreadRowStateDetailed, 300);
  // The helper has already laid the header out without the subject, so the new setting needs the
  // explicit layout that follows.
  view->setShowSubjectLine(true);
  const kui::Size size = view->updateLayoutAndReturnContentSize();
  double y = 17;
  // Walks down the stack: y is the expected top of the next field, and after the loop it is the
  // top of the subject.
  for (const auto& field : {view->fromField(), view->toField(), view->ccField(), view->bccField()}) {
    EXPECT_EQ(field->frame().origin, (kui::Point{26, y}));
    y += field->frame().height() + 10;
  }
  EXPECT_EQ(view->subjectLabel()->frame().origin, (kui::Point{26, y}));
  EXPECT_EQ(view->subjectLabel()->string(), "(No Subject)");
  // The date follows 15 points below the subject's top, without the gap of 10 that separates the
  // fields.
  EXPECT_EQ(view->dateLabel()->frame().origin.y, y + 15);
  EXPECT_EQ(size.height, y + 15 + 16 + 15);
}

TEST_F(EmailHeaderViewTest, TheSameStateChangesNothingNotEvenALayout) {
  auto host = std::make_shared<CountingHost>();
  auto view = header(store({"E1", "anna", {"bob"}}), ThreadRowStateExpanded);
  // The header finds the view to resize through its superview, so the host must contain it before
  // the state changes.
  host->addSubview(view);
  // A layout would put the from line back where the compact state has it.
  const kui::Rect moved(1, 2, 3, 4);
  view->fromLabel()->setFrame(moved);
  view->jumpToState(ThreadRowStateExpanded);
  view->animateToState(ThreadRowStateExpanded);
  EXPECT_EQ(view->fromLabel()->frame(), moved) << "the header was not laid out";
  EXPECT_EQ(host->layouts, 0);
  // Animating to the current state must not start a fade either, which would have taken the alpha
  // to 0.
  EXPECT_EQ(view->dateLabel()->alpha(), 1);

  // A change lays the header out and lets its host follow, as the header grew.
  view->jumpToState(ThreadRowStateDetailed);
  EXPECT_EQ(view->state(), ThreadRowStateDetailed);
  EXPECT_EQ(host->layouts, 1);
  // The compact header is 48 high, so a greater height proves that the detailed layout was applied
  // during the jump itself.
  EXPECT_GT(view->frame().height(), 48);
}

TEST_F(EmailHeaderViewTest, StatesOtherThanOpenAreProgrammingErrors) {
  auto view = std::make_shared<EmailHeaderView>(controller_);
  // Showing an e-mail in the collapsed state is accepted. The error comes later, when a layout has
  // to choose its views.
  view->showEmail(store({"E1", "anna", {"bob"}}), kestrun::ThreadRowStateCollapsed, 2);
  view->setPreferredMaxLayoutWidth(400);
  EXPECT_THROW(view->updateLayoutAndReturnContentSize(), std::logic_error);
  // Here the state is passed as an argument, so the check does not depend on the state the header
  // is in.
  EXPECT_THROW(view->visibleViewsForState(kestrun::ThreadRowStateNone), std::logic_error);
  EXPECT_EQ(view->subviews().size(), 2u) << "nothing attached beyond the expander and the date";
}

TEST_F(EmailHeaderViewTest, AnimatedChangeFadesOutSwitchesAndFadesIn) {
  auto view = header(store({"E1", "anna", {"bob"}, {"carl"}}), ThreadRowStateExpanded);
  view->animateToState(ThreadRowStateDetailed);
  // The alpha reads 0 as soon as the fade starts, since the view holds the fade's target value.
  // The state, however, still has its old value.
  for (const auto& fading : view->visibleViewsForState(ThreadRowStateExpanded)) EXPECT_EQ(fading->alpha(), 0);
  EXPECT_EQ(view->state(), ThreadRowStateExpanded) << "switches when the fade-out ends";

  // Steps to one millisecond before the end of the 250 ms fade-out and then onto it, which pins
  // the moment of the switch.
  loop_->advance(249ms);
  EXPECT_EQ(view->state(), ThreadRowStateExpanded);
  loop_->advance(1ms);
  EXPECT_EQ(view->state(), ThreadRowStateDetailed);
  EXPECT_FALSE(attached(*view, view->fromLabel()));
  for (const auto& shown : view->visibleViewsForState(ThreadRowStateDetailed)) EXPECT_EQ(shown->alpha(), 1);
  EXPECT_EQ(view->dateLabel()->string(),
            kestrun::KestrunUtilsDate::fullLengthDisplayString(view->email()->createdAt()));
  // Lets the fade-in finish, so that the way back starts from a header at rest.
  loop_->advance(250ms);

  view->animateToState(ThreadRowStateExpanded);
  // Covers both halves at once: 250 ms to fade out and 250 ms to fade in.
  loop_->advance(500ms);
  EXPECT_EQ(view->state(), ThreadRowStateExpanded);
  EXPECT_TRUE(attached(*view, view->fromLabel()));
  EXPECT_EQ(view->fromLabel()->alpha(), 1);
  EXPECT_FALSE(attached(*view, view->toField()));
  // Faded out and taken off, it is opaque again when a later change shows it at once.
  view->jumpToState(ThreadRowStateDetailed);
  EXPECT_TRUE(attached(*view, view->toField()));
  EXPECT_EQ(view->toField()->alpha(), 1);
}

TEST_F(EmailHeaderViewTest, ReadButtonTwiceRestoresTheFlagAndReachesTheCoreBothWays) {
  // Must exist before the first click, so that both toggles are written to the log it reads.
  ScopedEventLog events(dir_.file("events"));
  auto view = header(store({"E1", "anna", {"bob"}}), ThreadRowStateDetailed);
  ASSERT_TRUE(view->isRead());
  ASSERT_TRUE(readInCore("E1"));

  // One click has three effects: the view's own flag flips, the height cache remembers that the
  // user marked the e-mail unread, and the core is told. readInCore() first waits for the core's
  // queued work, so the change has arrived when it is read.
  view->unreadButton()->performClick();
  EXPECT_FALSE(view->isRead());
  EXPECT_TRUE(kestrun::EmailHeightCache::emailMarkedAsUnread("E1"));
  EXPECT_FALSE(readInCore("E1"));

  view->unreadButton()->performClick();
  EXPECT_TRUE(view->isRead());
  EXPECT_FALSE(kestrun::EmailHeightCache::emailMarkedAsUnread("E1"));
  EXPECT_TRUE(readInCore("E1"));

  std::vector<jsonette::Json> toggles;
  // The log may hold other events too, so only the toggles are picked out, in the order they were
  // written.
  for (const jsonette::Json& event : events.events()) {
    if (event["event_type"].string_value() == "user_toggled_read") toggles.push_back(event["extra_data"]);
  }
  ASSERT_EQ(toggles.size(), 2u);
  // The value logged is the flag after the click: unread first, then read again.
  EXPECT_EQ(toggles[0]["value"], jsonette::Json(false));
  EXPECT_EQ(toggles[1]["value"], jsonette::Json(true));
  for (const jsonette::Json& data : toggles) EXPECT_EQ(data["source"], jsonette::Json("thread_view"));
}

TEST_F(EmailHeaderViewTest, ReadButtonDrawsTheFlagAndMarkAsReadFollowsTheCore) {
  auto view = header(store({"E1", "anna", {"bob"}, {}, {}, libkestrun::EmailSendState::None, false}),
                     ThreadRowStateDetailed);
  // Draws the button afresh into a new recording context at every call, so the operations of an
  // earlier drawing do not mix in.
  auto drawn = [&] {
    kui::RecordingDrawContext context;
    view->unreadButton()->drawRect(context, view->unreadButton()->bounds());
    return context.operations();
  };
  EXPECT_FALSE(view->isRead());
  EXPECT_EQ(drawn(), (std::vector<std::string>{"image unread from (0, 0, 16, 16) to (0, 0, 16, 16) opacity 1"}));
  view->markAsRead();
  EXPECT_TRUE(view->isRead());
  EXPECT_EQ(drawn(), (std::vector<std::string>{"image read from (0, 0, 16, 16) to (0, 0, 16, 16) opacity 1"}));
  EXPECT_FALSE(kestrun::EmailHeightCache::emailMarkedAsUnread("E1")) << "only the button marks by hand";
}

TEST_F(EmailHeaderViewTest, ClicksGoToTheRow) {
  auto view = header(store({"E1", "anna", {"bob"}}), ThreadRowStateExpanded);
  view->expanderButton()->performClick();
  // The point lies inside the from line, but the event is handed to the views directly, so no hit
  // testing takes part.
  const kui::Event down = kui::Event::mouse(kui::EventType::kLeftMouseDown, {40, 20});
  view->mouseDown(down);
  // The from line passes its clicks on to the header.
  view->fromLabel()->mouseDown(down);
  EXPECT_EQ(controller_->calls, (std::vector<std::string>{"popupClicked", "headerClicked", "headerClicked"}));

  // Without a controller a click must be harmless and reach nobody, so the count stays at three.
  view->setController({});
  view->expanderButton()->performClick();
  EXPECT_EQ(controller_->calls.size(), 3u);
}

}  // namespace
}  // namespace kestrun_test
