// The styled text of plain bodies: ranges from the server, each styling's attributes, links found
// in the text beside the server's, indentation, the path without stylings, and the view's sizing
// and events.
#include "app/conversation/cell/kt_text_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/compose/email_template.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "plain_body_fixture.h"
#include "ui/kit/constraint.h"
#include "ui/kit/event.h"
#include "ui/kit/text_measurer.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::KSStyledLink;
using kestrun::KTTextView;
using kui::TextRange;

// Bodies go in through parseLinkStylesAndDecorateText() as an e-mail with a JSON list of stylings.
// Results are read in two places: links() for the stylings kept and their ranges, and the
// attributed string for what is shown.
class KTTextViewTest : public PlainBodyTest {
 protected:
  // A new view filled from the e-mail's new part, at the expanded cell's width.
  static std::shared_ptr<KTTextView> filled(const std::string& text, const std::string& stylings,
                                            double width = 450) {
    // The frame stays 450 wide whatever width is passed. The parameter is only the reference width
    // handed to the parser, which matters for indentation.
    auto view = std::make_shared<KTTextView>(kui::Rect(0, 0, 450, 100));
    view->parseLinkStylesAndDecorateText(email(text, stylings), width, false);
    return view;
  }

  // Takes an offset in UTF-8 bytes, whereas the ranges of links() count UTF-16 units. The two
  // agree for ASCII text only, so tests with other characters must convert.
  static kui::TextAttributes at(const KTTextView& view, size_t byte) {
    return view.attributedString().attributesAt(byte);
  }
};

TEST_F(KTTextViewTest, ServerRangesAreKeptInsideTheText) {
  // "Hello, world" is 12 code units; each case makes one bold styling.
  struct Case {
    // Raw JSON members, pasted behind the type, so that a case can leave a member out or give it
    // the wrong kind of value.
    std::string fields;
    std::optional<TextRange> kept;  // the link's range, when it is kept
    // The bold bytes expected in the text. A length of 0 means that none are bold.
    size_t firstBold;
    size_t boldLength;
  };
  // The start is settled first and the length is then cut to what is left. For 9 and 10 that
  // leaves 12 - 9 = 3 units, and for 3 and 1e300 it leaves 9. A negative index moves to 0 without
  // shortening the length, so -3 and 4 give 0 to 4, and the fraction 2.7 is cut to 2.
  const std::vector<Case> cases = {
      {R"("index":2,"length":3)", TextRange{2, 3}, 2, 3},
      {R"("index":12,"length":3)", std::nullopt, 0, 0},       // at the end
      {R"("index":400,"length":3)", std::nullopt, 0, 0},      // past it
      {R"("index":9,"length":10)", TextRange{9, 3}, 9, 3},    // cut at the end
      {R"("index":-3,"length":4)", TextRange{0, 4}, 0, 4},    // a negative index counts as 0
      {R"("index":2,"length":-5)", std::nullopt, 0, 0},       // a negative length too
      {R"("length":5)", TextRange{0, 5}, 0, 5},               // no index
      {R"("index":"3","length":2)", TextRange{0, 2}, 0, 2},   // an index that is not a number
      {R"("index":2.7,"length":2)", TextRange{2, 2}, 2, 2},
      {R"("index":3,"length":1e300)", TextRange{3, 9}, 3, 9},
  };
  for (const Case& c : cases) {
    auto view = filled("Hello, world", R"([{"type":2,)" + c.fields + "}]");
    SCOPED_TRACE(c.fields);
    // A styling whose range ends up empty is dropped altogether and leaves no entry behind. The
    // check has to stop the test, as the first entry is read next.
    ASSERT_EQ(view->links().size(), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_EQ(view->links()[0].range(), *c.kept);
    }
    // Checks the whole text and not just the range, so a styling that spills over by one character
    // is noticed.
    for (size_t byte = 0; byte < 12; ++byte) {
      bool bold = byte >= c.firstBold && byte < c.firstBold + c.boldLength;
      EXPECT_EQ(at(*view, byte).font,
                bold ? kestrun::PellavineFont::emailBodyBoldFont() : kestrun::PellavineFont::emailBodyDefaultFont())
          << "byte " << byte;
    }
    EXPECT_EQ(view->string(), "Hello, world");
  }
}

