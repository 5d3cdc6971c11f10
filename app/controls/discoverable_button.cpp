/*
 * Shows and hides a plate with the button's shortcut, held in a separate layer above the button's
 * own. The two notifications lead to showHotkeys() and hideHotkeys(), which change only that
 * layer's opacity and start the matching fade. The button is the layer's delegate, so drawLayer()
 * receives drawing for both layers and tells them apart by address.
 */
#include "app/controls/discoverable_button.h"

#include "app/controls/hotkey_util.h"
#include "app/controls/palette.h"
#include "app/controls/text_drawing.h"
#include "app/controls/typography.h"
#include "app/controls/view_geometry.h"
#include "ui/kit/animation.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/notification_center.h"

namespace kestrun {

KTDiscoverableButton::KTDiscoverableButton(const kui::Rect& frame)
    : KTButton(frame),
      keyEquivalentFont_(PellavineFont::h3()),
      keyEquivalentTextColor_(PellavineColor::kestrunDarkGrayColor()),
      keyEquivalentBorderColor_(PellavineColor::kestrunMediumLightGrayColor()) {}

KTDiscoverableButton::~KTDiscoverableButton() {
  // The observers capture this, so they must be gone before the button is.
  kui::NotificationCenter::defaultCenter().removeObserver(this);
  // The plate may outlive the button in a layer tree that someone still holds.
  if (hintLayer_) hintLayer_->setDelegate(nullptr);
}

void KTDiscoverableButton::setDiscoverable(bool discoverable) {
  discoverable_ = discoverable;
  kui::NotificationCenter& center = kui::NotificationCenter::defaultCenter();
  // Removing first keeps a repeated setDiscoverable(true) from registering the button twice, which
  // would run each show and hide twice.
  center.removeObserver(this);
  if (!discoverable) return;
  center.addObserver(this, KTShowHotkeyNotification, nullptr,
                     [this](const kui::Notification&) { showHotkeys(); });
  center.addObserver(this, KTHideHotkeyNotification, nullptr,
                     [this](const kui::Notification&) { hideHotkeys(); });
}

void KTDiscoverableButton::showHotkeys() {
  if (!hintLayer_) {
    hintLayer_ = kui::Layer::create();
    hintLayer_->setDelegate(this);
    hintLayer_->setFrame(bounds());
    // One step above the button's own z position keeps the plate in front of its picture.
    hintLayer_->setZPosition(layer().zPosition() + 1);
    layer().addSublayer(hintLayer_);
  } else if (hintLayer_->frame() != bounds()) {
    hintLayer_->setFrame(bounds());
  }
  // Asked for at every show, since the shortcut, font or colours may have changed without a redraw
  // of the plate.
  hintLayer_->setNeedsDisplay();
  // The final value is set on the layer itself and the animation only plays the way there;
  // hideHotkeys() reads this value to tell whether the plate is shown.
  hintLayer_->setOpacity(1.0);
  hintLayer_->addAnimation(
      kui::Animation::basic("opacity", 0.0, 1.0, kFadeInDuration, kui::TimingFunction::linear()), "opacity");
}

void KTDiscoverableButton::hideHotkeys() {
  if (!hintLayer_ || !(hintLayer_->opacity() > 0)) return;
  hintLayer_->setOpacity(0.0);
  hintLayer_->addAnimation(
      kui::Animation::basic("opacity", 1.0, 0.0, kFadeOutDuration, kui::TimingFunction::linear()), "opacity");
}

void KTDiscoverableButton::drawLayer(kui::Layer& layer, kui::DrawContext& context) {
  if (&layer == hintLayer_.get()) {
    drawHint(context);
    return;
  }
  KTButton::drawLayer(layer, context);
}

void KTDiscoverableButton::drawHint(kui::DrawContext& context) {
  kui::Rect plate = hintLayer_->bounds();
  context.save();
  // The layer draws flipped; an unflipped button's drawing turns its y axis up.
  if (!isFlipped()) {
    // Together the two calls map y to minY + maxY - y: on a plate from 0 to 20, y 0 lands at 20
    // and y 20 at 0.
    context.translate(0, plate.minY() + plate.maxY());
    context.scale(1, -1);
  }
  context.setFillColor(kui::Color::white());
  context.fillRect(plate);
  if (keyEquivalentHasBorder_)
    KestrunView::drawRoundedBorderWithColor(*this, context, keyEquivalentBorderColor_);
  kui::TextAttributes attributes = KestrunTextAttributes::dictionaryWithFont(
      keyEquivalentFont_, kui::TextAlignment::kLeft, keyEquivalentTextColor_);
  drawVerticallyCenteredInRect(context,
                               KTHotkeyUtil::hotkeyForKey(keyEquivalent(), keyEquivalentModifierMask()),
                               plate, attributes, false, isFlipped());
  context.restore();
}

}  // namespace kestrun
