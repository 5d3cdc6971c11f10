/*
 * Creates the compose bar's buttons, places them and passes their clicks on. The constructor
 * registers one handler for each action name and then makes the buttons, which have the bar itself
 * as target, so a click goes from the button through its action name to a handler and on to the
 * delegate. While no delegate is set, a click has no effect. Both placement paths, the constraints
 * and the resize, treat the discard button as optional and test its pointer.
 */
#include "app/compose/compose_view_controls.h"

#include <string>

#include "app/controls/named_images.h"
#include "app/controls/view_geometry.h"
#include "ui/kit/log.h"

namespace kestrun {
namespace {

constexpr double kAttachBottom = 20;  // on a resize, before the constraints place it
constexpr double kDiscardGap = 8;     // the same for the discard button

}  // namespace

ComposeViewControls::ComposeViewControls(const kui::Rect& frame, bool showDismissButton)
    : kui::View(frame), showDismissButton_(showDismissButton) {
  // The bar is placed by constraints, and ones derived from its frame would compete with them.
  setTranslatesAutoresizingMaskIntoConstraints(false);
  // The handlers capture the bare `this`, so they must not outlive the bar.
  handleAction(kSendAction, [this](kui::Responder* sender) { sendButtonHandler(sender); });
  handleAction(kAttachAction, [this](kui::Responder* sender) { attachButtonHandler(sender); });
  handleAction(kDismissAction, [this](kui::Responder* sender) { dismissButtonHandler(sender); });
  sendButton_ = makeButton("button_send", "button_send_active", kSendAction);
  attachButton_ = makeButton("attachment", nullptr, kAttachAction);
  if (showDismissButton_) {
    dismissButton_ = makeButton("button_discard", "button_discard_active", kDismissAction);
    dismissButton_->setKeyEquivalent(std::string(1, '\x1b'));
  }
}

// Returns a button even when a picture is missing, so the attach and send pointers are never null
// after construction. `imageName` must not be null; a null `alternateImageName` means that the
// button has no second picture.
std::shared_ptr<KTButton> ComposeViewControls::makeButton(const char* imageName, const char* alternateImageName,
                                                          const char* action) {
  auto button = std::make_shared<KTButton>();
  // A missing picture leaves a button of no size that nobody can click: say which one.
  if (ImageRef image = PellavineImage::cachedImageNamed(imageName)) {
    button->setImage(*image);
  } else {
    kui::Log::error(std::string("compose control image ") + imageName + " is missing from the bundle");
  }
  if (alternateImageName != nullptr) {
    if (ImageRef image = PellavineImage::cachedImageNamed(alternateImageName)) {
      button->setAlternateImage(*image);
    } else {
      kui::Log::error(std::string("compose control image ") + alternateImageName + " is missing from the bundle");
    }
  }
  button->setTarget(this);
  button->setAction(action);
  // Must follow setImage, since the size comes from the picture; the resize code reads this width
  // and height.
  button->setFrameSize(button->intrinsicContentSize());
  addSubview(button);
  return button;
}

void ComposeViewControls::installConstraints() {
  const KestrunView::Metrics metrics{{"inset", kButtonInset}, {"side", kSideInset}};
  const KestrunView::Views views{{"attach", attachButton_.get()}, {"send", sendButton_.get()}};
  KestrunView::addVisualConstraintMetricsViews(*this, "|-(side)-[attach]", metrics, views);
  KestrunView::addVisualConstraintMetricsViews(*this, "V:|-(inset)-[attach]-(inset)-|", metrics, views);
  KestrunView::addVisualConstraintMetricsViews(*this, "[send]-(side)-|", metrics, views);
  KestrunView::addVisualConstraintMetricsViews(*this, "V:|-(inset)-[send]-(inset)-|", metrics, views);
  if (!dismissButton_) return;
  // Trailing = 1 * leading + 16: with send's left edge at 300, discard ends at 316.
  addConstraint(kui::Constraint::make(dismissButton_.get(), kui::LayoutAttribute::kTrailing,
                                      kui::LayoutRelation::kEqual, sendButton_.get(), kui::LayoutAttribute::kLeading,
                                      1, kDiscardOverlap));
  KestrunView::matchAttribute(*this, kui::LayoutAttribute::kCenterY, dismissButton_.get(), sendButton_.get());
}

void ComposeViewControls::sendButtonHandler(kui::Responder*) {
  if (delegate_ != nullptr) delegate_->sendEmailHandler();
}

void ComposeViewControls::attachButtonHandler(kui::Responder*) {
  if (delegate_ != nullptr) delegate_->fileChooserHandler();
}

void ComposeViewControls::dismissButtonHandler(kui::Responder*) {
  if (delegate_ != nullptr) delegate_->dismissComposeViewHandler();
}

void ComposeViewControls::drawRect(kui::DrawContext& context, const kui::Rect&) {
  KestrunView::drawTopSeparator(*this, context);
}

void ComposeViewControls::resizeSubviewsWithOldSize(kui::Size) {
  const kui::Rect b = bounds();
  // Frames are flipped: a bottom-left origin (x, y) puts the top at height - y - the button's height.
  auto placeFromBottom = [&b](KTButton& button, double x, double y) {
    button.setFrameOrigin({x, b.height() - y - button.frame().height()});
  };
  // In a bar 60 high, an attach button 24 high gets the top 60 - 20 - 24 = 16.
  placeFromBottom(*attachButton_, kSideInset, kAttachBottom);
  placeFromBottom(*sendButton_, b.width() - sendButton_->frame().width(), kButtonInset);
  if (dismissButton_) {
    // Send has to be placed first, because its new left edge is read here: with that edge at 500
    // and a discard button 70 wide, x is 500 - 70 - 8 = 422.
    placeFromBottom(*dismissButton_, sendButton_->frame().minX() - dismissButton_->frame().width() - kDiscardGap,
                    kButtonInset);
  }
}

}  // namespace kestrun
