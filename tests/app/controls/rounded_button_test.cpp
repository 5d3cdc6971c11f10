// Rounded buttons: their size from the title or from `width` and `height`, the title's attributes,
// the plate in the default or the pressed colour, and no click notification.
#include "app/controls/rounded_button.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "click_recorder.h"
#include "ui/kit/window.h"
#include "recorded_drawing.h"

namespace kestrun {
namespace {

using C = PellavineColor;

// Builds the line the recording context is expected to list for a plate with corner radii of 4.
// The shape's text comes from Path itself, so a change in how paths are described doesn't break
// these tests.
std::string plate(const kui::Rect& rect, const kui::Color& color) {
  std::ostringstream out;
  out << "fill " << kui::Path::roundedRect(rect, kui::CornerRadii::all(4)).description() << " "
      << color.hex();
  return out.str();
}

// Width and height are settled separately: a positive value is used as it is, zero or less means
// the size comes from the content. The 80-point picture plus 32 points of padding gives 112, so
// {150, 0} yields 150 x 32 and {0, 40} yields 112 x 40.
TEST(RoundedButtonTest, TheSizeComesFromTheContentOrIsFixed) {
  struct Case {
    double width, height;
    kui::Size expected;
  };
  for (const Case& c : {Case{0, 0, {112, 32}}, Case{150, 40, {150, 40}}, Case{150, 0, {150, 32}},
                        Case{0, 40, {112, 40}}, Case{-1, -1, {112, 32}}}) {
    auto button = std::make_shared<KTRoundedButton>();
    button->setImage({"mark", {80, 20}});  // the platform button alone would be 80 wide
    button->setWidth(c.width);
    button->setHeight(c.height);
    EXPECT_EQ(button->intrinsicContentSize(), c.expected) << c.width << " x " << c.height;
  }
}

TEST(RoundedButtonTest, StartsBorderlessCentredAndDressesItsTitle) {
  auto button = std::make_shared<KTRoundedButton>();
  EXPECT_FALSE(button->isBordered());
  EXPECT_EQ(button->buttonType(), kui::ButtonType::kMomentaryChange);
  EXPECT_EQ(button->alignment(), kui::TextAlignment::kCenter);
  EXPECT_FALSE(button->translatesAutoresizingMaskIntoConstraints());
  EXPECT_EQ(button->width(), 0);
  EXPECT_EQ(button->height(), 0);

  // The title is given as plain text, and the button must dress it in titleAttributes() itself.
  button->setTitle("Pick date");
  const kui::TextAttributes& attributes = KTRoundedButton::titleAttributes();
  EXPECT_EQ(attributes.font, PellavineFont::roundedButtonFont());
  EXPECT_EQ(attributes.foregroundColor, kui::Color::white());
  EXPECT_EQ(attributes.paragraphStyle, PellavineParagraphStyle::centeredStyle());
  EXPECT_EQ(button->attributedTitle(), kui::AttributedText("Pick date", attributes));
  // Nine 7-point characters and the padding.
  EXPECT_EQ(button->intrinsicContentSize(), kui::Size(63 + 32, 32));
}

TEST(RoundedButtonTest, ThePlateTakesThePressedColourOnlyWhenThereIsOne) {
  auto button = std::make_shared<KTRoundedButton>(kui::Rect(0, 0, 100, 32));
  button->setTitle("OK");
  // With no background colour the only operation is the title, which is kept as the expected last
  // line of the later drawings. at(0) throws if nothing was drawn, where [0] would read past the
  // end.
  const std::string title = drawn(*button).at(0);  // no colour: the title alone
  EXPECT_EQ(drawn(*button), (std::vector<std::string>{title}));
  // "OK" is two 7-point characters, 14 wide, and is centred: (100 - 14) / 2 = 43 and (32 - 17.5) /
  // 2 = 7.25. A find result of 0 means the line starts with this text; the font and colour after
  // it are left open.
  EXPECT_EQ(title.find("text \"OK\" at (43, 7.25, 14, 17.5)"), 0u) << title;

  const kui::Rect all(0, 0, 100, 32);
  button->setBackgroundColor(C::kestrunYellowColor());
  button->highlight(true);  // pressed, but no pressed colour
  // The order matters: the plate comes first, so the title is drawn over it.
  EXPECT_EQ(drawn(*button), (std::vector<std::string>{plate(all, C::kestrunYellowColor()), title}));
  button->setAlternateBackgroundColor(C::kestrunDarkYellowColor());
  EXPECT_EQ(button->cell().alternateBackgroundColor(), C::kestrunDarkYellowColor());
  EXPECT_EQ(drawn(*button), (std::vector<std::string>{plate(all, C::kestrunDarkYellowColor()), title}));
  // Letting go brings the default colour back, so the pressed colour must not overwrite it.
  button->highlight(false);
  EXPECT_EQ(drawn(*button), (std::vector<std::string>{plate(all, C::kestrunYellowColor()), title}));
}

// Clicks the button in both ways, through window events and through performClick. The point (20,
// 20) lies inside the button's frame, which spans 10 to 110 across and 10 to 42 in height, so the
// window can route the events to it.
TEST(RoundedButtonTest, AClickSendsTheActionButPostsNoClickNotification) {
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 300, 200), kui::kWindowStyleTitled);
  window->makeKeyAndOrderFront();
  auto button = std::make_shared<KTRoundedButton>(kui::Rect(10, 10, 100, 32));
  ClickRecorder recorder;
  recorder.listen("accept");
  button->setTarget(&recorder);
  button->setAction("accept");
  window->contentView()->addSubview(button);
  window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, {20, 20}));
  window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, {20, 20}));
  button->performClick();
  // Mouse down and up together send the action once and performClick sends it once more, so
  // exactly two entries are expected.
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{"accept", "accept"}));
  window->close();
}

}  // namespace
}  // namespace kestrun
