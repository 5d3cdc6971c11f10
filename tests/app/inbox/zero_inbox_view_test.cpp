// The empty-inbox screen over the real bridge: the day's picture as the core stored it from the
// local server, the fades on the virtual clock, the picture in the logo mask in recorded drawing,
// and the page and the shares with their events read back from the ledger.
#include "app/inbox/zero_inbox_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/named_images.h"
#include "core/services/zero_inbox_request.h"
#include "support/event_log.h"
#include "tests/app/bridge/bridge_fixture.h"
#include "ui/kit/event.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/menu.h"
#include "ui/kit/offscreen_image.h"
#include "ui/kit/render.h"
#include "ui/kit/testing/scripted_answers.h"

namespace kestrun {
namespace {

using namespace std::chrono_literals;
using kestrun_test::wait_until;
using Pixel = std::array<uint8_t, 4>;

// The page address storePicture() writes unless told otherwise; tests expect it back both from the
// view and in the journal entry of an opened page.
constexpr char kPageURL[] = "https://pictures.example.test/p/7";

// A picture of one colour as a PNG file's bytes.
std::string solidPNG(int width, int height, Pixel colour) {
  kui::Bitmap bitmap(width, height);
  // The pixels lie flat with four bytes each, so a step of 4 writes one whole pixel: a 4 by 4
  // picture takes 16 copies, 64 bytes.
  for (size_t i = 0; i < bitmap.rgba.size(); i += 4)
    std::copy(colour.begin(), colour.end(), bitmap.rgba.begin() + i);
  return kui::ImagePixels::encodePNG(bitmap);
}

// Starting the core is left to the tests, through storePicture() or set_up(), because the picture
// has to be on the server before the core asks for it.
class ZeroInboxViewTest : public kestrun_test::BridgeServerTest {
 protected:
  // The main bundle is set in the constructor, not in storePicture(), so the test that only
  // composes a card and never starts the core has it as well.
  ZeroInboxViewTest() : events_(dir_.file("events")) {
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(kui::BundleInfo{
        kestrun_test::kBundleIdentifier, "4.1", kestrun_test::kBundleVersion, KESTRUN_BUNDLE_RESOURCES}));
  }

  // Serves today's picture (and the next day's, should the date turn while the core starts), sets
  // the bridge up and waits until the core has stored it.
  void storePicture(const std::string& png, const std::string& pageURL = kPageURL) {
    const std::string pictures = server_->pictures_directory();
    std::filesystem::create_directories(pictures);
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // In the last minute of a day the two moments give two dates, and so two pairs of files:
    // 23:59:30 plus 60000 ms is already tomorrow. At other times the second pass writes the same
    // pair again with the same content.
    for (const int64_t at : {int64_t{now}, int64_t{now} + 60000}) {
      const std::string date = libkestrun::zero_inbox_date_string(at);
      // The address is pasted into the JSON as it stands, so pageURL must hold no quote or
      // backslash. The media ID only has to be non-empty, since that is what the wait below looks
      // for.
      std::ofstream(pictures + "/" + date + ".json")
          << R"({"showDate":")" << date << R"(","uri":")" << pageURL << R"(","mediaID":"m-1"})";
      // The bytes are PNG although the name ends in .jpg. PNG loses nothing, so later checks can
      // compare exact colours, and binary mode keeps the bytes unchanged on every platform.
      std::ofstream(pictures + "/" + date + ".jpg", std::ios::binary) << png;
    }
    // Both files must be in place before the core starts. Waiting for the media ID then keeps a
    // test from fading the view in before there is a picture to read.
    set_up();
    ASSERT_TRUE(wait_until([] { return !Api::getZeroInboxInstagramMediaID().empty(); }));
  }

  // No window sizes the view here, so it gets its frame and its layout by hand. The positions
  // checked later rest on this width of 350, such as the middle at 175.
  std::shared_ptr<ZeroInboxView> makeView() {
    auto view = std::make_shared<ZeroInboxView>();
    view->setFrame(kui::Rect(0, 0, 350, 350));
    view->layoutSubtreeIfNeeded();
    return view;
  }