TEST_F(KTTextViewTest, RangesCountUtf16AndEdgesInsideAPairMoveToItsStart) {
  // "é" is 2 bytes and 1 unit, the emoji 4 bytes and 2 units: "aé😀b" is units a0 é1 😀2-3 b4.
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80" "b";
  // The first range covers units 3 to 5 and begins inside the emoji, so its start moves back to 2.
  // The third covers 1 to 3 and ends inside it, so its end moves back to 2 and only the é remains.
  // In bytes the é starts at 1, the emoji at 3 and the b at 7.
  auto view = filled(text, R"([{"type":3,"index":3,"length":2},{"type":2,"index":4,"length":1},)"
                           R"({"type":4,"index":1,"length":2}])");
  ASSERT_EQ(view->links().size(), 3u);
  // Starting in the pair's second half: from the pair's start.
  EXPECT_EQ(view->links()[0].range(), (TextRange{2, 3}));
  EXPECT_EQ(at(*view, 3).font, kestrun::PellavineFont::emailBodyItalicFont());
  EXPECT_EQ(view->links()[1].range(), (TextRange{4, 1}));
  // The first styling made the b italic as well. The second one comes later in the list and
  // replaces the font.
  EXPECT_EQ(at(*view, 7).font, kestrun::PellavineFont::emailBodyBoldFont()) << "the b, at byte 7";
  // Ending in the pair's second half: the pair is left out.
  EXPECT_EQ(view->links()[2].range(), (TextRange{1, 1}));
  EXPECT_EQ(at(*view, 1).underlineStyle, 1);
  EXPECT_FALSE(at(*view, 3).underlineStyle);

  // In the first styling both edges move from 3 to 2. In the second the end moves from 3 to 2,
  // where the range starts. Neither covers a character any more.
  auto inside = filled(text, R"([{"type":2,"index":3,"length":0},{"type":2,"index":2,"length":1}])");
  EXPECT_TRUE(inside->links().empty()) << "both end up empty";
}

// A stored body with a stray byte (Latin-1 text in a UTF-8 body) keeps its stylings and links: the
// byte counts as one character, as in the server's ranges, and shows as U+FFFD.
TEST_F(KTTextViewTest, AStrayByteKeepsEveryStyling) {
  // The stray byte is unit 17, after four characters of "see " and thirteen of the URL, so the
  // second styling begins at the space behind it.
  const std::string text = "see https://x.org\xB0 tail";
  auto view = filled(text, R"([{"type":2,"index":0,"length":3},{"type":3,"index":18,"length":4}])");
  EXPECT_EQ(view->string(), "see https://x.org\xEF\xBF\xBD tail");
  EXPECT_EQ(at(*view, 0).font, kestrun::PellavineFont::emailBodyBoldFont());
  // U+FFFD takes three bytes in the shown text, 17 to 19. The space is therefore at byte 20 and
  // the t of "tail" at byte 21, although it is unit 19.
  EXPECT_EQ(at(*view, 21).font, kestrun::PellavineFont::emailBodyItalicFont()) << "tail, after the stray byte";
  ASSERT_EQ(view->links().size(), 3u) << "two stylings and the found link";
  // The found link covers units 4 to 17 and stops right before the replaced byte.
  EXPECT_EQ(view->links()[2].range(), (TextRange{4, 13}));
  EXPECT_EQ(at(*view, 4).underlineStyle, 1);
}

