/*
 * Follows an on/off button through state changes, a click and drawing. The button holds a picture
 * for each state and one for the press, but a new state picture appears only when the state is set
 * or a click ends. Tests therefore call setState after changing a picture, even when the state
 * stays the same.
 */
#include "app/controls/on_off_button.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/event.h"
#include "ui/kit/headless/recording_draw_context.h"

namespace kestrun {
namespace {

TEST(OnOffButtonTest, PictureFollowsTheStateAndThePress) {
  auto button = std::make_shared<KTOnOffButton>(kui::Rect(0, 0, 20, 20));
  EXPECT_EQ(button->buttonType(), kui::ButtonType::kMomentaryChange);
  EXPECT_FALSE(button->isBordered());
  EXPECT_FALSE(button->translatesAutoresizingMaskIntoConstraints());
  const kui::Image on{"on", {20, 20}}, off{"off", {20, 20}}, pressed{"pressed", {20, 20}};
  button->setActiveImage(on);
  button->setInactiveImage(off);
  button->setPressedImage(pressed);
  EXPECT_EQ(button->alternateImage(), pressed);
  // Setting the pictures shows nothing until the next state change.
  EXPECT_FALSE(button->image().isValid());

  button->setState(kui::kOnState);
  EXPECT_EQ(button->displayedImage(), on);
  button->setState(kui::kOffState);
  EXPECT_EQ(button->displayedImage(), off);

  button->mouseDown(kui::Event::mouse(kui::EventType::kLeftMouseDown, {10, 10}));
  EXPECT_EQ(button->displayedImage(), pressed);
  // A picture changed meanwhile shows after the click.
  button->setInactiveImage(on);
  // The click leaves the state off, and releasing the mouse picks up the new inactive picture,
  // which is now `on`.
  button->mouseUp(kui::Event::mouse(kui::EventType::kLeftMouseUp, {10, 10}));
  EXPECT_EQ(button->state(), kui::kOffState);
  EXPECT_EQ(button->displayedImage(), on);
}

TEST(OnOffButtonTest, DisabledButtonDrawsItsPictureUndimmed) {
  auto button = std::make_shared<KTOnOffButton>(kui::Rect(0, 0, 44, 40));
  button->setInactiveImage({"off", {16, 16}});
  button->setState(kui::kOffState);
  button->setEnabled(false);
  kui::RecordingDrawContext context;
  button->drawRect(context, button->bounds());
  // Centred in the bounds: (44 - 16) / 2 = 14 and (40 - 16) / 2 = 12. Opacity stays 1 although the
  // button is disabled.
  EXPECT_EQ(context.operations(),
            (std::vector<std::string>{"image off from (0, 0, 16, 16) to (14, 12, 16, 16) opacity 1"}));

  // Without a picture: nothing.
  button->setInactiveImage({});
  // The state is already off; setting it again is what puts the empty picture in place.
  button->setState(kui::kOffState);
  context.clear();
  button->drawRect(context, button->bounds());
  EXPECT_TRUE(context.operations().empty());
}

}  // namespace
}  // namespace kestrun
