/*
 * Drives a button's shortcut plate, through the show and hide notifications or by calling
 * showHotkeys directly, and reads back the plate's layer, its opacity animation and its recorded
 * drawing. The first show creates the plate and later ones reuse it. The fixture's main loop moves
 * only when a test advances it, so a fade can be checked at an exact moment.
 */
#include "app/controls/discoverable_button.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/controls/palette.h"
#include "ui/kit/event.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/render.h"
#include "ui/kit/testing/scoped_main_loop.h"

namespace kestrun {
namespace {

using std::chrono::milliseconds;

class DiscoverableButtonTest : public ::testing::Test {
 protected:
  DiscoverableButtonTest() : button(std::make_shared<KTDiscoverableButton>(kui::Rect(0, 0, 40, 30))) {}

  static void post(const char* name) { kui::NotificationCenter::defaultCenter().post(name); }

  // The fade under "opacity": from, to and duration.
  static std::string fade(const kui::Layer& layer) {
    // The animation is found by its key, and both its ends are dereferenced, so it must have a
    // from and a to value. std::to_string prints six decimals, which is why the expected texts end
    // in 0.100000 and the like.
    const kui::Animation* animation = layer.animation("opacity");
    if (animation == nullptr) return "none";
    return kui::toString(*animation->from) + " -> " + kui::toString(*animation->to) + " in " +
           std::to_string(animation->duration);
  }

  std::vector<std::string> drawHint() {
    kui::RecordingDrawContext context;
    // The hint layer is dereferenced, so a show must have come before. The call goes straight to
    // the button with that layer, without waiting for a frame.
    button->drawLayer(*button->hintLayer(), context);
    return context.operations();
  }

