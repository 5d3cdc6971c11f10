// Labels: vertical centring that follows the frame, the size reported from the text, a look set
// after the text, restyling during an edit, drawing alike flipped or not, the simple and editable
// variants, and labels of every kind asking for layout when their superview is resized.
#include "app/controls/labels.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/controls/palette.h"
#include "app/controls/placeholder_text_view.h"
#include "app/controls/text_view_label.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/render.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

// The headless measurer: 0.5 em a character, lines 1.25 em high with the baseline 1 em down.
// At 12.8 points a line is 16 high; at 10 points a character is 5 wide and a line 12.5 high.
const kui::Font kSixteen{"Helvetica Neue", 12.8};
const kui::Font kTen{"Helvetica Neue", 10};

kui::TextAttributes attributes(std::optional<kui::Font> font, std::optional<kui::Color> colour) {
  kui::TextAttributes set;
  set.font = font;
  set.foregroundColor = colour;
  return set;
}

std::vector<std::string> textOperations(const kui::RecordingDrawContext& drawn) {
  std::vector<std::string> text;
  for (const std::string& op : drawn.operations())
    if (op.starts_with("text ")) text.push_back(op);
  return text;
}

double minimumLineHeight(const KTLabel& label) {
  kui::AttributedText value = label.attributedStringValue();
  std::optional<kui::ParagraphStyle> style = value.attributesAt(0).paragraphStyle;
  return style ? style->minimumLineHeight : 0;
}

TEST(KTLabelTest, CentringFollowsTheHeightThroughLayout) {
  auto label = std::make_shared<KTLabel>(kui::Rect(0, 0, 100, 40));
  label->setFont(kSixteen);
  label->setStringValue("Hi");
  EXPECT_EQ(minimumLineHeight(*label), 0);  // not centred: the value as it was given
  label->setLineBreakMode(kui::LineBreakMode::kTruncatingTail);
  label->setVCentered(true);
  EXPECT_EQ(minimumLineHeight(*label), 28);  // (16 + 40) / 2
  kui::ParagraphStyle style = *label->attributedStringValue().attributesAt(0).paragraphStyle;
  EXPECT_EQ(style.lineBreakMode, kui::LineBreakMode::kTruncatingTail);
  EXPECT_EQ(style.alignment, kui::TextAlignment::kNatural);

  // The 16-point line stands at the foot of a 28-point one: from 12 to 28, the middle of 40.
  kui::RecordingDrawContext drawn;
  kui::renderLayer(label->layer(), drawn);
  ASSERT_EQ(textOperations(drawn).size(), 1u);
  EXPECT_NE(textOperations(drawn)[0].find(", 0, 12.8, 28)"), std::string::npos) << textOperations(drawn)[0];

  label->setFrameSize({100, 60});
  label->layoutSubtreeIfNeeded();
  EXPECT_EQ(minimumLineHeight(*label), 38);
  // A new value is centred at once, at the current height.
  label->setAttributedStringValue(kui::AttributedText("Ho", attributes(kSixteen, std::nullopt)));
  EXPECT_EQ(minimumLineHeight(*label), 38);
  EXPECT_EQ(label->stringValue(), "Ho");
}