TEST_F(KTTextViewTest, EachTypeStylesItsRange) {
  const kui::TextAttributes& body = kestrun::KestrunTextAttributes::emailBodyAttributes();
  const kui::Color& blue = kestrun::PellavineColor::systemBlueColor();
  struct Case {
    std::string styling;  // over "0123456789", from 2, 4 long
    // Whether the styling leaves an entry in links(). An entry can be kept and still change
    // nothing in the text.
    bool kept;
    kui::TextAttributes expected;  // at byte 3
  };
  // Starts from a copy of the body's attributes, so a case names just what its type changes and
  // the comparison also catches changes it should not make.
  auto with = [&](auto change) {
    kui::TextAttributes attributes = body;
    change(attributes);
    return attributes;
  };
  // The look of a link does not depend on its target: without a usable one the text is still blue
  // and underlined, but nothing is attached to open.
  auto link = [&](std::optional<std::string> target) {
    return with([&](kui::TextAttributes& a) {
      a.foregroundColor = blue;
      a.underlineStyle = 1;
      a.link = target;
    });
  };
  // Unusable data costs a styling its effect but not its entry: an indentation given as the string
  // "10" is kept and leaves the body as it was. An unknown, missing or non-numeric type drops the
  // styling entirely.
  const std::vector<Case> cases = {
      {R"("type":1,"data":"https://x.example/a")", true, link("https://x.example/a")},
      {R"("type":1)", true, link(std::nullopt)},
      {R"("type":1,"data":"no url here")", true, link(std::nullopt)},
      {R"("type":1,"data":{"email":"a@x.example"})", true, link(std::nullopt)},
      {R"("type":2)", true, with([](kui::TextAttributes& a) { a.font = kestrun::PellavineFont::emailBodyBoldFont(); })},
      {R"("type":3)", true, with([](kui::TextAttributes& a) { a.font = kestrun::PellavineFont::emailBodyItalicFont(); })},
      {R"("type":4)", true, with([](kui::TextAttributes& a) { a.underlineStyle = 1; })},
      {R"("type":5,"data":"10")", true, body},
      {R"("type":6,"data":{"email":"a@x.example","subject":"Hi"})", true, link("mailto:a@x.example?subject=Hi")},
      {R"("type":6,"data":"a@x.example")", true, link(std::nullopt)},
      {R"("type":0)", false, body},
      {R"("type":7)", false, body},
      {R"("type":"2")", false, body},
      {R"("data":"https://x.example")", false, body},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.styling);
    auto view = filled("0123456789", R"([{"index":2,"length":4,)" + c.styling + "}]");
    EXPECT_EQ(view->links().size(), c.kept ? 1u : 0u);
    EXPECT_EQ(at(*view, 3), c.expected);
    // Bytes 1 and 6 are the neighbours just outside the range, which covers 2 up to but not
    // including 6.
    EXPECT_EQ(at(*view, 1), body);
    EXPECT_EQ(at(*view, 6), body);
  }
}

TEST_F(KTTextViewTest, LaterStylingsWinWhereTheyOverlap) {
  // Bold covers 0 to 10, italic 5 to 15, the link with a target 8 to 12 and the one without 10 to
  // 14, ends excluded. The bytes probed below each fall into a different combination of these.
  auto view = filled("0123456789abcdef", R"([{"type":2,"index":0,"length":10},{"type":3,"index":5,"length":10},)"
                                         R"({"type":1,"index":8,"length":4,"data":"https://x.example"},)"
                                         R"({"type":1,"index":10,"length":4}])");
  EXPECT_EQ(at(*view, 2).font, kestrun::PellavineFont::emailBodyBoldFont());
  // Bold and italic do not combine here: the later styling replaces the font set by the earlier
  // one.
  EXPECT_EQ(at(*view, 7).font, kestrun::PellavineFont::emailBodyItalicFont());
  EXPECT_EQ(at(*view, 9).font, kestrun::PellavineFont::emailBodyItalicFont()) << "a link keeps the font";
  EXPECT_EQ(at(*view, 9).link, "https://x.example");
  EXPECT_EQ(at(*view, 11).link, "https://x.example") << "a link without a target leaves the earlier one";
  EXPECT_EQ(at(*view, 13).link, std::nullopt);
  EXPECT_EQ(at(*view, 13).foregroundColor, kestrun::PellavineColor::systemBlueColor());
  // Byte 15 is the first one behind the italic range, so it shows the plain body again.
  EXPECT_EQ(at(*view, 15).font, kestrun::PellavineFont::emailBodyDefaultFont());
}

TEST_F(KTTextViewTest, ServerLinksWinOverLinksFoundInTheText) {
  // The server marks part of the first URL; the found URL over it is dropped, the one elsewhere
  // comes after every server styling.
  const std::string text = "see https://a.example/x and www.b.example then bob@c.example.";
  // The server's link covers 12 to 21, which is the host name inside the URL found at 4 to 23.
  // That overlap is enough to drop the found URL as a whole.
  auto view = filled(text, R"([{"type":1,"index":12,"length":9,"data":"https://server.example"},)"
                           R"({"type":2,"index":0,"length":3}])");
  const std::vector<KSStyledLink>& links = view->links();
  ASSERT_EQ(links.size(), 4u);
  EXPECT_EQ(links[0].url(), "https://server.example");
  EXPECT_EQ(links[1].type(), kestrun::KSStyledLinkTypeBold);

  EXPECT_EQ(links[2].type(), kestrun::KSStyledLinkTypeURL);
  EXPECT_EQ(links[2].range(), (TextRange{28, 13}));
  EXPECT_EQ(links[2].url(), "http://www.b.example");
  EXPECT_EQ(at(*view, 30).link, "http://www.b.example");

  EXPECT_EQ(links[3].type(), kestrun::KSStyledLinkTypeEmail) << "a found mail link is an e-mail link";
  // The address starts at 47 and ends at 60, so the full stop that closes the sentence is not part
  // of it.
  EXPECT_EQ(links[3].range(), (TextRange{47, 13}));
  // A found address has no separate fields as a server's mail styling does, so its data holds the
  // complete mailto URL under one key.
  EXPECT_EQ(links[3].emailLinkData(), Json(Json::object{{"mailto", "mailto:bob@c.example"}}));
  EXPECT_EQ(at(*view, 50).link, "mailto:bob@c.example");
  EXPECT_EQ(at(*view, 50).underlineStyle, 1);

  // Dropping the found URL leaves no partial styling: byte 5 keeps the body's colour, and only the
  // server's part of the address is a link.
  EXPECT_EQ(at(*view, 5).link, std::nullopt) << "the dropped URL's characters outside the server's";
  EXPECT_EQ(at(*view, 5).foregroundColor, kestrun::PellavineColor::kestrunDarkestGrayColor());
  EXPECT_EQ(at(*view, 14).link, "https://server.example");
}

TEST_F(KTTextViewTest, OverlapWithLinksCountsWebAndMailLinksOnly) {
  // Links at 2-5 and 4-8 (merged in the view's index), a mail link at 20-23, bold at 10-15.
  auto view = filled(std::string(30, 'x'), R"([{"type":1,"index":2,"length":3},{"type":1,"index":4,"length":4},)"
                                           R"({"type":2,"index":10,"length":5},)"
                                           R"({"type":6,"index":20,"length":3}])");
  struct Case {
    TextRange range;
    bool overlaps;
  };
  // Ranges are half-open, so touching is not overlapping: 0 to 2 ends where the first link starts,
  // and 8 to 10 starts where the merged one ends. An empty range overlaps nothing, even at 4
  // inside a link, while 22 to 30 meets the mail link in its last unit.
  for (const Case& c : std::vector<Case>{{{0, 2}, false},
                                         {{0, 3}, true},
                                         {{7, 1}, true},
                                         {{8, 2}, false},
                                         {{10, 5}, false},
                                         {{15, 5}, false},
                                         {{22, 8}, true},
                                         {{23, 7}, false},
                                         {{4, 0}, false},
                                         {{0, 30}, true}}) {
    EXPECT_EQ(view->rangeOverlapsWithCurrentLinkRanges(c.range), c.overlaps)
        << c.range.location << "+" << c.range.length;
  }

  // The same object is filled by the calls below, in this order. The first one must find it fresh
  // to show that a refusal leaves the type unset.
  KSStyledLink link;
  // The range 6 to 10 runs into the links at 2 to 8 and is refused, but the range has been stored
  // in the link by then. Callers have to go by the result or the type, not by the range.
  EXPECT_FALSE(view->populateLink(link, {{6, 4}, "https://y.example"}));
  EXPECT_EQ(link.range(), (TextRange{6, 4}));
  EXPECT_EQ(link.type(), kestrun::KSStyledLinkTypeNone) << "so it is not valid";
  // The range lies exactly on the bold styling, which does not stand in the way of a link.
  EXPECT_TRUE(view->populateLink(link, {{10, 5}, "mailto:a@b.example"}));
  EXPECT_EQ(link.type(), kestrun::KSStyledLinkTypeEmail);
  EXPECT_TRUE(view->populateLink(link, {{10, 5}, "MailTo:a@b.example"}));
  EXPECT_EQ(link.emailLinkData(), Json(Json::object{{"mailto", "MailTo:a@b.example"}})) << "schemes in any case";
}

TEST_F(KTTextViewTest, IndentationIsAPercentageOfTheReferenceWidthUpTo500) {
  struct Case {
    std::string data;
    double width;
    double indent;
  };
  // The percentage is held between 0 and 100 and the width to at most 500. So 10 at 800 gives 10%
  // of 500 = 50, 250 at 300 gives the full 300, and -20 gives no indent.
  for (const Case& c : std::vector<Case>{{"10", 450, 45}, {"10", 800, 50}, {"33.3", 300, 99.9}, {"0", 450, 0},
                                         {"-20", 450, 0}, {"250", 300, 300}, {"1e300", 450, 450}}) {
    SCOPED_TRACE(c.data + " at " + std::to_string(c.width));
    // The first line and its newline take 9 characters, so the styling covers exactly the second
    // paragraph.
    auto view = filled("line one\nline two", R"([{"type":5,"index":9,"length":8,"data":)" + c.data + "}]", c.width);
    ASSERT_EQ(view->links().size(), 1u);
    std::optional<kui::ParagraphStyle> style = at(*view, 10).paragraphStyle;
    ASSERT_TRUE(style);
    // Compared with a tolerance because 33.3% of 300 is not exact in floating point.
    EXPECT_NEAR(style->firstLineHeadIndent, c.indent, 1e-4);
    EXPECT_EQ(style->headIndent, style->firstLineHeadIndent);
    EXPECT_EQ(style->lineSpacing, 0) << "the body's paragraph style is replaced";
    // The first paragraph lies outside the range and keeps the body's own paragraph style.
    EXPECT_EQ(at(*view, 2).paragraphStyle, kestrun::PellavineParagraphStyle::emailDefaultParagraphStyle());
  }
  // Laid out, the quoted paragraph's lines start at the indent.
  auto view = filled("line one\nline two", R"([{"type":5,"index":9,"length":8,"data":10}])");
  // The layout needs room for both lines. The helper's default reference width of 450 makes the
  // 10% indent 45 points.
  view->setFrame(kui::Rect(0, 0, 450, 200));
  kui::TextLayout lines = view->lineFragments();
  ASSERT_EQ(lines.lines.size(), 2u);
  EXPECT_EQ(lines.lines[0].rect.minX(), 0);
  EXPECT_DOUBLE_EQ(lines.lines[1].rect.minX(), 45);
}

TEST_F(KTTextViewTest, WithoutStylingsTheBodyAttributesAndFoundLinksAreShown) {
  const std::string text = "mail bob@c.example or see https://a.example";
  // No text, text that is not JSON, an empty list and an object in place of a list all count as
  // having no stylings and take the same path.
  for (const std::string stylings : {"", "not json", "[]", "{\"type\":2}"}) {
    SCOPED_TRACE(stylings);
    auto view = filled(text, stylings);
    EXPECT_EQ(view->string(), text);
    // This differs from a body with stylings, where links found in the text are added to links()
    // after the server's.
    EXPECT_TRUE(view->links().empty()) << "found links are marked, not kept";
    EXPECT_EQ(at(*view, 0), kestrun::KestrunTextAttributes::emailBodyAttributes());
    // Byte 6 lies in the address at 5 to 18, and byte 30 in the URL that starts at 26.
    EXPECT_EQ(at(*view, 6).link, "mailto:bob@c.example");
    EXPECT_EQ(at(*view, 30).link, "https://a.example");
    EXPECT_EQ(at(*view, 30).font, kestrun::PellavineFont::emailBodyDefaultFont());
    EXPECT_FALSE(view->isEditable());
  }
}

TEST_F(KTTextViewTest, StylingsOverAnEmptyBodyLeaveTheViewAsItWas) {
  auto view = std::make_shared<KTTextView>();
  view->setString("shown before");
  // A copy taken before the call, so that attributes are compared as well as characters.
  const kui::AttributedText before = view->attributedString();
  // The last argument asks for the full body, which is empty here. The view does not fall back to
  // the new part, although that has text and a styling that would fit it.
  view->parseLinkStylesAndDecorateText(email("new part", R"([{"type":2,"index":0,"length":3}])", ""), 450, true);
  EXPECT_EQ(view->attributedString(), before);
  EXPECT_TRUE(view->links().empty());

  // The full body is read when asked for, the new part otherwise.
  view->parseLinkStylesAndDecorateText(email("new part", R"([{"type":2,"index":0,"length":3}])", "full body"), 450,
                                       true);
  EXPECT_EQ(view->string(), "full body");
  auto part = std::make_shared<KTTextView>();
  part->parseLinkStylesAndDecorateText(email("new part", "", "full body"), 450, false);
  EXPECT_EQ(part->string(), "new part");
}

// The URL is parsed back into a template instead of being compared as a string, so the test holds
// the meaning of the link and not one particular way of escaping it.
TEST_F(KTTextViewTest, MailLinksCarryTheTemplateOfTheirData) {
  struct Case {
    Json data;
    kestrun::EmailTemplate expected;
  };
  kestrun::EmailTemplate full;
  full.setTo("a@x.example");
  // The characters &, = and ? have a meaning in a URL's query. Unescaped they would cut the
  // subject short or start another field. The line break in the body needs escaping too.
  full.setSubject("Q&A = fun?");
  full.setBody("line 1\nline 2");
  kestrun::EmailTemplate toOnly;
  toOnly.setTo("a@x.example");
  // A subject that is a number and a null body count as missing, and so leave just the recipient.
  // Empty data must still give a URL that can be parsed.
  for (const Case& c : std::vector<Case>{
           {Json::object{{"email", "a@x.example"}, {"subject", "Q&A = fun?"}, {"body", "line 1\nline 2"}}, full},
           {Json::object{{"email", "a@x.example"}, {"subject", 5}, {"body", nullptr}}, toOnly},
           {Json::object{}, kestrun::EmailTemplate()}}) {
    std::string mailto = KTTextView::mailtoFromEmailLink(c.data);
    SCOPED_TRACE(mailto);
    std::optional<kestrun::EmailTemplate> parsed = kestrun::EmailTemplate::fromURLString(mailto);
    ASSERT_TRUE(parsed);
    // A missing recipient and an empty one count as equal here, whereas subject and body are
    // compared as they are.
    EXPECT_EQ(parsed->to().value_or(""), c.expected.to().value_or(""));
    EXPECT_EQ(parsed->subject(), c.expected.subject());
    EXPECT_EQ(parsed->body(), c.expected.body());
  }
}

TEST_F(KTTextViewTest, IntrinsicSizeIsTheTextAtThePreferredOrOwnWidth) {
  auto view = std::make_shared<KTTextView>();
  view->setString("aaaa bbbb cccc");  // 14 characters of 6 points in the 12-point default font
  // With neither a frame nor a preferred width there is nothing to wrap the text at, so no size is
  // reported in either direction.
  EXPECT_EQ(view->intrinsicContentSize(), (kui::Size{kui::kNoIntrinsicMetric, kui::kNoIntrinsicMetric}));
  view->setFrame(kui::Rect(0, 0, 200, 10));
  // The text fits on one line of the 200 points available: 14 x 6 = 84 wide and 15 high.
  EXPECT_EQ(view->intrinsicContentSize(), (kui::Size{84, 15}));
  // The preferred width takes precedence over the frame's 200. Two words need 9 x 6 = 54 points
  // and do not fit in 40, so each word gets its own line and the height is 3 x 15 = 45.
  view->setPreferredMaxLayoutWidth(40);
  EXPECT_EQ(view->intrinsicContentSize(),
            kui::TextMeasurer::current()->boundingRect(view->attributedString(), 40).size);
  EXPECT_EQ(view->intrinsicContentSize().height, 45) << "three lines";
  EXPECT_FALSE(view->drawsBackground());
  EXPECT_EQ(view->textContainerInset(), (kui::Size{0, 0}));
}

TEST_F(KTTextViewTest, DeferredMouseDownsGoOnAndKeysGoToTheSuperview) {
  // Stands in for the cell around the view. Its keyDown() returns true, so the same answer from
  // the text view shows that the key was handled up there.
  struct Recorder : kui::View {
    std::vector<std::string> events;
    void mouseDown(const kui::Event&) override { events.push_back("mouseDown"); }
    bool keyDown(const kui::Event&) override {
      events.push_back("keyDown");
      return true;
    }
  };
  auto cell = std::make_shared<Recorder>();
  auto view = std::make_shared<KTTextView>(kui::Rect(0, 0, 100, 20));
  cell->addSubview(view);
  view->setString("text");

  // Makes the view pass mouse-downs on to its superview, so the cell can react to a click on the
  // text.
  view->setDeferMouseDown(true);
  view->mouseDown(kui::Event::mouse(kui::EventType::kLeftMouseDown, {5, 5}));
  EXPECT_TRUE(view->keyDown(kui::Event::key(kui::EventType::kKeyDown, 0, "a")));
  // One entry for each event, in order: the view neither swallowed an event nor passed one on
  // twice.
  EXPECT_EQ(cell->events, (std::vector<std::string>{"mouseDown", "keyDown"}));
  EXPECT_EQ(view->string(), "text") << "keys never type into the view";
}

}  // namespace
}  // namespace kestrun_test