  // The events of the empty-inbox screen that the ledger holds, in order: their names, with the
  // destination of a share.
  std::vector<std::string> screenEvents() {
    std::vector<std::string> found;
    for (const jsonette::Json& event : events_.events()) {
      const std::string type = event["event_type"].string_value();
      // The ledger may hold events of other parts of the app; dropping them lets tests compare the
      // whole list, which also catches an event logged twice.
      if (type.find("inbox_zero") == std::string::npos) continue;
      const std::string destination = event["extra_data"]["destination"].string_value();
      // A click on the picture has no destination and keeps its bare name, while a share reads
      // like "user_shared_inbox_zero_screen facebook".
      found.push_back(destination.empty() ? type : type + " " + destination);
    }
    return found;
  }

  // Sends the mouse-down alone, straight to the button, which is enough to open the menu. The menu
  // takes its answer from ScriptedAnswers during this call, so queue one first.
  void pressShareButton(ZeroInboxView& view) {
    kui::Event down = kui::Event::mouse(kui::EventType::kLeftMouseDown, {5, 5});
    view.shareButton().mouseDown(down);
  }

  // Built after the base class, whose dir_ supplies its path; screenEvents() reads the logged
  // events back from it.
  kestrun_test::ScopedEventLog events_;
};

TEST_F(ZeroInboxViewTest, AFadeInWaitsAFifthOfASecondAndAFadeOutBeforeThenKeepsItHidden) {
  storePicture(solidPNG(4, 4, {255, 0, 0, 255}));
  std::shared_ptr<ZeroInboxView> view = makeView();
  EXPECT_TRUE(view->isHidden());
  EXPECT_EQ(view->intrinsicContentSize(), kui::Size(350, 350));

  view->fadeIn();
  // Time moves only by advance(), so the delay is pinned to the millisecond: still hidden at 199,
  // shown at 200.
  loop_->advance(199ms);
  EXPECT_TRUE(view->isHidden());
  loop_->advance(1ms);
  EXPECT_FALSE(view->isHidden());
  EXPECT_EQ(view->layer().presentation().opacity, 0) << "the fade starts from nothing";
  // Halfway through the 1.5 second fade. The bounds are wide so that they prove a fade under way
  // without fixing its curve.
  loop_->advance(750ms);
  EXPECT_GT(view->layer().presentation().opacity, 0.2);
  EXPECT_LT(view->layer().presentation().opacity, 0.95);
  loop_->advance(750ms);
  EXPECT_EQ(view->layer().presentation().opacity, 1);

  view->fadeOut();
  EXPECT_TRUE(view->isHidden()) << "a fade-out hides at once";

  view->fadeIn();
  // The fade-out comes 100 ms into the 200 ms wait, and the second that follows runs well past the
  // moment the fade-in was due.
  loop_->advance(100ms);
  view->fadeOut();
  EXPECT_TRUE(view->ignoreFadeIn());
  loop_->advance(1s);
  EXPECT_TRUE(view->isHidden()) << "the waiting fade-in does nothing";

  // A later request clears the hold again.
  view->fadeIn();
  loop_->advance(200ms);
  EXPECT_FALSE(view->isHidden());

  // A fade-out drops the waiting request: a fade-in after it waits its own 0.2 seconds.
  view->fadeOut();
  // Counted from here, the first request is due at 200 ms. It is dropped at 100 and a second made
  // at 150, due at 350. The checks fall at 210 and 350. The hold flag alone would not do: the
  // second request clears it, so a first timer left running would show the view at 200.
  view->fadeIn();
  loop_->advance(100ms);
  view->fadeOut();
  loop_->advance(50ms);
  view->fadeIn();
  loop_->advance(60ms);
  EXPECT_TRUE(view->isHidden()) << "the first request, cancelled, would have fired here";
  loop_->advance(140ms);
  EXPECT_FALSE(view->isHidden());
}

TEST_F(ZeroInboxViewTest, AFadeInWhileShownReadsNoPictureAndAHiddenOneReadsTheDaysAgain) {
  storePicture(solidPNG(4, 4, {255, 0, 0, 255}));
  std::shared_ptr<ZeroInboxView> view = makeView();
  view->fadeIn();
  loop_->advance(200ms);
  ASSERT_TRUE(view->zeroInboxImage());
  // Each reading of the picture registers its pixels under a new name, so comparing names tells
  // whether it was read again. The name is copied because the view replaces its image later.
  const std::string shown = view->zeroInboxImage()->name;
  EXPECT_EQ(view->instragramURL(), kPageURL);

  view->fadeIn();
  // Two seconds cover the 0.2 second wait and the whole fade, so a late reading would show up too.
  loop_->advance(2s);
  EXPECT_EQ(view->zeroInboxImage()->name, shown) << "nothing was read again";

  view->fadeOut();
  view->fadeIn();
  loop_->advance(200ms);
  ASSERT_TRUE(view->zeroInboxImage());
  EXPECT_NE(view->zeroInboxImage()->name, shown) << "each fade-in from hidden reads the picture";
  // The pixels sit in a shared store under their name. Unless the view removed the old entry,
  // every fade-in from hidden would leave one more picture in memory.
  EXPECT_EQ(kui::ImagePixels::inMemory(shown), nullptr) << "the old picture's pixels are let go";
}

TEST_F(ZeroInboxViewTest, WithoutAStoredPictureTheButtonShowsNoImage) {
  // The core starts with nothing put on the server for the day, so the view has neither a picture
  // nor a page address.
  set_up();
  std::shared_ptr<ZeroInboxView> view = makeView();
  view->fadeIn();
  loop_->advance(200ms);
  EXPECT_FALSE(view->isHidden());
  EXPECT_FALSE(view->zeroInboxImage());
  EXPECT_FALSE(view->instagramImageView().image().isValid());
  EXPECT_FALSE(view->instagramImageView().alternateImage().isValid());
  EXPECT_EQ(view->instragramURL(), "");

  kui::RecordingDrawContext context;
  // Only pictures held in memory are counted, by their name prefix; drawing the logo mask, an
  // image with a name of its own, would not fail the check.
  kui::renderLayer(view->instagramImageView().layer(), context);
  EXPECT_EQ(std::count_if(context.operations().begin(), context.operations().end(),
                          [](const std::string& op) { return op.starts_with("image memory-image:"); }),
            0);

  // Clicking it still logs; there is no page to open. A share gives the text and the card with
  // its logo area cleared, the card showing there.
  view->instagramImageView().performClick();
  EXPECT_TRUE(services_->journal().empty());
  kui::testing::ScriptedAnswers answers;
  // Items count from 0 in the order Twitter, Facebook, so 1 is Facebook, as the last logged event
  // confirms.
  answers.queue(kui::ScriptedAnswer::chooseItem(1));
  pressShareButton(*view);
  ASSERT_TRUE(view->sharedImage());
  EXPECT_EQ(services_->clipboard().text, view->sharedText());
  ASSERT_TRUE(services_->clipboard().custom.contains(ZeroInboxView::kSharedImageType));
  std::optional<kui::Bitmap> card =
      kui::ImagePixels::decodePNG(services_->clipboard().custom.at(ZeroInboxView::kSharedImageType));
  const ImageRef frameImage = PellavineImage::imageNamed(ZeroInboxView::kSharedFrameImageName);
  ASSERT_TRUE(card && frameImage);
  const std::shared_ptr<const kui::Bitmap> frame = kui::ImagePixels::pixelsOf(*frameImage);
  ASSERT_TRUE(frame);
  EXPECT_EQ(card->width, frame->width);
  // This point lies 128 pixels right of and below the mask's corner at (416, 371), inside the
  // logo. With a stored picture the same point takes the picture's colour, so finding the card's
  // own pixel here shows that nothing was drawn over it.
  EXPECT_EQ(card->pixelAt(416 + 128, 371 + 128), frame->pixelAt(416 + 128, 371 + 128));
  EXPECT_EQ(card->pixelAt(10, 10), frame->pixelAt(10, 10));
  EXPECT_EQ(screenEvents(), (std::vector<std::string>{"user_viewed_inbox_zero_photo_expanded",
                                                      "user_shared_inbox_zero_screen facebook"}));
}

TEST_F(ZeroInboxViewTest, ThePictureShowsThroughTheLogoAboveTheLineAndTheShareButton) {
  // Twice as wide as high, so a picture squeezed into the mask's square would be told from one
  // that kept its proportions.
  storePicture(solidPNG(640, 320, {255, 0, 0, 255}));
  std::shared_ptr<ZeroInboxView> view = makeView();
  view->fadeIn();
  loop_->advance(200ms);

  const ImageRef mask = PellavineImage::zeroInboxKestrunLogoMaskImage();
  ASSERT_TRUE(mask);
  const kui::Size side = mask->size;
  // Centred across the 350 points, with its top 32 points down, and exactly as large as the mask.
  EXPECT_EQ(view->instagramImageView().frame(),
            kui::Rect((350 - side.width) / 2, 32, side.width, side.height));
  const kui::Rect line = view->subtextView().frame();
  EXPECT_EQ(line.minY(), 32 + side.height) << "the line right under the picture";
  EXPECT_EQ(line.midX(), 175);
  const kui::Rect share = view->shareButton().frame();
  EXPECT_EQ(share.minX(), line.maxX() + 12);
  EXPECT_EQ(share.midY(), line.midY());
  EXPECT_EQ(view->subtextView().stringValue(), "You\xE2\x80\x99re all done.");
  EXPECT_EQ(view->subtextView().textColor(), kui::Color::white(2.0 / 3.0));

  // The picture, scaled down to the mask's width with its proportions, drawn through the mask.
  const kui::Image& picture = view->instagramImageView().image();
  EXPECT_EQ(picture.size, kui::Size(side.width, side.width / 2));
  EXPECT_EQ(view->instagramImageView().alternateImage(), picture);
  kui::RecordingDrawContext context;
  kui::renderLayer(view->instagramImageView().layer(), context);
  const std::vector<std::string>& ops = context.operations();
  // Gives the position of the first operation with this prefix, or ops.size() when there is none.
  auto at = [&](const std::string& prefix) {
    return std::find_if(ops.begin(), ops.end(),
                        [&](const std::string& op) { return op.starts_with(prefix); }) -
           ops.begin();
  };
  // Matched whole, not by prefix, because "beginMaskedGroup" also starts with "beginMask" and
  // comes earlier.
  const auto masking = std::find(ops.begin(), ops.end(), "beginMask") - ops.begin();
  const auto begin = at("beginMaskedGroup"), drawn = at("image " + picture.name),
             logo = at("image inbox-zero-mask"), end = at("endMaskedGroup");
  // The picture has to be drawn inside the group but before the mask begins, and the logo after
  // it; otherwise the logo would be painted as content instead of cutting the picture to its
  // shape.
  EXPECT_LT(begin, drawn);
  EXPECT_LT(drawn, masking);
  EXPECT_LT(masking, logo);
  EXPECT_LT(logo, end);
  // A missing operation counts as ops.size(). As each position must be below the next, this last
  // bound proves that all five were found.
  EXPECT_LT(end, static_cast<std::ptrdiff_t>(ops.size()));
  EXPECT_EQ(ops[static_cast<size_t>(logo)], "image inbox-zero-mask from " +
                                                kui::toString(kui::Rect({0, 0}, side)) + " to " +
                                                kui::toString(kui::Rect({0, 0}, side)) + " opacity 1");
}

TEST_F(ZeroInboxViewTest, ClickingThePictureLogsAndOpensItsPage) {
  storePicture(solidPNG(4, 4, {255, 0, 0, 255}));
  std::shared_ptr<ZeroInboxView> view = makeView();
  view->fadeIn();
  loop_->advance(200ms);
  view->instagramImageView().performClick();
  // The whole journal is compared, so opening the page twice would fail as well.
  EXPECT_EQ(services_->journal(), std::vector<std::string>{std::string("openURL ") + kPageURL});
  EXPECT_EQ(screenEvents(), std::vector<std::string>{"user_viewed_inbox_zero_photo_expanded"});
}

// The page's address comes from the server: one of another scheme would start whatever program the
// desktop has for it.
TEST_F(ZeroInboxViewTest, APageAddressThatIsNoWebPageIsNotOpened) {
  storePicture(solidPNG(4, 4, {255, 0, 0, 255}), "smb://files.example.test/share/run.desktop");
  std::shared_ptr<ZeroInboxView> view = makeView();
  view->fadeIn();
  loop_->advance(200ms);
  // Checked before the click: the view does hold the address, so the empty journal below comes
  // from the click declining to open it and not from an address that never arrived.
  ASSERT_EQ(view->instragramURL(), "smb://files.example.test/share/run.desktop");
  view->instagramImageView().performClick();
  EXPECT_TRUE(services_->journal().empty());
  EXPECT_EQ(screenEvents(), std::vector<std::string>{"user_viewed_inbox_zero_photo_expanded"});
}

TEST_F(ZeroInboxViewTest, EachNetworkLogsItsDestinationAndADismissedMenuNothing) {
  storePicture(solidPNG(8, 8, {0, 0, 255, 255}));
  std::shared_ptr<ZeroInboxView> view = makeView();
  view->fadeIn();
  loop_->advance(200ms);

  struct Case {
    std::optional<size_t> chosen;
    const char* destination;  // null: nothing logged
  };
  // The dismissed menu comes last, when two shares have already filled the clipboard. An unchanged
  // content would prove little there, so the change count is compared instead.
  const Case cases[] = {{0, "twitter"}, {1, "facebook"}, {std::nullopt, nullptr}};
  kui::testing::ScriptedAnswers answers;
  std::vector<std::string> destinations;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination ? c.destination : "dismissed");
    const int64_t changes = services_->clipboardChangeCount();
    answers.queue(kui::ScriptedAnswer::chooseItem(c.chosen));
    pressShareButton(*view);  // on the mouse-down, before any mouse-up
    ASSERT_FALSE(answers.presentations().empty());
    EXPECT_EQ(answers.presentations().back().buttons, (std::vector<std::string>{"Twitter", "Facebook"}));
    if (c.destination == nullptr) {
      EXPECT_EQ(services_->clipboardChangeCount(), changes) << "a dismissed menu leaves the clipboard";
      continue;
    }
    // Gathers the expected events in order; a dismissed case skips this line, so any event it
    // logged would make the final comparison fail.
    destinations.push_back(std::string("user_shared_inbox_zero_screen ") + c.destination);
    const kui::DragPayload clipboard = services_->clipboard();
    EXPECT_EQ(clipboard.text, view->sharedText());
    ASSERT_TRUE(clipboard.custom.contains(ZeroInboxView::kSharedImageType));
    std::optional<kui::Bitmap> card =
        kui::ImagePixels::decodePNG(clipboard.custom.at(ZeroInboxView::kSharedImageType));
    ASSERT_TRUE(card);
    // The 8 by 8 picture is far smaller than the logo area, so its blue at this inner point also
    // shows that it was scaled up to fill the mask.
    EXPECT_EQ(card->pixelAt(416 + 128, 371 + 128), (Pixel{0, 0, 255, 255})) << "the picture in the logo";
  }
  EXPECT_TRUE(services_->journal().empty()) << "no share address is configured: nothing opens";

  EXPECT_EQ(screenEvents(), destinations);
}