TEST(KTLabelTest, ReportsTheSizeOfItsTextAtItsWidth) {
  auto label = std::make_shared<KTLabel>();
  label->setFont(kTen);
  label->setStringValue("aaaa bbb");
  EXPECT_EQ(label->intrinsicContentSize(), (kui::Size{40, 13}));  // not sized yet: one line, rounded up
  label->setFrameSize({30, 20});
  EXPECT_EQ(label->intrinsicContentSize(), (kui::Size{30, 13}));  // a clipped line is cut at the width
  label->setLineBreakMode(kui::LineBreakMode::kWordWrapping);
  label->setStringValue("aaaa bbb");
  EXPECT_EQ(label->intrinsicContentSize(), (kui::Size{20, 25}));
  label->setHidden(true);
  EXPECT_EQ(label->intrinsicContentSize(), kui::Size());

  struct Case {
    std::optional<std::string> string;
    double width;
    kui::Rect expected;
  };
  const Case cases[] = {
      {std::nullopt, 100, kui::Rect()},
      {"", 100, kui::Rect()},
      {"aaaa bbb", 100, kui::Rect(0, 0, 40, 12.5)},
      {"aaaa bbb", 30, kui::Rect(0, 0, 20, 25)},
      {"aaaa bbb", 0, kui::Rect(0, 0, 40, 12.5)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KTLabel::boundingRectFromString(c.string, kTen, c.width), c.expected)
        << c.string.value_or("(none)") << " at " << c.width;
}

TEST(KTLabelTest, ColourAndFontRestyleTheWholeValue) {
  auto label = std::make_shared<KTLabel>(kui::Rect(0, 0, 100, 40));
  EXPECT_EQ(label->textColor(), PellavineColor::kestrunDarkestGrayColor());
  kui::AttributedText two("ab", attributes(std::nullopt, kui::Color::black()));
  two.addAttributes({1, 1}, attributes(kTen, kui::Color::white()));
  label->setVCentered(true);
  label->setAttributedStringValue(two);
  const kui::Color red = PellavineColor::kestrunRedColor();
  label->setTextColor(red);
  kui::AttributedText value = label->attributedStringValue();
  ASSERT_EQ(value.runs().size(), 2u);  // the second character keeps its own font
  for (const kui::TextRun& run : value.runs()) {
    EXPECT_EQ(run.attributes.foregroundColor, red);
    EXPECT_EQ(run.attributes.paragraphStyle->minimumLineHeight, (15 + 40) / 2.0);
  }
  EXPECT_EQ(value.runs()[1].attributes.font, kTen);

  // A new font reaches every character and the centring follows its line height.
  label->setFont(kSixteen);
  value = label->attributedStringValue();
  ASSERT_EQ(value.runs().size(), 1u);
  EXPECT_EQ(value.runs()[0].attributes.font, kSixteen);
  EXPECT_EQ(value.runs()[0].attributes.foregroundColor, red);
  EXPECT_EQ(minimumLineHeight(*label), 28);
}

// The label's look set after its text reaches what is drawn, centred or not, as it does for any
// field: a plain value stays plain, a centred one is made again in the new look.
TEST(KTLabelTest, ALookSetAfterTheTextIsDrawn) {
  const kui::Color red = PellavineColor::kestrunRedColor();
  struct Case {
    const char* what;
    std::string text;
    std::function<void(KTLabel&)> set;
    std::string drawn;  // found in the one text operation
  };
  const Case cases[] = {
      {"alignment", "Hi", [](KTLabel& l) { l.setAlignment(kui::TextAlignment::kCenter); }, "\"Hi\" at (15, "},
      {"line break mode", "Hello there all",
       [](KTLabel& l) { l.setLineBreakMode(kui::LineBreakMode::kTruncatingTail); }, "\xE2\x80\xA6\" at (0, "},
      {"colour", "Hi", [&](KTLabel& l) { l.setTextColor(red); }, red.hex()},
      {"font", "Hi", [](KTLabel& l) { l.setFont(kSixteen); }, "\"Hi\" at (0, "},
      {"font", "Hi", [](KTLabel& l) { l.setFont(kSixteen); }, "Helvetica Neue 12.8"},
  };
  for (bool centred : {false, true}) {
    for (const Case& c : cases) {
      auto label = std::make_shared<KTLabel>(kui::Rect(0, 0, 40, 40));
      label->setFont(kTen);
      label->setVCentered(centred);
      label->setStringValue(c.text);
      c.set(*label);
      label->setLineSpacing(3);
      kui::RecordingDrawContext drawn;
      kui::renderLayer(label->layer(), drawn);
      std::vector<std::string> text = textOperations(drawn);
      ASSERT_EQ(text.size(), 1u) << c.what;
      EXPECT_NE(text[0].find(c.drawn), std::string::npos)
          << c.what << (centred ? " centred: " : ": ") << text[0];
      kui::ParagraphStyle style = *label->attributedStringValue().attributesAt(0).paragraphStyle;
      EXPECT_EQ(style.lineSpacing, 3) << c.what;
      // Centring keeps following the font: 12.5 or 16 high in 40.
      double line = label->font() == kSixteen ? 16 : 12.5;
      EXPECT_EQ(style.minimumLineHeight, centred ? (line + 40) / 2 : 0) << c.what;
    }
  }
}

TEST(KTLabelTest, CentringTurnedOffLeavesTheValue) {
  auto label = std::make_shared<KTLabel>(kui::Rect(0, 0, 100, 40));
  label->setFont(kSixteen);
  label->setStringValue("Hi");
  label->setVCentered(true);
  label->setVCentered(false);
  EXPECT_EQ(minimumLineHeight(*label), 0);
  label->setAlignment(kui::TextAlignment::kRight);  // plain again: drawn in the label's look
  kui::RecordingDrawContext drawn;
  kui::renderLayer(label->layer(), drawn);
  ASSERT_EQ(textOperations(drawn).size(), 1u);
  EXPECT_NE(textOperations(drawn)[0].find("\"Hi\" at (87.2, 0, 12.8, 16)"), std::string::npos)
      << textOperations(drawn)[0];

  label->setAttributedStringValue(kui::AttributedText("Ho", attributes(kSixteen, kui::Color::white())));
  label->setVCentered(true);
  EXPECT_EQ(minimumLineHeight(*label), 28);
  label->setVCentered(false);
  kui::TextAttributes after = label->attributedStringValue().attributesAt(0);
  EXPECT_EQ(after.paragraphStyle->minimumLineHeight, 0);
  EXPECT_EQ(after.paragraphStyle->alignment, kui::TextAlignment::kRight);
  EXPECT_EQ(after.foregroundColor, kui::Color::white());  // the rest of its own attributes stay
}

// Recolouring, a new font and a new height restyle the value of a label being edited; the caret
// and the selection stay where the user put them.
TEST(KTLabelTest, RestylingDuringAnEditKeepsTheSelection) {
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 300, 200), kui::kWindowStyleTitled);
  auto label = std::make_shared<KTEditableLabel>(kui::Rect(0, 0, 100, 40));
  window->contentView()->addSubview(label);
  label->setVCentered(true);
  label->setStringValue("Hello!");
  ASSERT_TRUE(window->makeFirstResponder(label.get()));
  label->setSelectedRange({2, 0});
  label->setTextColor(PellavineColor::kestrunRedColor());
  EXPECT_EQ(label->selectedRange(), (kui::TextRange{2, 0}));
  label->setSelectedRange({1, 3});
  label->setFont(kSixteen);
  label->setFrameSize({100, 60});
  label->layoutSubtreeIfNeeded();
  EXPECT_EQ(minimumLineHeight(*label), 38);
  EXPECT_EQ(label->selectedRange(), (kui::TextRange{1, 3}));
  EXPECT_EQ(label->stringValue(), "Hello!");
  window->close();
}

