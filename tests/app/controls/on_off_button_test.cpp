#include "app/controls/on_off_button.h"

#include <gtest/gtest.h>

#include <memory>

#include "ui/kit/event.h"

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
  button->mouseUp(kui::Event::mouse(kui::EventType::kLeftMouseUp, {10, 10}));
  EXPECT_EQ(button->state(), kui::kOffState);
  EXPECT_EQ(button->displayedImage(), on);
}

}  // namespace
}  // namespace kestrun
