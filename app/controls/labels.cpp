#include "app/controls/labels.h"

#include <cmath>
#include <limits>

#include "app/controls/palette.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/text_measurer.h"

namespace kestrun {

namespace {

// A width of 0 or less is a frame not sized yet: measure the text unwrapped rather than one
// character a line.
kui::Rect measure(const kui::AttributedText& text, double width) {
  if (width <= 0) width = std::numeric_limits<double>::infinity();
  return kui::TextMeasurer::current()->boundingRect(text, width);
}

}  // namespace

KTLabel::KTLabel(const kui::Rect& frame) : kui::Label(frame) {
  kui::Label::setTextColor(PellavineColor::kestrunDarkestGrayColor());
}

kui::Rect KTLabel::boundingRectFromString(const std::optional<std::string>& string, const kui::Font& font,
                                          double width) {
  if (!string) return kui::Rect();
  kui::TextAttributes attributes;
  attributes.font = font;
  return measure(kui::AttributedText(*string, attributes), width);
}

void KTLabel::setVCentered(bool centered) {
  if (centered == vCentered_) return;
  vCentered_ = centered;
  if (centered) {
    kui::Label::setAttributedStringValue(fixLineHeight());
  } else if (plainValue_) {
    kui::Label::setStringValue(stringValue());
  } else {
    // The centring style replaced the value's own, which is gone: the field's stands in for it.
    kui::AttributedText value = attributedStringValue();
    kui::TextAttributes own;
    own.paragraphStyle = textAttributes().paragraphStyle;
    value.addAttributes({0, value.length()}, own);
    kui::Label::setAttributedStringValue(std::move(value));
  }
}

kui::AttributedText KTLabel::fixLineHeight() const { return centred(attributedStringValue()); }

kui::AttributedText KTLabel::centred(kui::AttributedText value) const {
  if (!vCentered_) return value;
  double lineHeight = kui::TextMeasurer::current()->metrics(font()).lineHeight;
  kui::TextAttributes centring;
  centring.paragraphStyle = textAttributes().paragraphStyle;
  centring.paragraphStyle->minimumLineHeight = (lineHeight + frame().height()) / 2;
  value.addAttributes({0, value.length()}, centring);
  return value;
}

void KTLabel::restyle(const kui::TextAttributes& change) {
  if (plainValue_) {
    // Plain text takes the field's look when drawn; only a centred copy of it must be made again.
    if (vCentered_)
      kui::Label::setAttributedStringValue(centred(kui::AttributedText(stringValue(), textAttributes())));
    return;
  }
  kui::AttributedText value = attributedStringValue();
  value.addAttributes({0, value.length()}, change);
  kui::Label::setAttributedStringValue(centred(std::move(value)));
}

void KTLabel::setStringValue(std::string value) {
  plainValue_ = true;
  kui::Label::setStringValue(std::move(value));
  if (vCentered_) kui::Label::setAttributedStringValue(fixLineHeight());
}

void KTLabel::setAttributedStringValue(kui::AttributedText value) {
  plainValue_ = false;
  kui::Label::setAttributedStringValue(centred(std::move(value)));
}

void KTLabel::setTextColor(const kui::Color& color) {
  kui::Label::setTextColor(color);
  kui::TextAttributes colour;
  colour.foregroundColor = color;
  restyle(colour);
}

void KTLabel::setFont(const kui::Font& font) {
  kui::Label::setFont(font);
  kui::TextAttributes face;
  face.font = font;
  restyle(face);
}

void KTLabel::setAlignment(kui::TextAlignment alignment) {
  kui::Label::setAlignment(alignment);
  if (vCentered_) restyle({});
}

void KTLabel::setLineBreakMode(kui::LineBreakMode mode) {
  kui::Label::setLineBreakMode(mode);
  if (vCentered_) restyle({});
}

void KTLabel::setLineSpacing(double spacing) {
  kui::Label::setLineSpacing(spacing);
  if (vCentered_) restyle({});
}

void KTLabel::layout() {
  kui::Label::layout();
  if (!vCentered_) return;
  // Only a change is stored, so that a pass that changes nothing does not ask for another one.
  kui::AttributedText fixed = fixLineHeight();
  if (!(fixed == attributedStringValue())) kui::Label::setAttributedStringValue(std::move(fixed));
}

kui::Size KTLabel::intrinsicContentSize() const {
  if (isHidden()) return kui::Size();
  // A plain value comes back in the label's font, so one measure serves both kinds of value.
  kui::Rect needed = measure(attributedStringValue(), frame().width());
  return {std::ceil(static_cast<float>(needed.width())), std::ceil(static_cast<float>(needed.height()))};
}

void KTLabel::resizeWithOldSuperviewSize(kui::Size oldSuperviewSize) {
  kui::Label::resizeWithOldSuperviewSize(oldSuperviewSize);
  invalidateIntrinsicContentSize();
}

void KTLabel::drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) {
  if (doFlip_) {
    kui::Label::drawRect(context, dirtyRect);
    return;
  }
  // The field lays its text out from the top; undo the y-up drawing of an unflipped view for it.
  kui::Rect b = bounds();
  context.save();
  context.translate(0, b.minY() + b.maxY());
  context.scale(1, -1);
  kui::Label::drawRect(context, dirtyRect);
  context.restore();
}

KTEditableLabel::KTEditableLabel(const kui::Rect& frame) : KTLabel(frame) {
  setDefaultFont(font());
  setEditable(true);
}

}  // namespace kestrun
