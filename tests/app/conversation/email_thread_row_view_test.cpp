// The conversation's e-mail row over a real core's store and recording web views: the height
// estimate, the layout of the open e-mail with the heights its page pushes, the clicks on the card
// and the header on the virtual clock, the body views as rows are re-targeted, the reply buttons
// and the drawing. Texts are measured by the fixed-advance measurer: font p (13 points) is 6.5
// points a character and 16.25 a line.
#include "app/conversation/email_thread_row_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/controls/palette.h"
#include "app/conversation/cell/email_body_text_view.h"
#include "app/conversation/cell/email_collapsed_view.h"
#include "app/conversation/compose_window_opener.h"
#include "app/conversation/email_body_web_view.h"
#include "app/conversation/email_expanded_view.h"
#include "app/conversation/email_web_view_cache.h"
#include "cell/email_header_fixture.h"
#include "fullbody/full_body_fixture.h"
#include "support/event_log.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/headless/recording_web_view.h"
#include "ui/kit/text_measurer.h"

namespace kestrun_test {
namespace {

using namespace std::chrono_literals;
using kestrun::EmailBodyTextView;
using kestrun::EmailBodyWebView;
using kestrun::EmailHeightCache;
using kestrun::EmailThreadRowView;
using kestrun::ThreadRowStateCollapsed;
using kestrun::ThreadRowStateDetailed;
using kestrun::ThreadRowStateExpanded;

// What the row tells the conversation view controller.
class RecordingDelegate : public kestrun::EmailThreadRowViewDelegate {
 public:
  void heightUpdateForRowWithEmailID(const std::string& emailID) override {
    journal.push_back("height " + emailID);
  }
  void replyFromEmail(const kestrun::Email& email) override { journal.push_back("reply " + email.emailID()); }
  void replyAllFromEmail(const kestrun::Email& email) override {
    journal.push_back("replyAll " + email.emailID());
  }
  void forwardFromEmail(const kestrun::Email& email) override {
    journal.push_back("forward " + email.emailID());
  }

  std::vector<std::string> journal;
};

class EmailThreadRowViewTest : public EmailHeaderTest {
 protected:
  // The row's width; its faces are 16 narrower.
  static constexpr double kWidth = 632;
  static constexpr double kFace = kWidth - 16;

  EmailThreadRowViewTest() {
    kui::TextMeasurer::setCurrent(nullptr);
    // Heights and pages an earlier test of the program left would answer for these e-mails.
    EmailHeightCache::purgeCache();
    kestrun::EmailWebViewCache::purgeWebViewCache();
    row_ = newRow();
  }
  ~EmailThreadRowViewTest() override { kestrun::EmailWebViewCache::purgeWebViewCache(); }

  std::shared_ptr<EmailThreadRowView> newRow() {
    std::shared_ptr<EmailThreadRowView> row = EmailThreadRowView::create();
    row->setDelegate(delegate_);
    row->setFrame({0, 0, kWidth, 100});
    return row;
  }

  // An e-mail of conversation "I" from Anna to Bob with the body text.
  static kestrun::Email body(const std::string& emailID, const std::string& text, bool isHTML) {
    Email row = message(emailID, "I", kCreatedAt);
    row.set_MFROMID("anna");
    row.set_CONVERSATION(text);
    row.set_CONVERSATIONISHTML(isHTML);
    store_rows({}, {row});
    change_store([&](DBContext& context) { context.addToRecipient("bob", emailID); });
    std::optional<kestrun::Email> email = kestrun::Api::emailWithID(emailID);
    EXPECT_TRUE(email.has_value()) << emailID;
    return *email;
  }
  static kestrun::Email html(const std::string& emailID, const std::string& text = "<p>Hello</p>") {
    return body(emailID, text, true);
  }
  static kestrun::Email plain(const std::string& emailID, const std::string& text = "Hello") {
    return body(emailID, text, false);
  }