TEST_F(ZeroInboxViewTest, AClickOnTheShareButtonPopsUpOneMenu) {
  storePicture(solidPNG(8, 8, {0, 0, 255, 255}));
  std::shared_ptr<ZeroInboxView> view = makeView();
  view->fadeIn();
  loop_->advance(200ms);
  kui::testing::ScriptedAnswers answers;
  answers.queue(kui::ScriptedAnswer::chooseItem(0));
  // Turned from the button's own coordinates into the outer ones that mouse events carry, so the
  // press and the release both land on the button.
  const kui::Point inside = view->shareButton().convertPointToView(kui::Point(2, 2), nullptr);
  view->shareButton().mouseDown(kui::Event::mouse(kui::EventType::kLeftMouseDown, inside));
  // The highlight outlasts the menu, which was already answered during the mouse-down, and goes
  // only with the mouse-up.
  EXPECT_TRUE(view->shareButton().isHighlighted());
  view->shareButton().mouseUp(kui::Event::mouse(kui::EventType::kLeftMouseUp, inside));
  EXPECT_FALSE(view->shareButton().isHighlighted());
  // A click is a press and a release; one presentation shows that the release does not open the
  // menu a second time.
  EXPECT_EQ(answers.presentations().size(), 1u);
  EXPECT_EQ(screenEvents(), std::vector<std::string>{"user_shared_inbox_zero_screen twitter"});
}

