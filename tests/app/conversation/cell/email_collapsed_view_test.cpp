// The collapsed e-mail card: its snippet, its geometry, its from line and its clicks, over e-mails
// the core made from server documents. The card's fonts are 14 points: each character is 7 points
// wide and a line 17.5 points high.
#include "app/conversation/cell/email_collapsed_view.h"

#include <gtest/gtest.h>
#include <jansson.h>

#include <memory>
#include <string>
#include <vector>

#include "app/bridge/date_text.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "core/model/memory_context.h"
#include "ui/kit/event.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/window.h"
#include "values_fixture.h"

namespace kestrun_test {
namespace {

using EmailValue = kestrun::Email;
using kestrun::EmailCollapsedView;
using kestrun::PellavineColor;
using kestrun::PellavineFont;

// Puts e-mails through the collapsed card and checks what it shows, where it places it and whom it
// tells of a click. The fixture builds a server document, lets the core turn it into a stored
// object, sets the body fields on that object and wraps it for the card. The card must be given
// its e-mail and a width before it is laid out, since the from line is built only then. This
// recording row counts expansions apart from all other callbacks, so a click that calls the wrong
// one shows up.
class RecordingRow : public kestrun::EmailThreadCellController {
 public:
  void collapsedViewClicked() override { ++expansions; }
  void headerClicked(const kui::Event& /*event*/) override { ++others; }
  void replyButtonPressed() override { ++others; }
  void replyAllButtonPressed() override { ++others; }
  void forwardButtonPressed() override { ++others; }
  void webviewHeightChanged() override { ++others; }
  void popupClicked() override { ++others; }
  int expansions = 0;
  int others = 0;
};

class EmailCollapsedViewTest : public ValuesTest {
 protected:
  // The e-mail counter starts at zero for each test, so the ids begin again at E1; emptying the
  // store before and after keeps one test's objects from meeting another's.
  EmailCollapsedViewTest() { memory_.clearStore(); }
  ~EmailCollapsedViewTest() override { memory_.clearStore(); }

  // An e-mail from Ann to `to` (JSON of an address and name) with the given body: the people come
  // from the server's document, the body is set as the e-mail's row holds it.
  EmailValue email(const std::string& conversation, bool isHTML = false, const std::string& preview = "",
                   const std::string& to = R"({"address":"bob@x.example","name":"Bob Stone"})") {
    // A new id for each call, E1, E2 and so on, makes a new e-mail instead of updating the last
    // one. The recipient is spliced in as it stands, so it must already be valid JSON.
    const std::string document = R"({"_id":"E)" + std::to_string(++emails_) +
                                 R"(","acct_id":"A","created_at":1700000000000,)"
                                 R"("from":{"address":"ann@x.example","name":"Ann Lee"},"to":[)" + to + "]}";
    json_error_t error;
    json_t* parsed = json_loads(document.c_str(), 0, &error);
    // An EXPECT, because an ASSERT returns without a value and can't be used in a function that
    // returns one.
    EXPECT_NE(parsed, nullptr) << error.text;
    // The cast isn't checked at run time; it relies on the entity name "email" yielding a KSEmail.
    auto object = std::static_pointer_cast<KSEmail>(KestrunContext::applyServerDocument(parsed, "email", "_id", &memory_));
    // The parser returned a reference that this function owns, so it is given back once the
    // document has been applied.
    json_decref(parsed);
    object->set_CONVERSATION(conversation);
    object->set_CONVERSATIONISHTML(isHTML);
    object->set_PREVIEW(preview);
    return EmailValue(object);
  }

  // Shows the e-mail and lays the card out at `width`.
  kui::Size show(const EmailValue& value, double width, uint64_t people = 3) {
    // Starts from an empty card, as the same card is used for many e-mails in one test. The width
    // has to be set before the layout that wraps and measures the text.
    card_->reset();
    card_->showEmail(value, people);
    card_->setPreferredMaxLayoutWidth(width);
    return card_->updateLayoutAndReturnContentSize();
  }

  MemoryContext memory_;
  int emails_ = 0;
  std::shared_ptr<RecordingRow> row_ = std::make_shared<RecordingRow>();
  std::shared_ptr<EmailCollapsedView> card_ = std::make_shared<EmailCollapsedView>(row_);
};