  static kui::RecordingWebView& page(const EmailBodyWebView& view) {
    return dynamic_cast<kui::RecordingWebView&>(view.webView());
  }
  kui::RecordingWebView& page() const { return page(*row_->expandedView()->bodyWebView()); }
  // The page reports its height and asks to be measured again, as the body script does.
  void push(EmailBodyWebView& view, double height) {
    page(view).postMessage("kestrun", "kestrun", jsonette::Json::object{{"height", height}});
    page(view).postMessage("kestrun", "kestrun", jsonette::Json("kestrun://update_height"));
    loop_->advance(100ms);
  }
  void push(double height) { push(*row_->expandedView()->bodyWebView(), height); }

  // The body views among the open e-mail's subviews.
  static int bodyViews(const kestrun::EmailExpandedView& view) {
    int count = 0;
    for (const std::shared_ptr<kui::View>& subview : view.subviews()) {
      if (dynamic_cast<EmailBodyWebView*>(subview.get()) || dynamic_cast<EmailBodyTextView*>(subview.get()))
        ++count;
    }
    return count;
  }

  void clickHeader(int clickCount) {
    row_->expandedView()->headerView()->mouseDown(
        kui::Event::mouse(kui::EventType::kLeftMouseDown, {40, 20}, 0, 0, clickCount));
  }

