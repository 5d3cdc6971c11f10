/*
 * Fills the sheet, lays it out and turns clicks and arrow keys into choices. Each filling retires
 * the old buttons, puts image and title back, makes new buttons and chains them below the title. A
 * click arrives as an action, is matched against buttons_ to get an index, goes to the delegate
 * and then closes the popover. Arrow keys pass through the key bindings to moveUp and moveDown;
 * the focus is not stored here but read from the window each time.
 */
#include "app/inbox/pickers/kt_action_sheet_view.h"

#include <algorithm>
#include <utility>

#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/inbox/pickers/kt_action_sheet_popover.h"
#include "ui/kit/constraint.h"
#include "ui/kit/window.h"

namespace kestrun {

namespace {

constexpr char kButtonPressedAction[] = "buttonPressed";
constexpr char kMoveUpAction[] = "moveUp";
constexpr char kMoveDownAction[] = "moveDown";

constexpr double kImageTop = 32;
constexpr double kGapBelowImage = 16;
constexpr double kTitleTop = 8;
constexpr double kFirstButtonGapWithImage = 16;
constexpr double kFirstButtonGap = 8;
constexpr double kBottomMargin = 8;

using kui::LayoutAttribute;

// first.attribute == second.attribute + constant, held by `holder`.
void pin(kui::View& holder, kui::View* first, LayoutAttribute firstAttribute, kui::View* second,
         LayoutAttribute secondAttribute, double constant = 0) {
  holder.addConstraint(kui::Constraint::make(first, firstAttribute, kui::LayoutRelation::kEqual, second,
                                             secondAttribute, 1, constant));
}

}  // namespace

void KTActionSheetView::ImageView::setImage(ImageRef image) {
  image_ = std::move(image);
  // Layout takes its measure from intrinsicContentSize(), so a new image must invalidate the old
  // size. The redraw is asked for separately because an image of equal size changes no layout.
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

kui::Size KTActionSheetView::ImageView::intrinsicContentSize() const {
  if (!image_) return {kui::kNoIntrinsicMetric, kui::kNoIntrinsicMetric};
  return image_->size;
}

void KTActionSheetView::ImageView::drawRect(kui::DrawContext& context, const kui::Rect&) {
  if (image_) PellavineImage::drawCenteredInRect(context, *image_, bounds());
}

KTActionSheetView::KTActionSheetView(const kui::Rect& frame)
    : kui::View(frame),
      titleLabel_(std::make_shared<KTLabel>(kui::Rect(0, 0, 500, 500))),
      imageView_(std::make_shared<ImageView>()) {
  titleLabel_->setFont(PellavineFont::h3());
  // Otherwise the 500 by 500 starting frame would itself become constraints and compete with the
  // pins made in fillWithTitle.
  titleLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  titleLabel_->setContentCompressionResistancePriority(kui::kLayoutPriorityDefaultHigh, kui::Axis::kVertical);
  imageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  imageView_->setContentCompressionResistancePriority(kui::kLayoutPriorityDefaultHigh, kui::Axis::kVertical);
  // The title hangs from this view's bottom edge, so a view stretched beyond its image would push
  // the title down.
  imageView_->setContentHuggingPriority(kui::kLayoutPriorityDefaultHigh, kui::Axis::kVertical);
  addConstraint(kui::Constraint::size(this, LayoutAttribute::kWidth, kui::LayoutRelation::kEqual, kWidth));
  // The names must match what is sent: the buttons carry kButtonPressedAction, and the key
  // bindings deliver moveUp and moveDown.
  handleAction(kButtonPressedAction, [this](kui::Responder* sender) { buttonPressed(sender); });
  handleAction(kMoveUpAction, [this](kui::Responder* sender) { moveUp(sender); });
  handleAction(kMoveDownAction, [this](kui::Responder* sender) { moveDown(sender); });
}

KTActionSheetView::~KTActionSheetView() { silenceButtons(); }

void KTActionSheetView::silenceButtons() {
  // A retired button may live on in someone else's hands. Without a target it would still send
  // up the responder chain, so it loses its action too and sends nothing.
  for (const std::shared_ptr<KTActionSheetButton>& button : buttons_) {
    button->setTarget(nullptr);
    button->setAction("");
  }
}

void KTActionSheetView::fillWithTitle(kui::AttributedText title, ImageRef optionalImage,
                                      const std::vector<ButtonTitle>& buttonTitles,
                                      const kui::Color& colorForPressedState) {
  titleLabel_->setAttributedStringValue(std::move(title));
  // Read before the move below, after which optionalImage no longer tells whether there was a
  // picture.
  const bool hasImage = optionalImage != nullptr;
  imageView_->setImage(std::move(optionalImage));

  // Has to run before clear(), because it walks buttons_ to find the buttons to silence.
  silenceButtons();
  for (const std::shared_ptr<KTActionSheetButton>& button : buttons_) button->removeFromSuperview();
  buttons_.clear();

  // Taken out and put back, the two lose every constraint of the previous filling.
  imageView_->removeFromSuperview();
  titleLabel_->removeFromSuperview();
  addSubview(imageView_);
  addSubview(titleLabel_);
  pin(*this, imageView_.get(), LayoutAttribute::kCenterX, this, LayoutAttribute::kCenterX);
  pin(*this, titleLabel_.get(), LayoutAttribute::kCenterX, this, LayoutAttribute::kCenterX);
  if (hasImage) {
    pin(*this, imageView_.get(), LayoutAttribute::kTop, this, LayoutAttribute::kTop, kImageTop);
    pin(*this, titleLabel_.get(), LayoutAttribute::kTop, imageView_.get(), LayoutAttribute::kBottom,
        kGapBelowImage);
  } else {
    pin(*this, titleLabel_.get(), LayoutAttribute::kTop, this, LayoutAttribute::kTop, kTitleTop);
  }

  for (size_t i = 0; i < buttonTitles.size(); ++i) {
    auto button = std::make_shared<KTActionSheetButton>();
    button->setUnselectedStateBackgroundColor(std::nullopt);
    button->setSelectedStateBackgroundColor(PellavineColor::kestrunLightestGrayColor());
    button->setPressedStateBackgroundColor(colorForPressedState);
    button->setTarget(this);
    button->setAction(kButtonPressedAction);
    // With three titles, i = 0 gets the round top and i = 2 the round bottom; with a single title
    // both tests hold, so that button is rounded at both ends.
    button->setHasRoundedTop(i == 0);
    button->setHasRoundedBottom(i + 1 == buttonTitles.size());
    if (const auto* plain = std::get_if<std::string>(&buttonTitles[i])) {
      button->setTitle(*plain);
    } else {
      button->setAttributedTitle(std::get<kui::AttributedText>(buttonTitles[i]));
    }
    addSubview(button);
    buttons_.push_back(std::move(button));
  }
  // Comes last because it reads the finished buttons_ and the image set above.
  installButtonLayoutConstraints();
  setNeedsLayout();
}

// Adds constraints without removing earlier ones, so it belongs once in each filling, after the
// old views have been taken out.
void KTActionSheetView::installButtonLayoutConstraints() {
  const double firstGap = imageView_->image() ? kFirstButtonGapWithImage : kFirstButtonGap;
  kui::View* above = nullptr;
  for (const std::shared_ptr<KTActionSheetButton>& button : buttons_) {
    if (above == nullptr) {
      pin(*this, button.get(), LayoutAttribute::kTop, titleLabel_.get(), LayoutAttribute::kBottom, firstGap);
    } else {
      pin(*this, button.get(), LayoutAttribute::kTop, above, LayoutAttribute::kBottom);
    }
    pin(*this, button.get(), LayoutAttribute::kCenterX, this, LayoutAttribute::kCenterX);
    above = button.get();
  }
  // Without buttons the title ends the sheet; else nothing would bound its height.
  kui::View* last = above != nullptr ? above : titleLabel_.get();
  // Ties the sheet's height to its content. Without an image, a title 30 points high spans 8 to
  // 38; two buttons of, say, 40 points then span 46 to 86 and 86 to 126, and the sheet ends at
  // 134.
  pin(*this, this, LayoutAttribute::kBottom, last, LayoutAttribute::kBottom, kBottomMargin);
}

void KTActionSheetView::buttonPressed(kui::Responder* sender) {
  const auto found =
      std::find_if(buttons_.begin(), buttons_.end(),
                   [sender](const std::shared_ptr<KTActionSheetButton>& b) { return b.get() == sender; });
  if (found == buttons_.end()) return;
  const size_t index = static_cast<size_t>(found - buttons_.begin());
  // Held across the report: the delegate may let go of the sheet or of its popover, or fill the
  // sheet again, which drops the pressed button while its click is still under way.
  const std::shared_ptr<KTActionSheetButton> pressed = *found;
  // shared_from_this() needs the sheet to be owned by a shared_ptr; on a sheet made any other way
  // it throws.
  const std::shared_ptr<kui::View> self = shared_from_this();
  // Locked before the report, so the bubble that held the sheet at the time of the click is the
  // one closed, even if the delegate drops its own reference. Without a delegate the bubble closes
  // all the same.
  const std::shared_ptr<KTActionSheetPopover> popover = popover_.lock();
  if (delegate_ != nullptr) delegate_->didClickButtonAtIndex(*this, index);
  if (popover) popover->dismissPopoverCanceled(false);
}

bool KTActionSheetView::keyDown(const kui::Event& event) {
  if ((event.modifierFlags & kui::kNumericPadKeyMask) == 0) return kui::View::keyDown(event);
  interpretKeyEvents(event);
  // Reported as handled even when the sheet has no buttons and the arrow moves nothing.
  return true;
}

void KTActionSheetView::moveUp(kui::Responder*) {
  // On an empty sheet focusedIndex() returns 0, which equals size(), and size() - 1 would wrap
  // round to a huge index.
  if (buttons_.empty()) return;
  const size_t focused = focusedIndex();
  // With three buttons, no focus reads as 3 and goes to 2; 2 goes to 1, and 0 stays at 0.
  focus(focused == buttons_.size() ? buttons_.size() - 1 : (focused == 0 ? 0 : focused - 1));
}

void KTActionSheetView::moveDown(kui::Responder*) {
  if (buttons_.empty()) return;
  const size_t focused = focusedIndex();
  // With three buttons, no focus (3) goes to 0, 0 goes to 1, and 2 stays at 2 because min(3, 2) is
  // 2.
  focus(focused == buttons_.size() ? 0 : std::min(focused + 1, buttons_.size() - 1));
}

size_t KTActionSheetView::focusedIndex() const {
  // Outside a window this is null, which matches no button, so the result is buttons_.size().
  kui::Responder* first = window() != nullptr ? window()->firstResponder() : nullptr;
  const auto found =
      std::find_if(buttons_.begin(), buttons_.end(),
                   [first](const std::shared_ptr<KTActionSheetButton>& b) { return b.get() == first; });
  return static_cast<size_t>(found - buttons_.begin());
}

void KTActionSheetView::focus(size_t index) {
  // The index is not checked here: callers pass one below buttons_.size(), which rules out the
  // "none" value of focusedIndex().
  if (window() != nullptr) window()->makeFirstResponder(buttons_[index].get());
}

}  // namespace kestrun
