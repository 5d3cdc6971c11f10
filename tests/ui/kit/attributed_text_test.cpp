// Attributed text: runs built by appending are the runs that changing attributes in place gives,
// merged the same way; underline is an attribute like the others.
#include "ui/kit/attributed_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kui::AttributedText;
using kui::TextAttributes;
using kui::TextRange;
using kui::TextRun;

TextAttributes colour(double white) {
  TextAttributes attributes;
  attributes.foregroundColor = kui::Color::white(white);
  return attributes;
}

TEST(AttributedTextTest, AppendingMergesEqualNeighboursAsChangingInPlaceDoes) {
  const TextAttributes a = colour(0), b = colour(1);
  AttributedText appended;
  appended.append("ab", a);
  appended.append("cd", a);
  appended.append("", b);  // nothing
  appended.append("ef", b);
  appended.append("gh", a);
  AttributedText tail("ij", a);
  tail.append("kl", b);
  appended.append(tail);

  AttributedText changed("abcdefghijkl", a);
  changed.setAttributes({4, 2}, b);
  changed.setAttributes({10, 2}, b);
  EXPECT_EQ(appended, changed);
  EXPECT_EQ(appended.runs(), (std::vector<TextRun>{{{0, 4}, a}, {{4, 2}, b}, {{6, 4}, a}, {{10, 2}, b}}));

  // Many runs, each differing from the one before: one run each, in order.
  AttributedText many;
  for (int i = 0; i < 1000; ++i) many.append("x", colour(i % 2));
  ASSERT_EQ(many.runs().size(), 1000u);
  EXPECT_EQ(many.runs()[999].range, (TextRange{999, 1}));
}

TEST(AttributedTextTest, RunsMadeElsewhereAreTakenWhenTheyCoverTheText) {
  const TextAttributes a = colour(0), b = colour(1);
  AttributedText made = AttributedText::withRuns("ab\xC3\xA9" "cd", {{{0, 2}, a}, {{2, 0}, b}, {{2, 2}, a}, {{4, 2}, b}});
  EXPECT_EQ(made.runs(), (std::vector<TextRun>{{{0, 4}, a}, {{4, 2}, b}})) << "the empty run dropped, a merged";
  EXPECT_EQ(made.text(), "ab\xC3\xA9" "cd");

  const std::vector<std::vector<TextRun>> uncovering = {
      {{{0, 2}, a}},                           // short of the end
      {{{0, 2}, a}, {{3, 3}, b}},              // a gap
      {{{0, 3}, a}, {{3, 3}, b}},              // an edge inside the "é"
      {{{0, 4}, a}, {{3, 3}, b}},              // an overlap
      {{{0, 4}, a}, {{4, 9}, b}},              // past the end
      {{{2, 4}, a}, {{0, 2}, b}},              // out of order
  };
  for (const std::vector<TextRun>& runs : uncovering) {
    EXPECT_EQ(AttributedText::withRuns("ab\xC3\xA9" "cd", runs), AttributedText("ab\xC3\xA9" "cd"));
  }
  EXPECT_TRUE(AttributedText::withRuns("", {{{0, 0}, a}}).runs().empty());
}

TEST(AttributedTextTest, UnderlineIsAddedAndMergedLikeTheOtherAttributes) {
  TextAttributes underlined;
  underlined.underlineStyle = 1;
  AttributedText text("hello world", colour(0.5));
  text.addAttributes({6, 5}, underlined);
  EXPECT_EQ(text.attributesAt(7).underlineStyle, 1);
  EXPECT_EQ(text.attributesAt(7).foregroundColor, kui::Color::white(0.5)) << "the colour stays";
  EXPECT_FALSE(text.attributesAt(2).underlineStyle);
  EXPECT_EQ(colour(0).mergedWith(underlined).underlineStyle, 1);
  EXPECT_EQ(underlined.mergedWith(colour(0)).underlineStyle, 1);
  EXPECT_EQ(text.runs().size(), 2u);
}

}  // namespace
