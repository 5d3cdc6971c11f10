/*
 * Pins the app's fonts, paragraph styles and text attribute sets to their expected values. Values
 * are compared with ==, and addresses are compared where it matters that an accessor hands out one
 * lasting object instead of building a new one per call. The attribute sets are checked against
 * the font and colour accessors they draw on, so a change in the palette does not by itself break
 * those lines.
 */
#include "app/controls/typography.h"

#include <gtest/gtest.h>

#include "app/controls/palette.h"

namespace kestrun {
namespace {

using F = PellavineFont;

TEST(TypographyTest, FontsFollowTheirTable) {
  EXPECT_EQ(F::h1(), (kui::Font{"Helvetica Neue", 28, 3, kui::kUnboldFontMask}));
  EXPECT_EQ(F::pBold(), (kui::Font{"Helvetica Neue", 13, 5, kui::kBoldFontMask}));
  EXPECT_EQ(F::emailBodyItalicFont(), (kui::Font{"Helvetica Neue", 14, 5, kui::kItalicFontMask}));
  EXPECT_EQ(F::authTitleFont(), (kui::Font{"Helvetica Neue", 16, 8, kui::kUnboldFontMask}));
  EXPECT_EQ(F::hotkeyOverlaySearchFieldFont(), (kui::Font{"Helvetica Neue", 10, 5, kui::kUnboldFontMask}));
  // Despite its name, the bold sidebar font equals the regular one and is not bold.
  EXPECT_EQ(F::sidebarBoldFont(), F::sidebarRegularFont());
  EXPECT_FALSE(F::sidebarBoldFont().isBold());
  EXPECT_EQ(F::actionSheetTitleDefaultFont(), F::h3());
  // Equal in value but a separate object, so the two accessors must not be told apart or matched
  // by address.
  EXPECT_NE(&F::actionSheetTitleDefaultFont(), &F::h3());
  EXPECT_EQ(&F::h3(), &F::h3());
}

TEST(TypographyTest, StylesAndAttributeSetsAreBuiltOnceFromThePalette) {
  EXPECT_EQ(PellavineParagraphStyle::contactTokenParagraphStyle().maximumLineHeight, 25);
  EXPECT_EQ(PellavineParagraphStyle::centeredStyle().alignment, kui::TextAlignment::kCenter);
  EXPECT_EQ(PellavineParagraphStyle::unwrappedStyle().lineBreakMode, kui::LineBreakMode::kTruncatingTail);

  const kui::TextAttributes& body = KestrunTextAttributes::emailBodyAttributes();
  // A second call returns the same object, so holding a reference to the set is enough.
  EXPECT_EQ(&body, &KestrunTextAttributes::emailBodyAttributes());
  EXPECT_EQ(body.font, F::emailBodyDefaultFont());
  EXPECT_EQ(body.foregroundColor, PellavineColor::kestrunDarkestGrayColor());
  EXPECT_EQ(body.paragraphStyle->lineSpacing, 5);

  const kui::TextAttributes& title = KestrunTextAttributes::welcomeTitleAttrs();
  EXPECT_EQ(title.foregroundColor, kui::Color::black(0.75));
  EXPECT_EQ(title.paragraphStyle->alignment, kui::TextAlignment::kCenter);
  // The paragraph style is optional, and this set has none. Code that reads a style through ->
  // must know that the set carries one.
  EXPECT_FALSE(KestrunTextAttributes::contactDropdownEmailAttrs().paragraphStyle.has_value());
  EXPECT_EQ(KestrunTextAttributes::welcomePlaceHolderAttrs().foregroundColor,
            PellavineColor::authFlowTextFieldPlaceholderColor());

  // This set is put together from the arguments, unlike the fixed ones above, and the alignment
  // ends up in its paragraph style.
  kui::TextAttributes made =
      KestrunTextAttributes::dictionaryWithFont(F::p(), kui::TextAlignment::kRight, PellavineColor::kestrunRedColor());
  EXPECT_EQ(made.paragraphStyle->alignment, kui::TextAlignment::kRight);
  EXPECT_EQ(made.font, F::p());
}

}  // namespace
}  // namespace kestrun