TEST_F(ZeroInboxViewTest, AChosenNetworkOpensItsShareAddressOnlyWhenOneIsSet) {
  storePicture(solidPNG(8, 8, {0, 0, 255, 255}));
  std::shared_ptr<ZeroInboxView> view = makeView();
  view->fadeIn();
  loop_->advance(200ms);
  // The first address belongs to item 0 and the second to item 1. With only the first set,
  // choosing 0 opens it and choosing 1 opens nothing: a network without an address never borrows
  // the other's.
  struct Case {
    ZeroInboxView::ShareAddresses addresses;
    size_t chosen;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {{}, 0, {}},
      {{}, 1, {}},
      {{"https://share.example.test/t", std::nullopt}, 0, {"openURL https://share.example.test/t"}},
      {{"https://share.example.test/t", std::nullopt}, 1, {}},
      {{std::nullopt, "https://share.example.test/f"}, 1, {"openURL https://share.example.test/f"}},
  };
  kui::testing::ScriptedAnswers answers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    // The journal keeps growing over the cases, so it is emptied before each one to be compared
    // whole.
    services_->clearJournal();
    view->setShareAddresses(c.addresses);
    answers.queue(kui::ScriptedAnswer::chooseItem(c.chosen));
    pressShareButton(*view);
    EXPECT_EQ(services_->journal(), c.opened);
    EXPECT_EQ(services_->clipboard().text, view->sharedText()) << "the clipboard is set either way";
  }
}

