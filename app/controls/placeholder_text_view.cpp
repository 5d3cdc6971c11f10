/*
 * Paints a hint over an empty text view that lacks the keyboard. drawRect() runs the base drawing
 * first and then tests text and focus afresh, so no visibility flag is stored; the responder
 * changes and setPlaceHolderString() only request a redraw.
 */
#include "app/controls/placeholder_text_view.h"

#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/window.h"

namespace kestrun {

const kui::TextAttributes& KTPlaceHolderTextView::placeHolderAttributes() {
  static const kui::TextAttributes attributes = KestrunTextAttributes::dictionaryWithFont(
      PellavineFont::h3(), kui::TextAlignment::kLeft, PellavineColor::kestrunLightGrayColor());
  return attributes;
}

KTPlaceHolderTextView::KTPlaceHolderTextView(const kui::Rect& frame) : kui::TextView(frame) {
  setDrawsBackground(false);
  setEditable(true);
  setFont(PellavineFont::h3());
  setTextColor(PellavineColor::kestrunDarkGrayColor());
  kui::ParagraphStyle style;
  style.alignment = kui::TextAlignment::kLeft;
  setDefaultParagraphStyle(style);
}

void KTPlaceHolderTextView::setPlaceHolderString(std::string placeHolder) {
  placeHolderString_ = std::move(placeHolder);
  setNeedsDisplay();
}

bool KTPlaceHolderTextView::becomeFirstResponder() {
  // Focus decides whether the placeholder shows. The redraw is requested whether or not the base
  // accepts the change; a refusal costs one repaint.
  setNeedsDisplay();
  return kui::TextView::becomeFirstResponder();
}

bool KTPlaceHolderTextView::resignFirstResponder() {
  setNeedsDisplay();
  return kui::TextView::resignFirstResponder();
}

bool KTPlaceHolderTextView::hasKeyboard() const {
  // A view in no window counts as having no keyboard.
  return window() != nullptr && window()->firstResponder() == this;
}

void KTPlaceHolderTextView::drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) {
  kui::TextView::drawRect(context, dirtyRect);
  if (placeHolderString_.empty() || hasKeyboard() || !string().empty()) return;
  context.drawText(kui::AttributedText(placeHolderString_, placeHolderAttributes()), bounds());
}

kui::Size KTPlaceHolderTextView::intrinsicContentSize() const {
  // Only the height is fixed; the width stays the base's.
  return {kui::TextView::intrinsicContentSize().width, kIntrinsicHeight};
}

void KTPlaceHolderTextView::resizeWithOldSuperviewSize(kui::Size oldSuperviewSize) {
  kui::TextView::resizeWithOldSuperviewSize(oldSuperviewSize);
  // The intrinsic width follows the view's width, so layout must ask again after a resize.
  invalidateIntrinsicContentSize();
}

}  // namespace kestrun
