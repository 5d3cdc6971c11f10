/*
 * Builds and paints a small bar of three buttons and passes their presses on. A press goes from a
 * button, whose target is the pill, through an action name to a handler set in the constructor,
 * and from there to the delegate if one is set. The constructor registers the handlers, makes the
 * buttons and then fixes the pill's own size. Constraints alone place the buttons, around the
 * middle one. The fill and border are painted in drawRect, while the shadow belongs to the layer.
 */
#include "app/conversation/email_thread_view_reply_pill.h"

#include <vector>

#include "app/controls/menu_actions.h"
#include "app/controls/named_images.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/controls/view_geometry.h"
#include "ui/kit/constraint.h"
#include "ui/kit/event.h"

namespace kestrun {

namespace {

// Equal attributes with no offset, so two views tied edge to edge touch without a gap.
kui::ConstraintRef tie(kui::View* first, kui::LayoutAttribute firstAttribute, kui::View* second,
                       kui::LayoutAttribute secondAttribute) {
  return kui::Constraint::make(first, firstAttribute, kui::LayoutRelation::kEqual, second, secondAttribute);
}

kui::ConstraintRef fix(kui::View* view, kui::LayoutAttribute attribute, double length) {
  return kui::Constraint::size(view, attribute, kui::LayoutRelation::kEqual, length);
}

}  // namespace

EmailThreadViewReplyPill::EmailThreadViewReplyPill(const kui::Rect& frame)
    : kui::View(frame) {
  // The shadow falls below the pill (positive y in the layer's flipped coordinates).
  layer().setCornerRadius(kCornerRadius);
  layer().setShadow(kui::Shadow{kui::Color::white(0, 0.25), {0, 2}, 6});
  // The handlers read delegate_ at each press, so a delegate set or cleared after construction
  // counts from the next press on.
  handleAction(actions::kReplyButtonPressed, [this](kui::Responder* sender) {
    if (delegate_ != nullptr) delegate_->replyButtonPressed(sender);
  });
  handleAction(actions::kReplyAllButtonPressed, [this](kui::Responder* sender) {
    if (delegate_ != nullptr) delegate_->replyAllButtonPressed(sender);
  });
  handleAction(actions::kForwardButtonPressed, [this](kui::Responder* sender) {
    if (delegate_ != nullptr) delegate_->forwardButtonPressed(sender);
  });
  setupReplyButtons();
  addConstraint(fix(this, kui::LayoutAttribute::kWidth, kWidth));
  addConstraint(fix(this, kui::LayoutAttribute::kHeight, kHeight));
}

void EmailThreadViewReplyPill::setupReplyButtons() {
  replyButton_ = createAndAddButtonWithImage("pill-reply");
  replyButton_->setKeyEquivalent("r");
  replyButton_->setKeyEquivalentModifierMask(kui::kCommandKeyMask);
  replyButton_->setAction(actions::kReplyButtonPressed);
  replyAllButton_ = createAndAddButtonWithImage("pill-replyall");
  // The same letter as the reply button: only the modifier mask tells the two shortcuts apart.
  replyAllButton_->setKeyEquivalent("r");
  replyAllButton_->setKeyEquivalentModifierMask(kui::kCommandKeyMask | kui::kShiftKeyMask);
  replyAllButton_->setAction(actions::kReplyAllButtonPressed);
  forwardButton_ = createAndAddButtonWithImage("pill-forward");
  forwardButton_->setKeyEquivalent("f");
  forwardButton_->setKeyEquivalentModifierMask(kui::kCommandKeyMask | kui::kShiftKeyMask);
  forwardButton_->setAction(actions::kForwardButtonPressed);

  using A = kui::LayoutAttribute;
  kui::View* reply = replyButton_.get();
  kui::View* replyAll = replyAllButton_.get();
  kui::View* forward = forwardButton_.get();
  // Reply to all takes the exact centre and the other two hang on its sides. Three buttons of 36
  // make 108 of the 128 points, which leaves 10 free at each end; 28 of 32 in height leaves 2
  // above and below.
  std::vector<kui::ConstraintRef> constraints = {
      tie(replyAll, A::kCenterX, this, A::kCenterX), tie(replyAll, A::kCenterY, this, A::kCenterY),
      tie(reply, A::kCenterY, replyAll, A::kCenterY), tie(forward, A::kCenterY, replyAll, A::kCenterY),
      tie(reply, A::kRight, replyAll, A::kLeft),      tie(forward, A::kLeft, replyAll, A::kRight)};
  addConstraints(constraints);
}

std::shared_ptr<KTDiscoverableButton> EmailThreadViewReplyPill::createAndAddButtonWithImage(
    const char* imageName) {
  auto button = std::make_shared<KTDiscoverableButton>();
  // Without its image the button is still made, sized and wired; it only lacks the picture.
  if (ImageRef image = PellavineImage::cachedImageNamed(imageName)) button->setImage(*image);
  button->setTitle("");
  button->setDiscoverable(true);
  button->setKeyEquivalentHasBorder(false);
  button->setKeyEquivalentFont(PellavineFont::p());
  button->setTarget(this);
  button->addConstraint(fix(button.get(), kui::LayoutAttribute::kWidth, kButtonWidth));
  button->addConstraint(fix(button.get(), kui::LayoutAttribute::kHeight, kButtonHeight));
  addSubview(button);
  return button;
}

// Paints the whole outline whatever part is dirty. The fill comes first, or it would cover the
// inner half of the border. The radius of 16 is half the height of 32, which rounds the ends
// fully.
void EmailThreadViewReplyPill::drawRect(kui::DrawContext& context, const kui::Rect&) {
  const kui::Path outline = KestrunView::roundedRectWithRadiusWithInset(*this, kCornerRadius, true);
  context.setFillColor(kui::Color::white());
  context.fillPath(outline);
  context.setStrokeColor(PellavineColor::kestrunMediumLightGrayColor());
  context.setLineWidth(1);
  context.strokePath(outline);
}

}  // namespace kestrun
