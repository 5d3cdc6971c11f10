/*
 * Checks how pictures are looked up by name in the main bundle, shared or loaded anew, chosen for
 * an item state and drawn centred in a rectangle. The main bundle is state shared by the whole
 * process: the fixture sets it before each of its tests and clears it afterwards, and the last
 * test relies on finding it clear. Two kinds of comparison matter throughout: comparing two
 * references asks whether they are the same object, comparing what they point to asks whether the
 * pictures are equal.
 */
#include "app/controls/named_images.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "ui/kit/bundle.h"
#include "ui/kit/headless/recording_draw_context.h"

namespace kestrun {
namespace {

namespace fs = std::filesystem;

// The bundle as built, with the icons drawn from their sources.
class NamedImagesTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so a test may replace or clear the main bundle
  // without affecting the next one.
  NamedImagesTest() {
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(kui::BundleInfo{"id", "1", "1", KESTRUN_BUNDLE_RESOURCES}));
  }
  ~NamedImagesTest() override { kui::Bundle::setMain(nullptr); }
};

TEST_F(NamedImagesTest, CachedIconsAreOneObjectAndDirectOnesAreLoadedAnew) {
  ImageRef clock = PellavineImage::itemViewIconClock();
  // An ASSERT, because the lines below dereference the result.
  ASSERT_TRUE(clock);
  EXPECT_EQ(clock->name, "status_clock");
  EXPECT_EQ(clock->size, kui::Size(16, 16));
  EXPECT_EQ(clock, PellavineImage::itemViewIconClock());
  EXPECT_EQ(clock, PellavineImage::cachedImageNamed("status_clock"));

  ImageRef attachment = PellavineImage::itemRowStatusIconAttachment();
  ASSERT_TRUE(attachment);
  // Two calls give two objects, yet the next line finds their contents equal: the picture is
  // loaded anew, not changed.
  EXPECT_NE(attachment, PellavineImage::itemRowStatusIconAttachment());
  EXPECT_EQ(*attachment, *PellavineImage::itemRowStatusIconAttachment());

  // Two accessors may share one cached object, as here, or load the same name separately, as the
  // search and autoswipe buttons do below.
  EXPECT_EQ(PellavineImage::zoomButton(), PellavineImage::minimizeButton());
  EXPECT_EQ(PellavineImage::searchCancelButtonImage()->name, PellavineImage::autoswipeBarIgnoreButton()->name);
  EXPECT_NE(PellavineImage::searchCancelButtonImage(), PellavineImage::autoswipeBarIgnoreButton());
}

// A failed lookup must leave no trace. With the main bundle gone "status_list" gives nothing, and
// once the bundle is back the same name succeeds; a remembered miss would make the last line fail.
TEST_F(NamedImagesTest, AMissingImageGivesNothingAndIsNotCached) {
  EXPECT_FALSE(PellavineImage::cachedImageNamed("no-such-image"));
  EXPECT_FALSE(PellavineImage::imageNamed("../icons/glyphs"));
  kui::Bundle::setMain(nullptr);
  EXPECT_FALSE(PellavineImage::cachedImageNamed("status_list"));
  kui::Bundle::setMain(std::make_shared<kui::Bundle>(kui::BundleInfo{"id", "1", "1", KESTRUN_BUNDLE_RESOURCES}));
  EXPECT_TRUE(PellavineImage::cachedImageNamed("status_list"));
}

// Later, Archive, Trash and List have a pill, whose name ends in "-white" when highlighted. Inbox,
// Deleted and None have none either way, so a caller must be ready for an empty result.
TEST_F(NamedImagesTest, PillsFollowTheItemState) {
  for (bool highlighted : {false, true}) {
    EXPECT_FALSE(PellavineImage::iconForAutoSwipePillWithItemState(kestrun::ItemState::Inbox, highlighted));
    EXPECT_FALSE(PellavineImage::iconForAutoSwipePillWithItemState(kestrun::ItemState::Deleted, highlighted));
    EXPECT_FALSE(PellavineImage::iconForAutoSwipePillWithItemState(kestrun::ItemState::None, highlighted));
  }
  EXPECT_EQ(PellavineImage::iconForAutoSwipePillWithItemState(kestrun::ItemState::Later, false)->name,
            "as-pill-clock");
  EXPECT_EQ(PellavineImage::iconForAutoSwipePillWithItemState(kestrun::ItemState::Archive, true)->name,
            "as-pill-check-white");
  EXPECT_EQ(PellavineImage::iconForAutoSwipePillWithItemState(kestrun::ItemState::Trash, false)->name,
            "as-pill-delete");
  EXPECT_EQ(PellavineImage::iconForAutoSwipePillWithItemState(kestrun::ItemState::List, true)->name,
            "as-pill-list-white");
  // Asking again with the same state and highlight gives the same object.
  EXPECT_EQ(PellavineImage::iconForAutoSwipePillWithItemState(kestrun::ItemState::List, true),
            PellavineImage::iconForAutoSwipePillWithItemState(kestrun::ItemState::List, true));
}

TEST(NamedImagesDrawingTest, AnImageIsCentredWithItsOffsetsRoundedUp) {
  kui::RecordingDrawContext context;
  kui::Image image{"status_clock", kui::Size(10, 10)};
  PellavineImage::drawCenteredInRect(context, image, kui::Rect(5, 7, 15, 10));
  PellavineImage::drawCenteredInRect(context, image, kui::Rect(0, 0, 5, 5));  // larger than the rect
  ASSERT_EQ(context.operations().size(), 2u);
  EXPECT_EQ(context.operations()[0], "image status_clock from (0, 0, 10, 10) to (8, 7, 10, 10) opacity 1");
  EXPECT_EQ(context.operations()[1], "image status_clock from (0, 0, 10, 10) to (-2, -2, 10, 10) opacity 1");
}

// Every image name the application loads is drawn into the bundle as a PNG.
TEST(BundleImagesTest, EveryNameTheApplicationLoadsIsInTheBundle) {
  // The list is written by hand, so a picture newly used by the application is covered only once
  // its name is added here.
  const char* const names[] = {
      "tl-mav-close-default", "tl-mav-close-hover", "tl-mav-close-active", "tl-mav-min-default",
      "tl-mav-min-hover",     "tl-mav-min-active",  "tl-mav-full-default", "tl-mav-full-hover",
      "tl-mav-full-active",   "settings-checked",   "settings-unchecked",  "dropdown",
      "compose",              "compose_active",     "kestrun",             "madeby",
      "google_logo",          "icloud",             "welcome_field_border", "button_primary",
      "button_primary_pressed", "button_secondary", "button_secondary_pressed", "generic-file-icon",
      "as-pill-check",        "as-pill-clock-white", "inbox-zero-mask",    "user-thumbnail-placeholder"};
  kui::Bundle bundle(kui::BundleInfo{"id", "1", "1", KESTRUN_BUNDLE_RESOURCES});
  for (const char* name : names) {
    EXPECT_TRUE(bundle.pathForResource(name, "png")) << name;
  }
  // This test has no fixture, so it first makes sure no earlier test left a main bundle behind.
  // The bundle above was asked directly; imageNamed needs it set as the main one.
  EXPECT_EQ(kui::Bundle::main(), nullptr);
  kui::Bundle::setMain(std::make_shared<kui::Bundle>(bundle));
  EXPECT_EQ(PellavineImage::imageNamed("welcome_field_border")->size, kui::Size(11, 15));
  EXPECT_EQ(PellavineImage::imageNamed("as-pill-list")->size, kui::Size(14, 16));
  kui::Bundle::setMain(nullptr);
}

}  // namespace
}  // namespace kestrun