TEST_F(EmailCollapsedViewTest, TheSnippetKeepsAtMostTwoLinesAndAnHTMLConversationShowsItsPreview) {
  struct Case {
    const char* what;
    std::string conversation;
    bool isHTML;
    std::string snippet;
  };
  // Each case also has the preview "Lunch?", so the plain ones prove that it is ignored and the
  // HTML one that the conversation is. The dots follow a second line whether or not a third
  // exists.
  const Case cases[] = {
      {"one line", "See you at noon", false, "See you at noon"},
      {"two lines", "See you\nat noon", false, "See you\nat noon..."},
      {"three lines", "See you\nat noon\nAnn", false, "See you\nat noon..."},
      {"an HTML conversation", "a\nb\nc", true, "Lunch?"},
  };
  for (const Case& c : cases) {
    const EmailValue value = email(c.conversation, c.isHTML, "Lunch?");
    show(value, 400);
    EXPECT_EQ(card_->textView()->string(), c.snippet) << c.what;
    EXPECT_EQ(card_->dateLabel()->string(), kestrun::KestrunUtilsDate::emailDateString(value.createdAt()));
  }

  card_->reset();
  for (const auto& label : {card_->fromLabel(), card_->dateLabel(), card_->textView()}) EXPECT_EQ(label->string(), "");
}

TEST_F(EmailCollapsedViewTest, GeometryHoldsTheSnippetWithin32Points) {
  struct Case {
    const char* what;
    std::string conversation;
    double width;
    double snippetHeight;
    kui::Size size;
  };
  // With the snippet held to 32, the height is 18 + 16 + 5 + 32 + 16 = 87. Both sides of the card
  // are rounded up to whole points, so a width of 400.25 gives 401.
  const Case cases[] = {
      // 18 + 16 + 5 + 17.5 + 16 = 72.5, rounded up.
      {"one line", "See you at noon", 400, 17.5, {400, 73}},
      // Two lines would be 35.
      {"two lines held to 32", "See you\nat noon", 400, 32, {400, 87}},
      {"a long line wrapped many times", std::string(40, 'x') + " " + std::string(40, 'y') + " end", 200, 32, {200, 87}},
      {"a fractional width", "See you at noon", 400.25, 17.5, {401, 73}},
  };
  for (const Case& c : cases) {
    const double w = c.width;
    EXPECT_EQ(show(email(c.conversation), w), c.size) << c.what;
    // The labels are placed from the width as given, not from the rounded size: at 400.25 the from
    // line is 307.25 wide.
    EXPECT_EQ(card_->fromLabel()->frame(), kui::Rect(26, 18, w - 93, 16)) << c.what;
    EXPECT_EQ(card_->textView()->frame(), kui::Rect(26, 39, w - 48, c.snippetHeight)) << c.what;
    // The date's frame spans nearly the whole card and overlaps the from line; only its right
    // alignment keeps the text at the far end.
    EXPECT_EQ(card_->dateLabel()->frame(), kui::Rect(32, 18, w - 42, 17.5)) << c.what;
    // The date is right-aligned: its line ends 10 points from the card's right edge.
    const kui::TextLayout date = card_->dateLabel()->lineFragments();
    ASSERT_EQ(date.lines.size(), 1u) << c.what;
    // The line's rectangle is relative to the label, so the label's left edge is added: at 400 the
    // frame runs from 32 to 390, which is 10 short of the card's edge.
    EXPECT_DOUBLE_EQ(card_->dateLabel()->frame().minX() + date.lines[0].rect.maxX(), w - 10) << c.what;
  }

  // Both lines of a two-line snippet draw, the second cut at 32 points.
  show(email("See you\nat noon"), 400);
  kui::RecordingDrawContext drawn;
  card_->textView()->drawRect(drawn, card_->textView()->bounds());
  std::vector<std::string> texts;
  // Keeps each text operation up to the first " at", which drops the position. The snippet's own
  // "at noon" survives because a quote, not a space, stands before it.
  for (const std::string& op : drawn.operations())
    if (op.starts_with("text")) texts.push_back(op.substr(0, op.find(" at")));
  EXPECT_EQ(texts, (std::vector<std::string>{"text \"See you\"", "text \"at noon...\""}));

  // Narrower than its margins: no label gets a negative width.
  for (const double w : {0.0, 40.0}) {
    // At 40 points each of the plain formulas falls below zero: 40 - 93 = -53, 40 - 48 = -8 and 40
    // - 42 = -2, so the widths have to be clamped.
    show(email("See you at noon"), w);
    for (const auto& label : {card_->fromLabel(), card_->dateLabel(), card_->textView()})
      EXPECT_GE(label->frame().width(), 0) << w;
  }
}