  // A double click opens a real full-body window; these close it after the test.
  FullBodyWindows windows_{*services_};
  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
  std::shared_ptr<EmailThreadRowView> row_;
};

TEST_F(EmailThreadRowViewTest, HeightEstimates) {
  // 93 characters take two lines at 600 points (92 fit) but one at the row's 632 or the face's 616.
  const std::string line93(93, 'x');
  std::string accented;  // 300 characters in 600 bytes
  for (int i = 0; i < 300; ++i) accented += "\xC3\xA9";
  struct Case {
    const char* name;
    kestrun::Email email;
    bool expanded;
    double height;
  };
  const Case cases[] = {
      {"collapsed HTML", html("C1", std::string(2000, 'x')), false, 86},
      {"collapsed plain", plain("C2", std::string(2000, 'x')), false, 86},
      {"HTML of 500 characters", html("H1", std::string(500, 'x')), true, 150},
      {"HTML of 501 characters", html("H2", std::string(501, 'x')), true, 600},
      {"HTML of 300 two-byte characters", html("H3", accented), true, 150},
      {"plain measured at the width less 32", plain("P1", line93), true, 2 * 16.25 + 115},
      {"plain of three lines", plain("P2", "a\nb\nc"), true, 3 * 16.25 + 115},
      {"plain without text, shown as \"...\"", plain("P3", ""), true, 16.25 + 115},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(EmailThreadRowView::heightForCellForEmail(test.email, test.expanded, kWidth), test.height)
        << test.name;
  }

  EXPECT_EQ(EmailThreadRowView::heightForPlainTextConversation("", 600), 0);

  // A cached view answers the height it lays its page out with: 500 until the page reports one,
  // whatever the length of the text, then the reported height.
  auto cached = std::make_shared<EmailBodyWebView>();
  cached->displayEmailConversation("<p>x</p>", "A", "H1");
  kestrun::EmailWebViewCache::saveWebView(cached, "H1");
  EXPECT_EQ(EmailThreadRowView::heightForCellForEmail(cases[2].email, true, kWidth), 600);
  page(*cached).finishLoad();
  push(*cached, 320);
  EXPECT_EQ(EmailThreadRowView::heightForCellForEmail(cases[2].email, true, kWidth), 420);
}

// The open HTML e-mail: header at the top, the page 16 below it, the buttons in the bottom-right
// corner; the row follows each height the page pushes and tells the controller only of changes.
TEST_F(EmailThreadRowViewTest, HTMLRowLaysOutAndFollowsEachPushedHeight) {
  row_->displayEmail(html("E1"), ThreadRowStateExpanded, 2);
  const kestrun::EmailExpandedView& open = *row_->expandedView();
  ASSERT_TRUE(open.bodyWebView());
  EXPECT_FALSE(open.bodyTextView());
  EXPECT_EQ(open.headerView()->frame(), kui::Rect(0, 0, kFace, 48));
  // Before the page has loaded it is given the default height, 500.
  EXPECT_EQ(open.bodyWebView()->frame(), kui::Rect(26, 64, kFace - 48, 525));
  EXPECT_EQ(open.frame(), kui::Rect(0, 0, kFace, 613));
  EXPECT_EQ(open.forwardButton()->frame().origin, kui::Point(kFace - 34, 583));
  EXPECT_EQ(open.replyAllButton()->frame().origin, kui::Point(kFace - 67, 583));
  EXPECT_EQ(open.replyButton()->frame().origin, kui::Point(kFace - 100, 583));
  for (const auto& [button, image] :
       {std::pair{open.replyButton(), "reply"}, std::pair{open.replyAllButton(), "reply_all"},
        std::pair{open.forwardButton(), "forward"}}) {
    EXPECT_EQ(button->image().name, image);
    EXPECT_EQ(button->frame().size, kui::Size(20, 20)) << image;
  }
  EXPECT_EQ(EmailHeightCache::heightForEmailID("E1"), 613);
  EXPECT_EQ(delegate_->journal, std::vector<std::string>{"height E1"});

  page().finishLoad();
  push(300);
  EXPECT_EQ(open.bodyWebView()->frame(), kui::Rect(26, 64, kFace - 48, 325));
  EXPECT_EQ(open.forwardButton()->frame().origin, kui::Point(kFace - 34, 383));
  EXPECT_EQ(EmailHeightCache::heightForEmailID("E1"), 413);
  push(300);
  push(41.5);
  EXPECT_EQ(EmailHeightCache::heightForEmailID("E1"), 155);  // ceil(64 + 66.5 + 24)
  EXPECT_EQ(delegate_->journal, (std::vector<std::string>{"height E1", "height E1", "height E1"}))
      << "a report of the same height is not re-noted";

  // The face follows the row's width, and only a change of width lays it out again.
  row_->setFrameSize({kWidth + 100, 413});
  EXPECT_EQ(open.frame().width(), kFace + 100);
  row_->setFrameSize({kWidth + 100, 500});
  EXPECT_EQ(delegate_->journal.size(), 3u);
}

// A row bound before it has a width lays nothing out when its page reports: laid out at no width it
// would note a height of the e-mail that no row of it has. Its width lays it out.
TEST_F(EmailThreadRowViewTest, ARowWithoutWidthNotesNoHeight) {
  row_->setFrame({0, 0, 0, 100});
  row_->displayEmail(html("E1"), ThreadRowStateExpanded, 2);
  const double unnoted = EmailHeightCache::heightForEmailID("E1");
  page().finishLoad();
  push(300);
  EXPECT_EQ(EmailHeightCache::heightForEmailID("E1"), unnoted);
  EXPECT_TRUE(delegate_->journal.empty());

  row_->setFrame({0, 0, kWidth, 100});
  EXPECT_EQ(EmailHeightCache::heightForEmailID("E1"), 413);
  EXPECT_EQ(delegate_->journal, std::vector<std::string>{"height E1"});
}

// The text wraps at the face's width less 48 (568 points), narrower than the estimate's 600. The
// body's font is 14 points: 7 points a character, lines 17.5 high and 5 apart.
TEST_F(EmailThreadRowViewTest, PlainRowWrapsItsTextWithinTheFace) {
  // 83 characters take 581 points: one line at the face less 32 (584) or more, two at 568.
  row_->displayEmail(plain("E1", "First line\n" + std::string(83, 'x') + "\nThird"), ThreadRowStateExpanded,
                     2);
  const kestrun::EmailExpandedView& open = *row_->expandedView();
  ASSERT_TRUE(open.bodyTextView());
  EXPECT_FALSE(open.bodyWebView());
  EXPECT_EQ(open.bodyTextView()->frame(), kui::Rect(26, 64, kFace - 48, 4 * 17.5 + 3 * 5));
  EXPECT_EQ(open.forwardButton()->frame().origin, kui::Point(kFace - 34, 143));  // 64 + 85 + 24 - 30
  EXPECT_EQ(open.replyAllButton()->frame().origin, kui::Point(kFace - 67, 143));
  EXPECT_EQ(open.replyButton()->frame().origin, kui::Point(kFace - 100, 143));
  EXPECT_EQ(EmailHeightCache::heightForEmailID("E1"), 173);
  EXPECT_FALSE(open.bodyTextView()->isEditable());
  EXPECT_TRUE(open.bodyTextView()->isSelectable());

  // Collapsed, the card alone shows, laid out at the face width.
  row_->displayEmail(plain("E2"), ThreadRowStateCollapsed, 2);
  EXPECT_TRUE(row_->expandedView()->isHidden());
  EXPECT_FALSE(row_->collapsedView()->isHidden());
  EXPECT_EQ(row_->collapsedView()->frame().width(), kFace);
  EXPECT_EQ(EmailHeightCache::heightForEmailID("E2"), row_->collapsedView()->frame().height());
}

TEST_F(EmailThreadRowViewTest, ASingleHeaderClickTogglesDetailsAfterAPauseADoubleClickNever) {
  ScopedEventLog events(dir_.file("events"));
  row_->displayEmail(html("E1"), ThreadRowStateExpanded, 2);
  clickHeader(1);
  loop_->advance(199ms);
  EXPECT_EQ(row_->state(), ThreadRowStateExpanded);
  loop_->advance(1ms);
  EXPECT_EQ(row_->state(), ThreadRowStateDetailed);
  EXPECT_EQ(row_->expandedView()->headerView()->state(), ThreadRowStateDetailed);
  EXPECT_EQ(EmailHeightCache::stateForEmailID("E1"), ThreadRowStateDetailed);
  EXPECT_GT(EmailHeightCache::heightForEmailID("E1"), 613) << "the detailed header is taller";
  EXPECT_EQ(delegate_->journal.back(), "height E1");

  // A double click: the first click's pause is cut short by the second.
  clickHeader(1);
  loop_->advance(100ms);
  clickHeader(2);
  loop_->advance(1s);
  EXPECT_EQ(row_->state(), ThreadRowStateDetailed);
  EXPECT_FALSE(row_->headerClickPending());

  clickHeader(1);
  loop_->advance(200ms);
  EXPECT_EQ(row_->state(), ThreadRowStateExpanded);
  EXPECT_EQ(EmailHeightCache::stateForEmailID("E1"), ThreadRowStateExpanded);
  EXPECT_EQ(EmailHeightCache::heightForEmailID("E1"), 613);
  // Only opening the details counts; the double click logged the full body's opening.
  EXPECT_EQ(events.eventTypes(),
            (std::vector<std::string>{"user_viewed_email_details", "user_opened_item_detail"}));
}

// A row re-targeted within the pause of a click toggles neither e-mail, whatever the new state.
TEST_F(EmailThreadRowViewTest, ARetargetedRowNeverTogglesLate) {
  const kestrun::Email first = html("E1");
  const kestrun::Email second = plain("E2");
  for (kestrun::ThreadRowState next : {ThreadRowStateExpanded, ThreadRowStateCollapsed}) {
    row_->displayEmail(first, ThreadRowStateExpanded, 2);
    clickHeader(1);
    loop_->advance(100ms);
    row_->displayEmail(second, next, 2);
    EXPECT_NO_THROW(loop_->advance(1s));
    EXPECT_EQ(row_->state(), next);
    EXPECT_EQ(EmailHeightCache::stateForEmailID("E1"), ThreadRowStateCollapsed) << "never recorded";
    EXPECT_EQ(EmailHeightCache::stateForEmailID("E2"), ThreadRowStateCollapsed);
  }
  EXPECT_THROW(row_->expanderClicked(), std::logic_error) << "a collapsed row has no details";
}

// The card fades into the open e-mail in 0.25 s, the state is recorded for reuse, and the reply
// buttons show for the mouse that clicked.
TEST_F(EmailThreadRowViewTest, ClickOnTheCardExpandsWithAFade) {
  row_->displayEmail(plain("E1"), ThreadRowStateCollapsed, 2);
  row_->collapsedView()->mouseDown(kui::Event::mouse(kui::EventType::kLeftMouseDown, {30, 30}));
  EXPECT_EQ(row_->state(), ThreadRowStateExpanded);
  EXPECT_EQ(EmailHeightCache::stateForEmailID("E1"), ThreadRowStateExpanded);
  EXPECT_EQ(row_->expandedView()->frame().size, kui::Size(kFace, EmailHeightCache::heightForEmailID("E1")));
  EXPECT_FALSE(row_->expandedView()->isHidden());
  EXPECT_FALSE(row_->collapsedView()->isHidden()) << "fading out";
  EXPECT_EQ(row_->collapsedView()->alpha(), 0);
  EXPECT_EQ(row_->expandedView()->alpha(), 1);
  EXPECT_EQ(row_->expandedView()->replyButton()->alpha(), 1);
  loop_->advance(249ms);
  EXPECT_FALSE(row_->collapsedView()->isHidden()) << "still fading";
  loop_->advance(1ms);
  EXPECT_TRUE(row_->collapsedView()->isHidden());
  EXPECT_EQ(row_->collapsedView()->alpha(), 1) << "whole again for its next showing";

  // Re-targeted to a collapsed e-mail during the fade: its end leaves the card showing.
  row_->displayEmail(plain("E2"), ThreadRowStateCollapsed, 2);
  row_->collapsedView()->mouseDown(kui::Event::mouse(kui::EventType::kLeftMouseDown, {30, 30}));
  row_->displayEmail(plain("E3"), ThreadRowStateCollapsed, 2);
  loop_->advance(1s);
  EXPECT_FALSE(row_->collapsedView()->isHidden());
  EXPECT_EQ(row_->collapsedView()->alpha(), 1);
  EXPECT_TRUE(row_->expandedView()->isHidden());
}

TEST_F(EmailThreadRowViewTest, ARowHoldsOneBodyViewWhicheverKindCameBefore) {
  const kestrun::Email h1 = html("H1");
  const kestrun::Email h2 = html("H2");
  row_->displayEmail(plain("P1"), ThreadRowStateExpanded, 2);
  row_->displayEmail(h1, ThreadRowStateExpanded, 2);
  EXPECT_EQ(bodyViews(*row_->expandedView()), 1);
  EXPECT_FALSE(row_->expandedView()->bodyTextView());
  const std::shared_ptr<EmailBodyWebView> page1 = row_->expandedView()->bodyWebView();
  EXPECT_EQ(kestrun::EmailWebViewCache::cachedWebViewForEmail("H1"), page1) << "stored before it loads";
  page(*page1).finishLoad();

  row_->displayEmail(h2, ThreadRowStateExpanded, 2);
  EXPECT_EQ(bodyViews(*row_->expandedView()), 1);
  const std::shared_ptr<EmailBodyWebView> page2 = row_->expandedView()->bodyWebView();
  EXPECT_NE(page2, page1);
  EXPECT_EQ(page1->bodyDelegate(), nullptr) << "the row let go of the page it no longer shows";

  row_->displayEmail(plain("P2"), ThreadRowStateExpanded, 2);
  EXPECT_EQ(bodyViews(*row_->expandedView()), 1);
  EXPECT_FALSE(row_->expandedView()->bodyWebView());
  EXPECT_FALSE(page(*page2).isLoading());

  // A loaded page comes back from the cache as it is, once per conversation display.
  row_->displayEmail(h1, ThreadRowStateExpanded, 2);
  row_->displayEmail(h1, ThreadRowStateDetailed, 2);
  EXPECT_EQ(row_->expandedView()->bodyWebView(), page1);
  EXPECT_EQ(page(*page1).loads().size(), 1u);
  // One stopped before it finished comes back too, and loads again: in the same view, whose web
  // process a new view might not share.
  EXPECT_TRUE(page2->needsLoad());
  row_->displayEmail(h2, ThreadRowStateExpanded, 2);
  EXPECT_EQ(row_->expandedView()->bodyWebView(), page2);
  EXPECT_TRUE(page(*page2).isLoading());
  EXPECT_EQ(page(*page2).loads().size(), 2u);
  EXPECT_EQ(kestrun::EmailWebViewCache::cachedWebViewForEmail("H2"), page2);
}

// A page moves with its e-mail into the row that shows it now; the row it left, showing another
// e-mail, neither stops it nor takes it back.
TEST_F(EmailThreadRowViewTest, APageMovesWithItsEmailBetweenRows) {
  const kestrun::Email h1 = html("H1");
  row_->displayEmail(h1, ThreadRowStateExpanded, 2);
  const std::shared_ptr<EmailBodyWebView> moving = row_->expandedView()->bodyWebView();
  std::shared_ptr<EmailThreadRowView> other = newRow();
  other->displayEmail(h1, ThreadRowStateExpanded, 2);
  EXPECT_EQ(other->expandedView()->bodyWebView(), moving);
  EXPECT_EQ(moving->superview(), other->expandedView().get());

  // Laid out again before it is re-targeted (a width change), the row it left does not move the
  // page, and answers the height the e-mail has in the other row.
  const kui::Rect placed = moving->frame();
  delegate_->journal.clear();
  row_->setFrameSize({kWidth + 100, 100});
  EXPECT_EQ(moving->frame(), placed);
  EXPECT_EQ(row_->expandedView()->frame(), kui::Rect(0, 0, kFace + 100, 613));
  EXPECT_TRUE(delegate_->journal.empty());

  row_->displayEmail(plain("P1"), ThreadRowStateExpanded, 2);
  EXPECT_TRUE(page(*moving).isLoading());
  EXPECT_EQ(moving->superview(), other->expandedView().get());
  delegate_->journal.clear();
  page(*moving).finishLoad();
  push(*moving, 200);
  EXPECT_EQ(EmailHeightCache::heightForEmailID("H1"), 313);
  EXPECT_EQ(delegate_->journal, std::vector<std::string>{"height H1"});
}

TEST_F(EmailThreadRowViewTest, ReplyButtonsShowOnlyUnderTheMouseAndReachTheController) {
  row_->displayEmail(html("E1"), ThreadRowStateExpanded, 2);
  const kestrun::EmailExpandedView& open = *row_->expandedView();
  auto buttonsAlpha = [&] {
    return std::vector<double>{open.replyButton()->alpha(), open.replyAllButton()->alpha(),
                               open.forwardButton()->alpha()};
  };
  EXPECT_EQ(buttonsAlpha(), std::vector<double>(3, 0));
  row_->mouseEntered(kui::Event());
  EXPECT_EQ(buttonsAlpha(), std::vector<double>(3, 1));
  EXPECT_NE(open.replyButton()->layer().animation("opacity"), nullptr) << "faded in";
  row_->mouseExited(kui::Event());
  EXPECT_EQ(buttonsAlpha(), std::vector<double>(3, 0));

  // Every redisplay hides them at once, fade and all.
  const kestrun::Email next = plain("E2");
  for (kestrun::ThreadRowState state : {ThreadRowStateExpanded, ThreadRowStateDetailed}) {
    row_->mouseEntered(kui::Event());
    row_->displayEmail(next, state, 2);
    EXPECT_EQ(buttonsAlpha(), std::vector<double>(3, 0));
    EXPECT_EQ(open.replyButton()->layer().animation("opacity"), nullptr);
  }

  delegate_->journal.clear();
  open.replyButton()->performClick();
  open.replyAllButton()->performClick();
  open.forwardButton()->performClick();
  EXPECT_EQ(delegate_->journal, (std::vector<std::string>{"reply E2", "replyAll E2", "forward E2"}));

  // A collapsed row has nothing to show under the mouse.
  row_->displayEmail(plain("E3"), ThreadRowStateCollapsed, 2);
  row_->mouseEntered(kui::Event());
  EXPECT_EQ(buttonsAlpha(), std::vector<double>(3, 0));
}

// A mail link asks for a compose window filled from it, with the scheme the compose window reads
// (lower case); a bare address, as the plain body finds it in the text, one addressed to it.
TEST_F(EmailThreadRowViewTest, AMailLinkInTheBodyAsksForAComposeWindow) {
  auto opener = std::make_shared<RecordingOpener>();
  kestrun::ComposeWindowOpener::setCurrent(opener);
  row_->displayEmail(plain("E1", "Write to ann@x.example"), ThreadRowStateExpanded, 2);
  EmailBodyTextView& text = *row_->expandedView()->bodyTextView();
  const struct {
    const char* link;
    const char* opened;
  } cases[] = {
      {"mailto:ann@x.example?subject=Hi", "url mailto:ann@x.example?subject=Hi"},
      {"MAILTO:ann@x.example", "url mailto:ann@x.example"},
      {"MailTo:Ann@X.example?subject=MAILTO:", "url mailto:Ann@X.example?subject=MAILTO:"},
      {"ann@x.example", "address ann@x.example"},
      {"Ann.Lee@X.Example", "address Ann.Lee@X.Example"},
  };
  for (const auto& test : cases) {
    opener->opened.clear();
    text.clickedOnLink(text, test.link, 0);
    EXPECT_EQ(opener->opened, std::vector<std::string>{test.opened}) << test.link;
  }

  opener->opened.clear();
  kestrun::ComposeWindowOpener::setCurrent({});
  text.clickedOnLink(text, "mailto:bob@x.example", 0);  // no main window: nothing opens
  EXPECT_TRUE(opener->opened.empty());
}

// A double click on the header opens the e-mail in a window of its own, once however often, and
// leaves the details as they were.
TEST_F(EmailThreadRowViewTest, ADoubleClickOnTheHeaderOpensOneFullBodyWindow) {
  row_->displayEmail(html("E1"), ThreadRowStateDetailed, 2);
  for (int i = 0; i < 2; ++i) {
    clickHeader(1);
    clickHeader(2);
    loop_->advance(1s);
  }
  const auto& open = FullBodyWindows::controller()->emailIDToWindows();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open.begin()->first, "E1");
  EXPECT_EQ(row_->state(), ThreadRowStateDetailed);
  EXPECT_EQ(row_->expandedView()->headerView()->state(), ThreadRowStateDetailed);
}

TEST_F(EmailThreadRowViewTest, TheHeadersPopOutButtonOpensTheFullBodyWindow) {
  row_->displayEmail(plain("E1"), ThreadRowStateExpanded, 2);
  row_->expandedView()->headerView()->expanderButton()->performClick();
  const auto& open = FullBodyWindows::controller()->emailIDToWindows();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open.begin()->first, "E1");
  EXPECT_EQ(row_->state(), ThreadRowStateExpanded);
}

TEST_F(EmailThreadRowViewTest, TheOpenEmailDrawsItsOutlineAndALineUnderTheHeader) {
  row_->displayEmail(html("E1"), ThreadRowStateExpanded, 2);
  const kestrun::EmailExpandedView& open = *row_->expandedView();
  kui::RecordingDrawContext context;
  row_->expandedView()->drawRect(context, open.bounds());
  const std::string border = kestrun::PellavineColor::kestrunBorderColor().hex();
  EXPECT_EQ(context.operations(),
            (std::vector<std::string>{
                "stroke roundedRect((0.5, 0.5, 615, 612) radii 4 4 4 4) " + border + " width 1",
                "fill rect(16, 48, 584, 1) " + border}));
}

}  // namespace
}  // namespace kestrun_test
