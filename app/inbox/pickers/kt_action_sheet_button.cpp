/*
 * Draws the stacked buttons of an action sheet and switches their colours with keyboard focus and
 * pressing. The button keeps three background colours, but its cell has two slots: focus changes
 * swap the selected or unselected colour into the default slot, and the pressed colour sits in the
 * alternate one. At drawing time the cell chooses between the slots by the button's highlight and
 * state.
 */
#include "app/inbox/pickers/kt_action_sheet_button.h"

#include <utility>

#include "app/controls/bezier_paths.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "ui/kit/attributed_text.h"
#include "ui/kit/constraint.h"
#include "ui/kit/path.h"

namespace kestrun {

namespace {

constexpr double kCornerRadius = 4;

// The two looks of a plain title, made once for every sheet.
const kui::TextAttributes& normalAttributes() {
  static const kui::TextAttributes attributes = KestrunTextAttributes::dictionaryWithFont(
      PellavineFont::actionSheetButtonDefaultFont(), kui::TextAlignment::kCenter,
      PellavineColor::kestrunDarkestGrayColor());
  return attributes;
}

const kui::TextAttributes& alternateAttributes() {
  static const kui::TextAttributes attributes = KestrunTextAttributes::dictionaryWithFont(
      PellavineFont::actionSheetButtonDefaultFont(), kui::TextAlignment::kCenter, kui::Color::white());
  return attributes;
}

}  // namespace

// The order matters: the fill goes under the outline and the bottom line, and the title comes
// last. The title is drawn by naming the base class's drawRect outright; a plain virtual call
// would reach KTActionSheetButton::drawRect, which calls this method again without end.
void KTActionSheetButtonCell::drawWithFrame(kui::DrawContext& context, const kui::Rect& frame,
                                            kui::Button& controlView) const {
  // The unrounded ends of the outline lie outside the frame: the clip leaves only the sides and the
  // rounded corners, so buttons stacked edge to edge share no outline between them.
  context.save();
  context.clipToRect(frame);
  kui::Path path = KestrunBezierPath::bezierPathWithRoundedRect(frame, kCornerRadius, kCornerRadius,
                                                                hasRoundedTop_, hasRoundedBottom_, true);
  // The highlight covers the time the mouse is held down, and the state keeps the pressed look
  // after the click has turned the toggle on.
  const bool pressedOrOn = controlView.isHighlighted() || controlView.state() != kui::kOffState;
  const std::optional<kui::Color>& fill = pressedOrOn ? alternateBackgroundColor_ : defaultBackgroundColor_;
  if (fill) {
    context.setFillColor(*fill);
    context.fillPath(path);
  }
  context.setStrokeColor(PellavineColor::kestrunLightGrayColor());
  context.setLineWidth(1);
  context.strokePath(path);
  // Coordinates are flipped, so maxY is the bottom: in a button 32 high the line fills y from 31
  // to 32, just inside the clip.
  if (!hasRoundedBottom_) {
    context.setFillColor(PellavineColor::kestrunLightGrayColor());
    context.fillRect(kui::Rect(frame.minX(), frame.maxY() - 1, frame.width(), 1));
  }
  // Borderless and without an image, the plain button draws only its title.
  controlView.kui::Button::drawRect(context, frame);
  context.restore();
}

// Autoresizing constraints are turned off because they would conflict with the fixed width and
// height added here.
KTActionSheetButton::KTActionSheetButton(const kui::Rect& frame) : kui::Button(frame) {
  setBordered(false);
  setTranslatesAutoresizingMaskIntoConstraints(false);
  setAlignment(kui::TextAlignment::kCenter);
  addConstraint(
      kui::Constraint::size(this, kui::LayoutAttribute::kWidth, kui::LayoutRelation::kEqual, kWidth));
  addConstraint(
      kui::Constraint::size(this, kui::LayoutAttribute::kHeight, kui::LayoutRelation::kEqual, kHeight));
  setButtonType(kui::ButtonType::kToggle);
}

void KTActionSheetButton::setTitle(std::string title) {
  // The title is copied here and moved on the next line; the other way round, this text would be
  // built from a moved-from string.
  setAttributedTitle(kui::AttributedText(title, normalAttributes()));
  setAttributedAlternateTitle(kui::AttributedText(std::move(title), alternateAttributes()));
}

void KTActionSheetButton::setUnselectedStateBackgroundColor(std::optional<kui::Color> color) {
  unselectedStateBackgroundColor_ = color;
  cell_.setBackgroundColor(std::move(color));
  setNeedsDisplay();
}

// Stored only: the cell gets this colour the next time the button becomes first responder.
void KTActionSheetButton::setSelectedStateBackgroundColor(std::optional<kui::Color> color) {
  selectedStateBackgroundColor_ = std::move(color);
}

void KTActionSheetButton::setPressedStateBackgroundColor(std::optional<kui::Color> color) {
  pressedStateBackgroundColor_ = color;
  cell_.setAlternateBackgroundColor(std::move(color));
  setNeedsDisplay();
}

void KTActionSheetButton::setHasRoundedTop(bool rounded) {
  cell_.setHasRoundedTop(rounded);
  setNeedsDisplay();
}

void KTActionSheetButton::setHasRoundedBottom(bool rounded) {
  cell_.setHasRoundedBottom(rounded);
  setNeedsDisplay();
}

// Changes the default slot alone, so a button that is pressed or on goes on showing the alternate
// colour while it has focus.
bool KTActionSheetButton::becomeFirstResponder() {
  cell_.setBackgroundColor(selectedStateBackgroundColor_);
  setNeedsDisplay();
  return true;
}

bool KTActionSheetButton::resignFirstResponder() {
  cell_.setBackgroundColor(unselectedStateBackgroundColor_);
  setNeedsDisplay();
  return kui::Button::resignFirstResponder();
}

bool KTActionSheetButton::keyDown(const kui::Event& event) {
  if (event.keyCode != kui::keycode::kReturn) return kui::Button::keyDown(event);
  // Return takes the path of a click, so the toggle and the action follow as they do for the
  // mouse.
  performClick();
  return true;
}

// Passes the full bounds rather than the dirty part, because the outline and its corners are
// worked out from the frame.
void KTActionSheetButton::drawRect(kui::DrawContext& context, const kui::Rect&) {
  cell_.drawWithFrame(context, bounds(), *this);
}

}  // namespace kestrun