TEST_F(EmailCollapsedViewTest, OnlyTheWordToIsInTheDefaultFont) {
  const kui::Font& highlight = PellavineFont::emailCollapsedHeaderHighlightFont();
  const kui::Font& plain = PellavineFont::emailCollapsedHeaderDefaultFont();
  card_->showEmail(email("hi"), 3);
  EXPECT_EQ(card_->fromLabel()->string(), "") << "built at layout";

  card_->setPreferredMaxLayoutWidth(400);
  card_->updateLayoutAndReturnContentSize();
  const kui::AttributedText& line = card_->fromLabel()->attributedString();
  const size_t to = line.text().find(" to ");
  ASSERT_NE(to, std::string::npos) << line.text();
  ASSERT_EQ(line.runs().size(), 3u) << line.text();
  EXPECT_EQ(line.runs()[0].range, (kui::TextRange{0, to}));
  // The middle run is four characters long because it takes in the spaces on both sides of the
  // word.
  EXPECT_EQ(line.runs()[1].range, (kui::TextRange{to, 4}));
  const kui::Font fonts[] = {highlight, plain, highlight};
  for (size_t i = 0; i < 3; ++i) {
    const kui::TextAttributes& attributes = line.runs()[i].attributes;
    EXPECT_EQ(attributes.font, fonts[i]) << i;
    // The colour and the truncation are the same in all three runs; only the font tells them
    // apart.
    EXPECT_EQ(attributes.foregroundColor, PellavineColor::kestrunMediumGrayColor()) << i;
    ASSERT_TRUE(attributes.paragraphStyle) << i;
    EXPECT_EQ(attributes.paragraphStyle->lineBreakMode, kui::LineBreakMode::kTruncatingTail) << i;
  }

  // Two people, the user and Ann: the sender's name alone, styled as one.
  show(email("hi", false, "", R"({"address":"me@home.example","name":"Maya"})"), 400, 2);
  const kui::AttributedText& alone = card_->fromLabel()->attributedString();
  EXPECT_EQ(alone.text().find(" to "), std::string::npos) << alone.text();
  ASSERT_EQ(alone.runs().size(), 1u) << alone.text();
  EXPECT_EQ(alone.runs()[0].attributes.font, highlight);
}

TEST_F(EmailCollapsedViewTest, TheCardIsARoundedLightRectAndAClickAnywhereExpands) {
  const kui::Size size = show(email("See you at noon"), 400);
  // Laying out returns a size but the tests place the card themselves. At the origin, points in
  // the window's content are also points in the card, which the clicks below rely on.
  card_->setFrame({kui::Point(), size});
  kui::RecordingDrawContext context;
  card_->drawRect(context, card_->bounds());
  EXPECT_EQ(context.operations(),
            (std::vector<std::string>{"fill roundedRect((0, 0, 400, 73) radii 4 4 4 4) " +
                                      PellavineColor::kestrunLightestGrayColor().hex()}));

  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 500, 300), kui::kWindowStyleTitled);
  window->contentView()->addSubview(card_);
  for (kui::Point at : {kui::Point{30, 45}, kui::Point{40, 22}, kui::Point{380, 22}, kui::Point{5, 5}}) {
    // The first point is in the snippet, the second in the overlap of the from line and the date,
    // the third right of the from line's end at 333, and the last outside all labels. Each press
    // and release must count as one expansion.
    window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, at));
    window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, at));
  }
  EXPECT_EQ(row_->expansions, 4) << "snippet, from line, date and the bare card";
  EXPECT_EQ(row_->others, 0);

  row_.reset();  // the row went: a click reaches nobody
  // Nothing is asserted after this; the press only has to return without touching a row that is
  // gone.
  window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, {5, 5}));
}

}  // namespace
}  // namespace kestrun_test
