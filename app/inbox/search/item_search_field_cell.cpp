/*
 * Computes where the parts of the search field lie and paints its layers from back to front. The
 * rectangle functions depend on the bounds alone, so the field's layout and its drawing get the
 * same places. drawWithFrame paints the box, calls back into the field for the interior, then lays
 * the hotkey plate and the blue ring over it; the spinner is borrowed from the field and styled
 * once by makeSpinner.
 */
#include "app/inbox/search/item_search_field_cell.h"

#include "app/controls/palette.h"
#include "app/controls/text_drawing.h"
#include "app/controls/typography.h"
#include "app/inbox/search/item_search_field.h"

namespace kestrun {
namespace {

constexpr double kButtonSize = 25;
constexpr double kSpinnerSize = 20;
constexpr double kButtonLeft = 5;
constexpr double kTextLeft = 30;
constexpr double kTextTop = 8;
constexpr double kTextRightRoom = 20;
constexpr double kTextHeight = 25;
constexpr double kCancelFromRight = 30;

// Half a point in, so that a one-point stroke centred on the path stays inside the rectangle: a
// width of 200 gives edges at 0.5 and 199.5.
kui::Path roundedBox(const kui::Rect& rect, double radius) {
  return kui::Path::roundedRect(rect.insetBy(0.5, 0.5), kui::CornerRadii::all(radius));
}

}  // namespace

ItemSearchFieldCell::ItemSearchFieldCell()
    : placeholder_(attributedString(kPlaceholder, PellavineFont::h3(),
                                    PellavineColor::kestrunMediumLightGrayColor())),
      cancelImage_(PellavineImage::searchCancelButtonImage()),
      cancelAlternateImage_(PellavineImage::searchCancelButtonImage()) {}

kui::Rect ItemSearchFieldCell::searchButtonRectForBounds(const kui::Rect& bounds) {
  return {bounds.minX() + kButtonLeft, bounds.minY() + (bounds.height() - kButtonSize) / 2, kButtonSize,
          kButtonSize};
}

kui::Rect ItemSearchFieldCell::textRectForBounds(const kui::Rect& bounds) {
  return {bounds.minX() + kTextLeft, bounds.minY() + kTextTop, bounds.width() - kTextLeft - kTextRightRoom,
          kTextHeight};
}

kui::Rect ItemSearchFieldCell::cancelButtonRectForBounds(const kui::Rect& bounds) {
  return {bounds.minX() + bounds.width() - kCancelFromRight, bounds.minY() + (bounds.height() - kButtonSize) / 2,
          kButtonSize, kButtonSize};
}

// For a width of 200 the spinner covers 145 to 165, leaving 5 points before the cancel button,
// which covers 170 to 195.
kui::Rect ItemSearchFieldCell::spinnerRectForBounds(const kui::Rect& bounds) {
  return {bounds.minX() + bounds.width() - kCancelFromRight - kButtonSize,
          bounds.minY() + (bounds.height() - kSpinnerSize) / 2, kSpinnerSize, kSpinnerSize};
}

void ItemSearchFieldCell::makeSpinner(kui::SearchField& controlView) {
  // A set spinner_ means the styling is done; drawWithFrame comes through here on each draw.
  if (spinner_) return;
  spinner_ = controlView.spinner();
  spinner_->setStyle(kui::SpinnerStyle::kSpinning);
  spinner_->setDisplayedWhenStopped(true);
}

// Styled here as well as on the first draw, for a search typed before the field ever drew.
void ItemSearchFieldCell::showSpinner(kui::SearchField& controlView) {
  makeSpinner(controlView);
  controlView.setShowsSpinner(true);
}

void ItemSearchFieldCell::hideSpinner(kui::SearchField& controlView) { controlView.setShowsSpinner(false); }

void ItemSearchFieldCell::drawWithFrame(kui::DrawContext& context, const kui::Rect& frame,
                                        ItemSearchField& controlView) {
  const kui::Path box = roundedBox(frame, kCornerRadius);
  context.setFillColor(kui::Color::white());
  context.fillPath(box);
  context.save();
  context.setStrokeColor(PellavineColor::kestrunMediumLightGrayColor());
  context.strokePath(box);
  context.restore();

  makeSpinner(controlView);
  controlView.drawInteriorWithFrame(context, frame);

  if (showHotkeyOverlay_) {
    // Painted after the interior, so the white plate hides the text beneath; a 200 by 40 frame
    // gives a plate at (6, 6), 188 by 28.
    const kui::Rect plate = frame.insetBy(kHotkeyInset, kHotkeyInset);
    const kui::Path platePath = roundedBox(plate, kHotkeyCornerRadius);
    context.setFillColor(kui::Color::white());
    context.fillPath(platePath);
    context.setStrokeColor(PellavineColor::kestrunMediumGrayColor());
    context.strokePath(platePath);
    drawInRect(context, kHotkey, plate.offsetBy(0, kHotkeyTextOffset), PellavineFont::hotkeyOverlaySearchFieldFont(),
               kui::Color::black(), kui::TextAlignment::kCenter);
  }

  // Retraces the border's own path, so it must come after the grey stroke to be seen.
  if (controlView.isEditing()) {
    context.save();
    context.setStrokeColor(PellavineColor::kestrunBlueColor());
    context.strokePath(box);
    context.restore();
  }
}

}  // namespace kestrun
