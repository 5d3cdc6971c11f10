/*
 * Builds the panel for an empty inbox and handles its clicks. The constructor lays out a picture
 * button, a label and a share button; both buttons come back through perform(), which maps action
 * strings to methods. fadeIn() queues work under the view's own pointer, so a later fadeIn(), a
 * fadeOut() or the destructor can cancel it. Sharing takes two steps: showShareServices() stores
 * the composed image and text in members, and didShareWithService() reads them once a menu item is
 * chosen, so the first must run before the second.
 */
#include "app/inbox/zero_inbox_view.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "app/analytics/event_logger.h"
#include "app/analytics/event_vocabulary.h"
#include "app/bridge/lib_kestrun.h"
#include "app/controls/named_images.h"
#include "app/controls/string_helpers.h"
#include "app/controls/typography.h"
#include "app/controls/view_geometry.h"
#include "ui/kit/app_services.h"
#include "ui/kit/drag.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/log.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/menu.h"
#include "ui/kit/offscreen_image.h"
#include "ui/kit/transaction.h"
#include "ui/kit/visual_format.h"

namespace kestrun {

namespace {

constexpr auto kFadeInDelay = std::chrono::milliseconds(200);
constexpr double kFadeInDuration = 1.5;
// Menu items send this string, and respondsTo() and perform() compare against it.
constexpr char kShareAction[] = "shareWithService:";

// The array's size is both the modulus for the random pick and the bound in sharingTextAtIndex().
// Fewer texts under the same 9 would leave null pointers at the end, from which no std::string can
// be built.
const std::array<const char*, 9> kSharingTexts = {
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

// The share button sends its action when the mouse goes down; the click's mouse-up only ends the
// highlight, so one click acts once.
class MouseDownButton : public kui::Button {
 public:
  void mouseDown(const kui::Event&) override {
    if (!isEnabled()) return;
    // Set before the action is sent, so a mouse-up arriving while the action runs still finds the
    // press and ends the highlight.
    pressed_ = true;
    highlight(true);
    sendAction();
  }
  // Empty, so that the base button's own drag handling does not run between press and release.
  void mouseDragged(const kui::Event&) override {}
  void mouseUp(const kui::Event&) override {
    // A mouse-up whose press was refused, as on a disabled button, changes nothing.
    if (!pressed_) return;
    pressed_ = false;
    highlight(false);
  }

 private:
  bool pressed_ = false;
};

// One source for the mask layer's frame, the picture button's size and the box the picture is
// fitted into, so the three agree.
kui::Size maskSize() {
  ImageRef mask = PellavineImage::zeroInboxKestrunLogoMaskImage();
  return mask ? mask->size : kui::Size();
}

// The picture at a size no larger than `box`, its proportions kept; a smaller one stays as it is.
kui::Image scaledDownToFit(kui::Image image, kui::Size box) {
  const kui::Size size = image.size;
  // Keeps the divisions below from dividing by zero.
  if (size.width <= 0 || size.height <= 0) return image;
  // The 1.0 rules out enlarging. A 600 x 400 picture in a 300 x 300 box gives min(1, 0.5, 0.75) =
  // 0.5, so 300 x 200; a 100 x 50 one gives 1 and keeps its size.
  const double scale = std::min({1.0, box.width / size.width, box.height / size.height});
  image.size = kui::Size(size.width * scale, size.height * scale);
  return image;
}

// Draws the logo mask image over the layer: the mask layer's content. It keeps nothing, so one
// serves every view.
class LogoMaskContent : public kui::LayerDelegate {
 public:
  void drawLayer(kui::Layer& layer, kui::DrawContext& context) override {
    ImageRef image = PellavineImage::zeroInboxKestrunLogoMaskImage();
    // The whole image is stretched over the layer's bounds, whatever their size.
    if (image) context.drawImage(*image, kui::Rect({0, 0}, image->size), layer.bounds());
  }
};

kui::LayerDelegate& logoMaskContent() {
  // Never deleted, so a layer still alive during shutdown does not lose its delegate.
  static LogoMaskContent* const content = new LogoMaskContent();
  return *content;
}

}  // namespace

ZeroInboxView::ZeroInboxView()
    : maskLayer_(kui::Layer::create()),
      instagramImageView_(std::make_shared<kui::Button>()),
      subtextView_(std::make_shared<KTLabel>()),
      shareButton_(std::make_shared<MouseDownButton>()) {
  // The window centres the view without sizing it: it is as large as it wants to be.
  setFrameSize(intrinsicContentSize());
  // performFadeIn() does nothing on a visible view, so the view has to start hidden for the first
  // fade to run.
  setHidden(true);
  setupInstagramImageLayer();
}

ZeroInboxView::~ZeroInboxView() {
  // The queued fade-in captures a plain `this`, so it must be dropped before the view goes.
  kui::MainQueue::cancelAll(this);
  // The buttons may outlive the view (a test, a window's last event): they must not reach it.
  instagramImageView_->setTarget(nullptr);
  shareButton_->setTarget(nullptr);
  // So may a menu still on screen.
  if (shareMenu_) {
    for (const std::shared_ptr<kui::MenuItem>& item : shareMenu_->items()) item->setTarget(nullptr);
  }
  // These pictures are registered by name outside the view; destroying the members alone would
  // leave them registered.
  forget(zeroInboxImage_);
  forget(sharedImage_);
}

void ZeroInboxView::setupInstagramImageLayer() {
  const kui::Size mask = maskSize();
  maskLayer_->setFrame(kui::Rect({0, 0}, mask));
  maskLayer_->setDelegate(&logoMaskContent());

  subtextView_->setFont(PellavineFont::inboxZeroFont());
  subtextView_->setTextColor(kSubtextColor);
  subtextView_->setAlignment(kui::TextAlignment::kCenter);
  subtextView_->setVCentered(true);
  subtextView_->setStringValue(kSubtext);

  if (ImageRef share = PellavineImage::shareButtonImage()) shareButton_->setImage(*share);
  shareButton_->setBordered(false);
  shareButton_->setTarget(this);
  // This string and the picture button's below must match those tested in respondsTo() and
  // perform().
  shareButton_->setAction("showShareServices:");

  instagramImageView_->setFrameSize(mask);
  instagramImageView_->setBordered(false);
  instagramImageView_->setTarget(this);
  instagramImageView_->setAction("handlePhotoToday:");
  instagramImageView_->setButtonType(kui::ButtonType::kMomentaryPushIn);
  instagramImageView_->layer().setMask(maskLayer_);

  for (kui::View* view :
       std::initializer_list<kui::View*>{instagramImageView_.get(), subtextView_.get(), shareButton_.get()}) {
    // The constraints added below place these views; ones derived from their frames would compete
    // with them.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
  }
  addSubview(instagramImageView_);
  addSubview(subtextView_);
  addSubview(shareButton_);

  // The format strings find numbers and views by these exact names, so a key and its uses change
  // together.
  const KestrunView::Metrics metrics = {{"MASK_WIDTH", mask.width}, {"MASK_HEIGHT", mask.height}};
  const KestrunView::Views views = {{"_instagramImageView", instagramImageView_.get()},
                                    {"_subtextView", subtextView_.get()},
                                    {"_shareButton", shareButton_.get()}};
  KestrunView::addVisualConstraintOptionsMetricsViews(
      *this, "V:|-(32)-[_instagramImageView(MASK_HEIGHT)][_subtextView]", kui::kAlignAllCenterX, metrics,
      views);
  KestrunView::addVisualConstraintMetricsViews(*this, "H:[_instagramImageView(MASK_WIDTH)]", metrics, views);
  KestrunView::addVisualConstraintOptionsMetricsViews(*this, "H:[_subtextView]-(12)-[_shareButton]",
                                                      kui::kAlignAllCenterY, metrics, views);
  // Centring the picture is enough: the label shares its centre line and the share button hangs 12
  // to the label's right, so the button does not push the text off centre.
  KestrunView::matchAttribute(*this, kui::LayoutAttribute::kCenterX, this, instagramImageView_.get());
}

void ZeroInboxView::fadeIn() {
  ignoreFadeIn_ = false;
  // Only the last request counts: the wait starts again from it.
  kui::MainQueue::cancelAll(this);
  // The last argument is the key that cancelAll(this) looks for. With requests at 0 and 150 ms,
  // the first is cancelled and the fade starts once, at about 350 ms.
  kui::MainQueue::performAfter(
      kFadeInDelay, [this] { performFadeIn(); }, this);
}

void ZeroInboxView::performFadeIn() {
  // A view already showing keeps its picture and opacity. The flag also stops a direct call made
  // after fadeOut(), which cancelling queued work cannot do.
  if (!isHidden() || ignoreFadeIn_) return;
  updateInstagramImage();
  // Made transparent before it is unhidden, so it does not appear at full strength first. The
  // change to 1 comes after the transaction has its duration, which makes that step the slow one.
  setAlpha(0);
  setHidden(false);
  kui::Transaction group;
  group.setAnimationDuration(kFadeInDuration);
  setAlpha(1);
}

void ZeroInboxView::fadeOut() {
  // Stays set until the next fadeIn(). A fade cut short needs no repair of the alpha, since
  // performFadeIn() starts again from 0.
  ignoreFadeIn_ = true;
  kui::MainQueue::cancelAll(this);
  if (!isHidden()) setHidden(true);
}

void ZeroInboxView::updateInstagramImage() {
  // Dropped before the new bytes are read, so an empty answer leaves no earlier picture to be
  // shown or shared.
  forget(zeroInboxImage_);
  const std::vector<unsigned char> bytes = Api::getZeroInboxPhoto();
  if (!bytes.empty())
    zeroInboxImage_ = kui::ImagePixels::imageWithData(std::string(bytes.begin(), bytes.end()));
  instragramURL_ = Api::getZeroInboxInstagramURL();
  // Only this copy is scaled down; zeroInboxImage_ keeps its own size for the shared card.
  const kui::Image shown = zeroInboxImage_ ? scaledDownToFit(*zeroInboxImage_, maskSize()) : kui::Image();
  instagramImageView_->setImage(shown);
  instagramImageView_->setAlternateImage(shown);
}

void ZeroInboxView::handlePhotoToday() {
  // Logged before the address is checked, so the click counts even when no page opens.
  PVEventLogger::viewedInboxZeroPhotoExpanded();
  // The address comes from the server: only a web page may open, never a program the desktop
  // registered for another scheme.
  const std::optional<std::string> scheme = urlScheme(instragramURL_);
  // An address without a scheme gives an empty optional, which differs from both strings and is
  // refused too.
  if (scheme != "http" && scheme != "https") {
    if (!instragramURL_.empty()) kui::Log::warning("the picture's page was not opened: " + instragramURL_);
    return;
  }
  kui::AppServices::shared()->openURL(instragramURL_, true);
}

void ZeroInboxView::showShareServices() {
  forget(sharedImage_);
  // Image and text are fixed when the menu opens, so either network's item shares the same pair.
  sharedImage_ = composeSharedImage(zeroInboxImage_.value_or(kui::Image()));
  sharedText_ = getRandomKestrunSharingText();

  shareMenu_ = kui::Menu::create();
  shareMenu_->setAutoenablesItems(false);
  // The title also identifies the network: perform() hands it to didShareWithService(), which
  // compares it with these same constants.
  for (const char* title : {kTwitterTitle, kFacebookTitle}) {
    shareMenu_->addItemWithTitle(title, kShareAction, "")->setTarget(this);
  }
  // Below the button: its bottom edge, as the view is flipped.
  shareMenu_->popUpMenuAtLocation(kui::Point(0, shareButton_->bounds().height()), *shareButton_);
}

void ZeroInboxView::didShareWithService(const std::string& title) {
  const char* destination = title == kTwitterTitle    ? vocabulary::kShareTwitter
                            : title == kFacebookTitle ? vocabulary::kShareFacebook
                                                      : nullptr;
  // Returns before the clipboard is touched, so an unknown title leaves its contents alone.
  if (destination == nullptr) return;
  kui::DragPayload payload;
  payload.text = sharedText_;
  if (sharedImage_) {
    // When no pixels can be had, the clipboard still gets the text.
    if (std::shared_ptr<const kui::Bitmap> pixels = kui::ImagePixels::pixelsOf(*sharedImage_)) {
      payload.custom[kSharedImageType] = kui::ImagePixels::encodePNG(*pixels);
    }
  }
  kui::AppServices::shared()->setClipboard(payload);
  // Unknown titles have already returned, so anything but Twitter here is Facebook.
  const std::optional<std::string>& address =
      title == kTwitterTitle ? shareAddresses_.twitter : shareAddresses_.facebook;
  if (address) kui::AppServices::shared()->openURL(*address, true);
  PVEventLogger::sharedInboxZeroScreenTo(destination);
}

std::string ZeroInboxView::getRandomKestrunSharingText() {
  static std::mt19937 generator{std::random_device{}()};
  // The modulo maps a draw of 1,000,000 to index 1. The 2^32 possible draws are 9 x 477,218,588 +
  // 4, so indexes 0 to 3 each have one draw more than the rest, a negligible bias.
  std::uniform_int_distribution<uint32_t> number(0, UINT32_MAX);
  return sharingTextAtIndex(number(generator) % kSharingTexts.size());
}

std::string ZeroInboxView::sharingTextAtIndex(uint32_t number) {
  return number < kSharingTexts.size() ? kSharingTexts[number] : std::string();
}

kui::Image ZeroInboxView::composeSharedImage(const kui::Image& picture) {
  ImageRef frame = PellavineImage::imageNamed(kSharedFrameImageName);
  ImageRef mask = PellavineImage::imageNamed(kSharedMaskImageName);
  kui::OffscreenImage bitmap(frame ? frame->size : kui::Size());
  const kui::Point at(kSharedMaskX, kSharedMaskY);
  if (mask) {
    // A 200 x 160 mask would give a 200 x 200 square, wide enough to cover the mask both ways.
    const double side = std::max(mask->size.width, mask->size.height);
    bitmap.drawImage(*mask, at, kui::CompositingOperation::kSourceOver);
    // Source-in keeps the picture only where something is already drawn, so the mask must come
    // first. Were the card drawn before this, the picture would also show on the card around the
    // logo.
    bitmap.drawImage(picture, kui::Rect(at, kui::Size(side, side)), kui::CompositingOperation::kSourceIn);
  }
  // Destination-over slips the card behind what is there, which is why it can come last.
  if (frame) bitmap.drawImage(*frame, kui::Point(0, 0), kui::CompositingOperation::kDestinationOver);
  return bitmap.image();
}

// Must name the same actions that perform() handles.
bool ZeroInboxView::respondsTo(const std::string& action) const {
  return action == "handlePhotoToday:" || action == "showShareServices:" || action == kShareAction ||
         kui::View::respondsTo(action);
}

bool ZeroInboxView::perform(const std::string& action, kui::Responder* sender) {
  if (action == "handlePhotoToday:") {
    handlePhotoToday();
  } else if (action == "showShareServices:") {
    showShareServices();
  } else if (action == kShareAction) {
    // Only a menu item carries a title to act on; from any other sender the action does nothing
    // but still counts as handled.
    if (auto* item = dynamic_cast<kui::MenuItem*>(sender)) didShareWithService(item->title());
  } else {
    return kui::View::perform(action, sender);
  }
  return true;
}

void ZeroInboxView::forget(std::optional<kui::Image>& image) {
  // The name is needed for the removal, so it is used before the reset clears it. An empty
  // optional passes through unchanged.
  if (image) kui::ImagePixels::remove(image->name);
  image.reset();
}

}  // namespace kestrun