  // Declared before the button, so the loop exists when the button is built and outlives it.
  kui::testing::ScopedMainLoop loop;
  std::shared_ptr<KTDiscoverableButton> button;
};

TEST_F(DiscoverableButtonTest, PlateFadesInAndOut) {
  button->setDiscoverable(true);
  // A hide before any show leaves the button untouched.
  post(KTHideHotkeyNotification);
  EXPECT_EQ(button->hintLayer(), nullptr);
  EXPECT_TRUE(button->layer().sublayers().empty());

  post(KTShowHotkeyNotification);
  const std::shared_ptr<kui::Layer> plate = button->hintLayer();
  ASSERT_NE(plate, nullptr);
  ASSERT_EQ(button->layer().sublayers().size(), 1u);
  EXPECT_EQ(button->layer().sublayers()[0], plate);
  EXPECT_EQ(plate->frame(), button->bounds());
  EXPECT_EQ(plate->zPosition(), button->layer().zPosition() + 1);
  EXPECT_EQ(plate->delegate(), button.get());
  // The layer's own opacity takes its final value at once; the animation moves only what is
  // presented. Halfway through the 100 ms fade the presented opacity is therefore 0.5 while this
  // one is already 1.
  EXPECT_EQ(plate->opacity(), 1);
  EXPECT_EQ(fade(*plate), "0 -> 1 in 0.100000");
  loop->advance(milliseconds(50));
  EXPECT_DOUBLE_EQ(plate->presentation().opacity, 0.5);
  loop->advance(milliseconds(50));
  EXPECT_EQ(fade(*plate), "none");

  post(KTHideHotkeyNotification);
  EXPECT_EQ(plate->opacity(), 0);
  EXPECT_EQ(fade(*plate), "1 -> 0 in 0.050000");
  loop->advance(milliseconds(50));
  // Hidden, the plate stays for the next show; a second hide does nothing.
  post(KTHideHotkeyNotification);
  EXPECT_EQ(fade(*plate), "none");
  EXPECT_EQ(button->hintLayer(), plate);

  // A show while shown plays the fade-in again, on the same plate.
  post(KTShowHotkeyNotification);
  loop->advance(milliseconds(100));
  post(KTShowHotkeyNotification);
  EXPECT_EQ(fade(*plate), "0 -> 1 in 0.100000");
  EXPECT_EQ(button->layer().sublayers().size(), 1u);
}

TEST_F(DiscoverableButtonTest, OnlyDiscoverableButtonsListen) {
  post(KTShowHotkeyNotification);
  EXPECT_EQ(button->hintLayer(), nullptr);

  button->setDiscoverable(true);
  EXPECT_TRUE(button->discoverable());
  post(KTShowHotkeyNotification);
  ASSERT_NE(button->hintLayer(), nullptr);

  button->setDiscoverable(false);
  EXPECT_FALSE(button->discoverable());
  post(KTHideHotkeyNotification);
  // Turning discovery off does not take down a plate that is showing: it stays at 1 because the
  // hide no longer reaches the button.
  EXPECT_EQ(button->hintLayer()->opacity(), 1);

  // Listening again listens; turned on twice and off once, the button hears nothing more.
  button->setDiscoverable(true);
  button->setDiscoverable(true);
  post(KTHideHotkeyNotification);
  EXPECT_EQ(button->hintLayer()->opacity(), 0);
  button->setDiscoverable(false);
  post(KTShowHotkeyNotification);
  EXPECT_EQ(button->hintLayer()->opacity(), 0);
}

TEST_F(DiscoverableButtonTest, ResizedButtonGetsAPlateOfItsNewSize) {
  // The button was never made discoverable, yet the plate appears: the flag decides only whether
  // notifications are heard, not whether a direct call works.
  button->showHotkeys();
  button->setFrame(kui::Rect(0, 0, 60, 24));
  // A resize alone leaves the plate at its old size; the next show fits it to the button again.
  EXPECT_EQ(button->hintLayer()->frame(), kui::Rect(0, 0, 40, 30));
  button->showHotkeys();
  EXPECT_EQ(button->hintLayer()->frame(), kui::Rect(0, 0, 60, 24));
}

TEST_F(DiscoverableButtonTest, PlateShowsTheShortcutOnWhite) {
  button->setKeyEquivalent("x");
  // The mask holds Command too, but the plate names only Option and the key.
  button->setKeyEquivalentModifierMask(kui::kCommandKeyMask | kui::kOptionKeyMask);
  button->showHotkeys();
  // A 1-wide line is centred on its path, so the border's path is inset by 0.5 and measures 40 - 1
  // = 39 by 30 - 1 = 29. The text starts at (40 - 14) / 2 = 13.
  const std::string gray = PellavineColor::kestrunMediumLightGrayColor().hex();
  const std::string text = PellavineColor::kestrunDarkGrayColor().hex();
  // h3 is 14 points: "⌥X" is 14 wide and 17.5 high, centred as text without descenders.
  std::vector<std::string> expected = {
      "save",
      "fill rect(0, 0, 40, 30) #FFFFFFFF",
      "stroke roundedRect((0.5, 0.5, 39, 29) radii 4 4 4 4) " + gray + " width 1",
      "text \"\u2325X\" at (13, 4.5, 14, 17.5) Helvetica Neue 14 w5 " + text,
      "restore",
  };
  std::vector<std::string> operations = drawHint();
  ASSERT_EQ(operations.size(), expected.size()) << ::testing::PrintToString(operations);
  // Only the start of each operation is compared, so whatever the recorder adds after the colour
  // does not matter.
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(operations[i].rfind(expected[i], 0), 0u) << operations[i];

  // Without a shortcut and a border: an empty white plate.
  button->setKeyEquivalent("");
  button->setKeyEquivalentModifierMask(kui::kCommandKeyMask);
  button->setKeyEquivalentHasBorder(false);
  EXPECT_EQ(drawHint(), (std::vector<std::string>{"save", "fill rect(0, 0, 40, 30) #FFFFFFFF", "restore"}));

  // The button's own layer still draws the button: its title, and no plate.
  button->setTitle("Go");
  kui::RecordingDrawContext context;
  // One drawLayer serves both layers and chooses what to draw by the layer it is given.
  button->drawLayer(button->layer(), context);
  ASSERT_EQ(context.operations().size(), 1u) << ::testing::PrintToString(context.operations());
  EXPECT_EQ(context.operations()[0].rfind("text \"Go\" at", 0), 0u) << context.operations()[0];
}

TEST_F(DiscoverableButtonTest, GoneButtonLeavesNoObserverAndNoDelegate) {
  button->setDiscoverable(true);
  button->showHotkeys();
  // This pointer keeps the plate alive after the button is gone, so that its delegate can still be
  // read. A delegate left set would point at a destroyed button.
  std::shared_ptr<kui::Layer> plate = button->hintLayer();
  button.reset();
  EXPECT_EQ(plate->delegate(), nullptr);
  post(KTShowHotkeyNotification);  // reaches no one
}

}  // namespace
}  // namespace kestrun