TEST_F(ZeroInboxViewTest, TheSharedCardHoldsThePictureInTheMaskWithTheCardBehind) {
  const ImageRef frameImage = PellavineImage::imageNamed(ZeroInboxView::kSharedFrameImageName);
  const ImageRef maskImage = PellavineImage::imageNamed(ZeroInboxView::kSharedMaskImageName);
  ASSERT_TRUE(frameImage && maskImage);
  const std::shared_ptr<const kui::Bitmap> frame = kui::ImagePixels::pixelsOf(*frameImage);
  const std::shared_ptr<const kui::Bitmap> mask = kui::ImagePixels::pixelsOf(*maskImage);
  ASSERT_TRUE(frame && mask);
  // The mask is laid with its top left corner at (416, 371) of the card. It must fit there
  // entirely, or the points read below could fall off the card.
  ASSERT_GE(frame->width, 416 + mask->width);
  ASSERT_GE(frame->height, 371 + mask->height);

  // A picture of two halves, smaller than the mask: it is stretched to the mask's square.
  kui::Bitmap halves(2, 1);
  // Two pixels side by side, red on the left and green on the right, so a mirrored or shifted
  // picture would show.
  halves.rgba = {255, 0, 0, 255, 0, 255, 0, 255};
  const kui::Image picture = kui::ImagePixels::add(halves);
  const kui::Image card = ZeroInboxView::composeSharedImage(picture);
  // Removed before the card's pixels are fetched, so the card must have its own copy and not refer
  // back to the picture.
  kui::ImagePixels::remove(picture.name);
  const std::shared_ptr<const kui::Bitmap> pixels = kui::ImagePixels::pixelsOf(card);
  ASSERT_TRUE(pixels);
  // The shared pointer keeps the pixels alive after the card leaves the store, so nothing stays
  // registered for later tests.
  kui::ImagePixels::remove(card.name);
  EXPECT_EQ(pixels->width, frame->width);
  EXPECT_EQ(pixels->height, frame->height);

  const int side = std::max(mask->width, mask->height);
  struct Point {
    int x, y;
    const char* what;
  };
  // The first two points keep well clear of the seam at side / 2, where stretching may mix the
  // colours. With a side of 256 they would lie 32 and 224 pixels in, on either side of 128.
  for (const Point& p : {Point{416 + side / 8, 371 + side / 2, "left half of the picture"},
                         Point{416 + 7 * side / 8, 371 + side / 2, "right half of the picture"},
                         Point{416, 371, "the mask's clear corner"}, Point{10, 10, "the card's banner"},
                         Point{416 + side + 20, 371 + side / 2, "right of the mask"}}) {
    SCOPED_TRACE(p.what);
    // Points outside the mask are asked for on purpose: (10, 10) becomes (-406, -361). The check
    // relies on pixelAt() giving a clear pixel there.
    const Pixel maskAt = mask->pixelAt(p.x - 416, p.y - 371);
    const Pixel got = pixels->pixelAt(p.x, p.y);
    if (maskAt[3] == 255) {
      EXPECT_EQ(got, (p.x - 416 < side / 2 ? Pixel{255, 0, 0, 255} : Pixel{0, 255, 0, 255}));
    } else {
      // Only fully opaque or fully clear mask pixels are accepted, since a half-clear one would
      // blend picture and card into a colour that neither comparison expects.
      EXPECT_EQ(maskAt[3], 0);
      EXPECT_EQ(got, frame->pixelAt(p.x, p.y)) << "the card shows behind";
    }
  }
  // The loop follows whatever the mask says, so a wholly clear mask would pass it without the
  // picture ever being compared; these two checks rule that out.
  EXPECT_EQ(mask->pixelAt(side / 2, side / 2)[3], 255) << "the points above include the mask's inside";
  EXPECT_EQ(mask->pixelAt(0, 0)[3], 0) << "and its clear corner";
}

