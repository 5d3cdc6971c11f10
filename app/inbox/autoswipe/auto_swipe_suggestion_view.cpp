/*
 * Builds the icon, the text and the buttons once in the constructor and refills them for each
 * item. The constructor's flag picks one of two sets of horizontal constraints, and ignoreButton_
 * stays null when it is false. fillWithItem stores the suggestion's fields, and the accept log
 * reads the stored field later, so a filling has to come before the answer for that log to carry
 * the item's own field. Clicks arrive as named actions handled by the view itself, which passes
 * the answer on if a delegate is set.
 */
#include "app/inbox/autoswipe/auto_swipe_suggestion_view.h"

#include <optional>
#include <vector>

#include "app/analytics/event_logger.h"
#include "app/bridge/triage_values.h"
#include "app/controls/named_images.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/controls/view_geometry.h"

namespace kestrun {

namespace {

// These names tie a button to its handler: the constructor gives the same constant to setAction
// and to handleAction, and the two must stay equal.
constexpr const char* kAcceptAction = "didAcceptSuggestion";
constexpr const char* kIgnoreAction = "didIgnoreSuggestion";

// An icon drawn at its own size in the middle of the view, as the platform's image view scales a
// smaller image: the icon column is wider than the icons.
class CenteredImageView : public kui::ImageView {
 public:
  void drawRect(kui::DrawContext& context, const kui::Rect& /*dirtyRect*/) override {
    if (image()) PellavineImage::drawCenteredInRect(context, *image(), bounds());
  }
};

// The icon and the accept button's plain and pressed colours of a suggested item state.
struct StateLook {
  ImageRef icon;
  // Held by reference, not copied, so the palette's colour objects must outlive the look.
  const kui::Color& color;
  const kui::Color& pressedColor;
};

// An empty result tells fillWithItem to take the icon away and leave the button's colours alone.
std::optional<StateLook> lookForItemState(ItemState itemState) {
  switch (itemState) {
    case ItemState::Later:
      return StateLook{PellavineImage::autoswipeBarClockIcon(), PellavineColor::kestrunYellowColor(),
                       PellavineColor::kestrunDarkYellowColor()};
    case ItemState::Archive:
      return StateLook{PellavineImage::autoswipeBarCheckIcon(), PellavineColor::kestrunGreenColor(),
                       PellavineColor::kestrunDarkGreenColor()};
    case ItemState::Trash:
      return StateLook{PellavineImage::autoswipeBarDeleteIcon(), PellavineColor::kestrunRedColor(),
                       PellavineColor::kestrunDarkRedColor()};
    case ItemState::List:
      return StateLook{PellavineImage::autoswipeBarListIcon(), PellavineColor::kestrunManillaColor(),
                       PellavineColor::kestrunDarkManillaColor()};
    default:
      return std::nullopt;
  }
}

}  // namespace

AutoSwipeSuggestionView::AutoSwipeSuggestionView(bool showIgnoreButton)
    : kui::View(kui::Rect(0, 0, kWidth, kHeight)) {
  setTranslatesAutoresizingMaskIntoConstraints(false);

  autoswipeIconView_ = std::make_shared<CenteredImageView>();
  autoswipeIconView_->setImage(PellavineImage::autoswipeBarCheckIcon());
  descriptionLabel_ = std::make_shared<KTLabel>();
  descriptionLabel_->setFont(PellavineFont::autoSwipeInThreadSuggestionFont());
  descriptionLabel_->setTextColor(PellavineColor::kestrunDarkestGrayColor());
  // A long sender's description meets its width cap: it ends in an ellipsis, not a cut letter.
  descriptionLabel_->setLineBreakMode(kui::LineBreakMode::kTruncatingTail);
  acceptButton_ = std::make_shared<KTRoundedButton>();
  acceptButton_->setTitle(kAcceptTitle);
  acceptButton_->setTarget(this);
  acceptButton_->setAction(kAcceptAction);
  handleAction(kAcceptAction, [this](kui::Responder*) { didAcceptSuggestion(); });
  std::vector<std::shared_ptr<kui::View>> subviews = {autoswipeIconView_, descriptionLabel_, acceptButton_};
  if (showIgnoreButton) {
    ignoreButton_ = std::make_shared<KTButton>();
    // With no image to be had the button is still made and laid out, only without a picture.
    if (ImageRef image = PellavineImage::autoswipeBarIgnoreButton()) ignoreButton_->setImage(*image);
    ignoreButton_->setTarget(this);
    ignoreButton_->setAction(kIgnoreAction);
    handleAction(kIgnoreAction, [this](kui::Responder*) { didIgnoreSuggestion(); });
    subviews.push_back(ignoreButton_);
  }
  // One pass covers whichever buttons were made; each subview joins the view before it is centred
  // against it.
  for (const std::shared_ptr<kui::View>& subview : subviews) {
    subview->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(subview);
    KestrunView::matchAttribute(*this, kui::LayoutAttribute::kCenterY, subview.get(), this);
  }

  // An equality rather than a minimum, so that a constant of 0 really folds the view.
  heightConstraint_ = kui::Constraint::size(this, kui::LayoutAttribute::kHeight, kui::LayoutRelation::kEqual,
                                            kHeight);
  addConstraint(heightConstraint_);
  // The keys are the names used in the layout strings below, so renaming one means changing both.
  // The ignore button is entered only when it exists.
  KestrunView::Views views = {{"_autoswipeIconView", autoswipeIconView_.get()},
                              {"_descriptionLabel", descriptionLabel_.get()},
                              {"_acceptButton", acceptButton_.get()}};
  if (ignoreButton_) views["_ignoreButton"] = ignoreButton_.get();
  // This chain is left open on the right; the branch below closes it after the ignore button or
  // after the accept button. The description starts at 16 + 32 + 16 = 64 points.
  KestrunView::addVisualConstraintViews(
      *this, "H:|-(16)-[_autoswipeIconView(32)]-(16)-[_descriptionLabel]-(16)-[_acceptButton]", views);
  constexpr kui::Axis kHorizontal = kui::Axis::kHorizontal;
  if (ignoreButton_) {
    KestrunView::addVisualConstraintViews(*this, "H:[_acceptButton]-(8)-[_ignoreButton]-(8)-|", views);
    // Hugging weakly, the description is the one that stretches, which pushes the buttons to the
    // right edge of a wide bar.
    descriptionLabel_->setContentHuggingPriority(kui::kLayoutPriorityDefaultLow, kHorizontal);
    ignoreButton_->setContentHuggingPriority(kui::kLayoutPriorityRequired, kHorizontal);
  } else {
    KestrunView::addVisualConstraintViews(*this, "H:[_acceptButton]-(16)-|", views);
    // With the description at its cap the row needs 16 + 32 + 16 + 480 + 16 + 16 = 576 points plus
    // the accept button's width.
    KestrunView::addVisualConstraintMetricsViews(*this, "H:[_descriptionLabel(<=maximumWidth)]",
                                                 {{"maximumWidth", kMaximumDescriptionWidth}}, views);
    descriptionLabel_->setContentHuggingPriority(kui::kLayoutPriorityDefaultHigh, kHorizontal);
  }
  autoswipeIconView_->setContentHuggingPriority(kui::kLayoutPriorityRequired, kHorizontal);
  acceptButton_->setContentHuggingPriority(kui::kLayoutPriorityRequired, kHorizontal);
}

// Each call logs a tap, so filling the view again with the same item logs it again.
void AutoSwipeSuggestionView::fillWithItem(const Item& item) {
  autoSwipeField_ = item.autoSwipeField();
  autoSwipeItemState_ = item.autoSwipeItemState();
  autoSwipeState_ = item.autoSwipeState();
  itemID_ = item.itemID();
  PVEventLogger::tappedAutoSwipeSuggestionOfType(autoSwipeField_, toInt(autoSwipeItemState_));
  if (std::optional<StateLook> look = lookForItemState(autoSwipeItemState_)) {
    autoswipeIconView_->setImage(look->icon);
    acceptButton_->setBackgroundColor(look->color);
    acceptButton_->setAlternateBackgroundColor(look->pressedColor);
  } else {
    // After a trash suggestion, for example, a state without a look removes the bin but leaves the
    // button red.
    autoswipeIconView_->setImage(nullptr);
  }
  // A suggestion whose rule has gone, or has no description, shows an empty line.
  std::optional<AutoSwipe> rule = item.autoSwipe();
  std::optional<std::string> description = rule ? rule->toolTipString() : std::nullopt;
  descriptionLabel_->setStringValue(description.value_or(""));
  acceptButton_->setNeedsDisplay();
}

// Goes through the button instead of calling didAcceptSuggestion, so a key press takes the same
// path as a mouse click.
void AutoSwipeSuggestionView::clickAcceptButton() { acceptButton_->performClick(); }

void AutoSwipeSuggestionView::didAcceptSuggestion() {
  // Logged before the delegate is told, and also when there is no delegate.
  PVEventLogger::createdAutoSwipeRuleOfType(autoSwipeField_);
  if (delegate_) delegate_->autoSwipeSuggestionDidAccept();
}

// Unlike an acceptance, this logs nothing.
void AutoSwipeSuggestionView::didIgnoreSuggestion() {
  if (delegate_) delegate_->autoSwipeSuggestionDidIgnore();
}

}  // namespace kestrun