// A label whose superview changes size asks its superview for layout, so that a height that
// follows a new width is measured again.
TEST(LabelsResizeTest, AResizedLabelAsksForLayout) {
  const std::vector<std::pair<const char*, std::shared_ptr<kui::View>>> labels = {
      {"KTLabel", std::make_shared<KTLabel>(kui::Rect(0, 0, 100, 20))},
      {"KSTextViewLabel", std::make_shared<KSTextViewLabel>(kui::Rect(0, 0, 100, 20))},
      {"KTPlaceHolderTextView", std::make_shared<KTPlaceHolderTextView>(kui::Rect(0, 0, 100, 20))},
  };
  for (const auto& [what, label] : labels) {
    auto superview = std::make_shared<kui::View>(kui::Rect(0, 0, 200, 100));
    superview->addSubview(label);
    superview->layoutSubtreeIfNeeded();
    superview->setNeedsLayout(false);
    label->resizeWithOldSuperviewSize({150, 100});
    EXPECT_TRUE(superview->needsLayout()) << what;
  }
}

// The label's y axis follows doFlip for whoever draws in it, but its text lands in the same place.
TEST(KTLabelTest, DrawsItsTextInTheSamePlaceFlippedOrNot) {
  const std::string text =
      "text \"Hi\" at (0, 0, 12, 15) Helvetica Neue 12 w5 " + PellavineColor::kestrunDarkestGrayColor().hex();
  for (bool flip : {false, true}) {
    auto label = std::make_shared<KTLabel>(kui::Rect(0, 0, 100, 40));
    label->setDoFlip(flip);
    EXPECT_EQ(label->isFlipped(), flip);
    label->setStringValue("Hi");
    kui::RecordingDrawContext drawn;
    kui::renderLayer(label->layer(), drawn);
    std::vector<std::string> sequence;
    for (const std::string& op : drawn.operations())
      if (op.starts_with("translate") || op.starts_with("scale") || op.starts_with("text"))
        sequence.push_back(op);
    // Unflipped: the view's own turn of the axis, then the label's turn back before its text, which
    // together leave the text where a flipped label puts it.
    std::vector<std::string> expected = {text};
    if (!flip) expected = {"translate(0, 40)", "scale(1, -1)", "translate(0, 40)", "scale(1, -1)", text};
    EXPECT_EQ(sequence, expected) << (flip ? "flipped" : "unflipped");
  }
}

TEST(KTLabelTest, SimpleAndEditableVariants) {
  auto simple = std::make_shared<KTSimpleLabel>(kui::Rect(0, 0, 100, 20));
  EXPECT_FALSE(simple->isEditable());
  EXPECT_FALSE(simple->isSelectable());
  EXPECT_FALSE(simple->isBezeled());
  EXPECT_FALSE(simple->isBordered());
  EXPECT_FALSE(simple->drawsBackground());
  EXPECT_EQ(simple->textColor(), kui::TextField::defaultTextColor());

  auto label = std::make_shared<KTLabel>();
  EXPECT_FALSE(label->defaultFont());
  EXPECT_FALSE(label->acceptsFirstResponder());

  auto editable = std::make_shared<KTEditableLabel>(kui::Rect(0, 0, 100, 20));
  EXPECT_EQ(editable->defaultFont(), editable->font());
  EXPECT_TRUE(editable->isEditable());
  EXPECT_TRUE(editable->acceptsFirstResponder());
  EXPECT_FALSE(editable->drawsBackground());
  EXPECT_EQ(editable->textColor(), PellavineColor::kestrunDarkestGrayColor());
}

}  // namespace
}  // namespace kestrun