TEST(ZeroInboxSharingTextTest, NineTextsChosenAtRandom) {
  const std::vector<std::string> texts = {
      "Bliss. #InboxZero via @Kestrun",
      "This is magical. #InboxZero via @Kestrun",
      "I'm totally winning at email. #InboxZero via @Kestrun",
      "Inbox zero. #humblebrag via @Kestrun",
      "Boosh! #InboxZero via @Kestrun",
      "Huzzah! #InboxZero via @Kestrun",
      "Got 'er done. #InboxZero via @Kestrun",
      "BOOM. #InboxZero via @Kestrun",
      "Success! Reached #InboxZero #humblebrag via @Kestrun",
  };
  for (uint32_t i = 0; i < texts.size(); ++i) EXPECT_EQ(ZeroInboxView::sharingTextAtIndex(i), texts[i]) << i;
  // One past the last text gives an empty string instead of reading beyond the list.
  EXPECT_EQ(ZeroInboxView::sharingTextAtIndex(9), "");
  // Independent draws: in 500 every one of the nine comes up (all but certainly), and only they.
  std::set<std::string> seen;
  // If all nine are equally likely, one given text stays away with a chance of (8/9)^500, about 3
  // in 10^26, so a failure here points to the drawing and not to bad luck.
  for (int i = 0; i < 500; ++i) seen.insert(ZeroInboxView::getRandomKestrunSharingText());
  // Comparing sets catches both a text that never comes up and a stray one, such as the empty
  // string an index of 9 would give.
  EXPECT_EQ(seen, std::set<std::string>(texts.begin(), texts.end()));
}

}  // namespace
}  // namespace kestrun
