/*
 * Pins the application's colours: that accessors hand out lasting objects, what components they
 * have, and which colour each item or gesture state gets. Comparing addresses checks identity,
 * comparing values checks the colour, and two accessors may agree in value while keeping separate
 * objects. The state table relies on this, as it stores pointers to the accessors' results.
 */
#include "app/controls/palette.h"

#include <gtest/gtest.h>

namespace kestrun {
namespace {

using P = PellavineColor;

TEST(PaletteTest, EachAccessorKeepsOneObject) {
  EXPECT_EQ(&P::kestrunBlueColor(), &P::kestrunBlueColor());
  EXPECT_EQ(&P::kestrunBorderColor(), &P::kestrunBorderColor());
  EXPECT_EQ(&P::drawerCellLightTitleColor(), &P::drawerCellLightTitleColor());
  // Equal components, separate slots.
  EXPECT_EQ(P::threadViewHighlightColor(), P::kestrunBlueColor());
  EXPECT_NE(&P::threadViewHighlightColor(), &P::kestrunBlueColor());
}

// Some colours are tied to others, so changing one base colour can break several lines here. Hex
// strings are red, green, blue and alpha: "#EF540CFF" is 239, 84, 12 and full opacity.
TEST(PaletteTest, ColoursAreBuiltFromTheirComponents) {
  EXPECT_EQ(P::kestrunBlueColor(), (kui::Color{81 / 255.0, 185 / 255.0, 219 / 255.0, 1}));
  EXPECT_EQ(P::kestrunRedColor().hex(), "#EF540CFF");
  EXPECT_EQ(P::kestrunBorderColor(), P::kestrunBlackColor().withAlpha(0.15));
  EXPECT_EQ(P::kestrunBlackColor().hex(), "#343434FF");
  EXPECT_EQ(P::systemBlueColor().hex(), "#007AFFFF");
  // Names don't settle the value: this colour equals the manilla one, and the medium and light
  // blues equal the black.
  EXPECT_EQ(P::kestrunDarkBlueColor(), P::kestrunManillaColor());
  EXPECT_EQ(P::kestrunMediumBlueColor(), P::kestrunBlackColor());
  EXPECT_EQ(P::kestrunLightBlueColor(), P::kestrunBlackColor());
  EXPECT_EQ(P::inboxCellCountWithDraftsColor(), P::kestrunBlueColor().withAlpha(0.1));
  EXPECT_EQ(P::authFlowTextFieldPlaceholderColor(), kui::Color::rgb255(191, 191, 191, 0.6));
  EXPECT_EQ(P::deferViewTransparentGrayBackgroundColor(), (kui::Color{0.5, 0.5, 0.5, 0.5}));
  EXPECT_EQ(P::drawerCellCountLabelColorLight(), kui::Color::white(165 / 255.0));
}

// One number is cast to both enums, whose colours differ: 2 is blue for an item but green for a
// gesture, 3 green against red, 4 red against blue. The values 6 to 9 and -1 get the same colours
// as 0, which pins the fallback for numbers outside 1 to 5.
TEST(PaletteTest, StatesMapToTriageColours) {
  struct Row {
    int state;
    const kui::Color* item;
    const kui::Color* text;
    const kui::Color* gesture;
  };
  // A named local, since the rows keep its address and a temporary would be gone before the loop
  // reads it.
  const kui::Color black = kui::Color::black();
  const Row rows[] = {
      {0, &P::kestrunBlueColor(), &black, &P::kestrunBlueColor()},
      {1, &P::kestrunYellowColor(), &P::kestrunYellowColor(), &P::kestrunYellowColor()},
      {2, &P::kestrunBlueColor(), &P::kestrunBlueColor(), &P::kestrunGreenColor()},
      {3, &P::kestrunGreenColor(), &P::kestrunGreenColor(), &P::kestrunRedColor()},
      {4, &P::kestrunRedColor(), &P::kestrunRedColor(), &P::kestrunBlueColor()},
      {5, &P::kestrunManillaColor(), &P::kestrunManillaColor(), &P::kestrunManillaColor()},
      {6, &P::kestrunBlueColor(), &black, &P::kestrunBlueColor()},
      {7, &P::kestrunBlueColor(), &black, &P::kestrunBlueColor()},
      {8, &P::kestrunBlueColor(), &black, &P::kestrunBlueColor()},
      {9, &P::kestrunBlueColor(), &black, &P::kestrunBlueColor()},
      {-1, &P::kestrunBlueColor(), &black, &P::kestrunBlueColor()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    EXPECT_EQ(P::colorForItemState(static_cast<kestrun::ItemState>(row.state)), *row.item);
    EXPECT_EQ(P::textColorForString(static_cast<kestrun::ItemState>(row.state)), *row.text);
    EXPECT_EQ(P::colorForGestureState(static_cast<GestureState>(row.state)), *row.gesture);
  }
  // Checks the address, so the mapping must return the accessor's own object and not a copy.
  EXPECT_EQ(&P::colorForItemState(kestrun::ItemState::Inbox), &P::kestrunBlueColor());
}

}  // namespace
}  // namespace kestrun
