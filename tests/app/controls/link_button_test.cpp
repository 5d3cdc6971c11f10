// Link buttons: titles in the default or the given attributes, recolouring, enabling and
// disabling, no highlight and no click notification.
#include "app/controls/link_button.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "click_recorder.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

using C = PellavineColor;

// The colour of each run of the shown title.
std::vector<kui::Color> runColours(const KTLinkButton& link) {
  // Gives one entry for each run, not for each character, so a single colour in the result means
  // that one run covers the whole title. The title must be set and every run must carry a colour,
  // since both are read unchecked.
  std::vector<kui::Color> colours;
  for (const kui::TextRun& run : link.attributedTitle()->runs())
    colours.push_back(*run.attributes.foregroundColor);
  return colours;
}

TEST(LinkButtonTest, TitlesTakeTheDefaultOrTheGivenAttributes) {
  const kui::TextAttributes& defaults = KTLinkButton::defaultTitleAttributes();
  EXPECT_EQ(defaults.font, PellavineFont::h3());
  EXPECT_EQ(defaults.paragraphStyle->alignment, kui::TextAlignment::kRight);
  EXPECT_EQ(defaults.foregroundColor, C::kestrunBlueColor());

  auto link = std::make_shared<KTLinkButton>();
  EXPECT_FALSE(link->isBordered());
  // There is no plain title until fillTitle is called, which is different from an empty one.
  EXPECT_EQ(link->plainTitle(), std::nullopt);
  link->fillTitle("Add Account");
  EXPECT_EQ(link->plainTitle(), "Add Account");
  EXPECT_EQ(link->attributedTitle(), kui::AttributedText("Add Account", defaults));
  EXPECT_EQ(link->title(), "Add Account");

  kui::TextAttributes cancel;
  cancel.font = PellavineFont::titleFont();
  cancel.foregroundColor = C::kestrunBlueColor();
  link->fillTitle("Cancel", cancel);
  // Given attributes replace the defaults and are not merged with them: this set has no paragraph
  // style, and the right alignment of the defaults is not added to it.
  EXPECT_EQ(link->attributedTitle(), kui::AttributedText("Cancel", cancel));
  link->changeColor(C::kestrunRedColor());  // recolouring keeps the title the caller gave
  EXPECT_EQ(link->plainTitle(), "Cancel");
}

TEST(LinkButtonTest, RecolouringNeedsAFilledTitleAndCoversItWhole) {
  auto link = std::make_shared<KTLinkButton>();
  // Setting an attributed title directly does not count as filling, so the recolouring below has
  // no title to work on.
  link->setAttributedTitle(kui::AttributedText("not filled"));
  link->changeColor(C::kestrunRedColor());  // nothing filled yet: nothing changes
  EXPECT_EQ(link->attributedTitle(), kui::AttributedText("not filled"));

  link->fillTitle("Edit");
  kui::AttributedText twoColours = *link->attributedTitle();
  kui::TextAttributes green;
  green.foregroundColor = C::kestrunGreenColor();
  // The range covers the first two characters, so "Ed" is green and "it" keeps the default blue:
  // two runs that the recolouring must turn into one.
  twoColours.addAttributes({0, 2}, green);
  link->setAttributedTitle(twoColours);
  link->changeColor(C::kestrunMediumGrayColor());
  EXPECT_EQ(runColours(*link), (std::vector<kui::Color>{C::kestrunMediumGrayColor()}));
  EXPECT_EQ(link->attributedTitle()->runs()[0].attributes.font, PellavineFont::h3());

  KTLinkButton::disableButton(*link);
  EXPECT_FALSE(link->isEnabled());
  EXPECT_EQ(runColours(*link), (std::vector<kui::Color>{C::kestrunDarkGrayColor()}));
  // Enabling sets the default blue. It does not bring back the medium gray that the title had
  // before it was disabled.
  KTLinkButton::enableButton(*link);
  EXPECT_TRUE(link->isEnabled());
  EXPECT_EQ(runColours(*link), (std::vector<kui::Color>{C::kestrunBlueColor()}));
}

TEST(LinkButtonTest, APressDrawsNothingNewAndPostsNoClickNotification) {
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 300, 200), kui::kWindowStyleTitled);
  window->makeKeyAndOrderFront();
  auto link = std::make_shared<KTLinkButton>();
  link->setFrame(kui::Rect(10, 10, 100, 20));
  link->fillTitle("Done");
  ClickRecorder recorder;
  recorder.listen("done");
  link->setTarget(&recorder);
  link->setAction("done");
  window->contentView()->addSubview(link);

  kui::RecordingDrawContext idle;
  link->drawRect(idle, link->bounds());
  ASSERT_EQ(idle.operations().size(), 1u);
  // The text is 28 wide and 17.5 high in a button of 100 by 20, so right alignment puts it at 100
  // - 28 = 72 and vertical centring at (20 - 17.5) / 2 = 1.25.
  EXPECT_EQ(idle.operations()[0].find("text \"Done\" at (72, 1.25, 28, 17.5)"), 0u)  // right-aligned
      << idle.operations()[0];
  window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, {20, 20}));
  // Drawn between press and release, while the button is held down, into a fresh context so that
  // the two recordings can be compared whole.
  kui::RecordingDrawContext pressed;
  link->drawRect(pressed, link->bounds());
  EXPECT_EQ(pressed.operations(), idle.operations());
  window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, {20, 20}));
  link->performClick();
  // One entry comes from the mouse click and one from performClick. The comparison is exact, so
  // anything else recorded along the way would fail it.
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{"done", "done"}));
  window->close();
}

}  // namespace
}  // namespace kestrun
