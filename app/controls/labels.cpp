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
  vCentered_ = centered;
  setAttributedStringValue(fixLineHeight());
}

kui::AttributedText KTLabel::fixLineHeight() const { return centred(attributedStringValue()); }

kui::AttributedText KTLabel::centred(kui::AttributedText value) const {
  if (!vCentered_) return value;
  double lineHeight = kui::TextMeasurer::current()->metrics(font()).lineHeight;
  kui::ParagraphStyle style;
  style.lineBreakMode = lineBreakMode();
  style.minimumLineHeight = (lineHeight + frame().height()) / 2;
  kui::TextAttributes centring;
  centring.paragraphStyle = style;
  value.addAttributes({0, value.length()}, centring);
  return value;
}

void KTLabel::setStringValue(std::string value) {
  kui::Label::setStringValue(std::move(value));
  kui::Label::setAttributedStringValue(fixLineHeight());
}

void KTLabel::setAttributedStringValue(kui::AttributedText value) {
  kui::Label::setAttributedStringValue(std::move(value));
  kui::Label::setAttributedStringValue(fixLineHeight());
}

void KTLabel::setTextColor(const kui::Color& color) {
  kui::Label::setTextColor(color);
  kui::AttributedText value = attributedStringValue();
  kui::TextAttributes colour;
  colour.foregroundColor = color;
  value.addAttributes({0, value.length()}, colour);
  kui::Label::setAttributedStringValue(std::move(value));
}

void KTLabel::setFont(const kui::Font& font) {
  kui::Label::setFont(font);
  kui::AttributedText value = attributedStringValue();
  kui::TextAttributes face;
  face.font = font;
  value.addAttributes({0, value.length()}, face);
  kui::Label::setAttributedStringValue(centred(std::move(value)));
}

void KTLabel::layout() {
  kui::Label::layout();
  // Only a change is stored: storing the same value again would restart an edit in progress.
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
