/*
 * Builds attributed strings, measures them and draws them, keeping no state of its own. The
 * process's measurer is fetched anew in each function that measures, so no layout result is held
 * between calls. sizeForWidth is the base of heightForWidth and widthForHeight, and
 * drawCenteredInRect places its text by the height these give. Ranges arrive in UTF-16 units and
 * are turned into byte ranges before attributes are applied.
 */
#include "app/controls/text_drawing.h"

#include <cmath>
#include <limits>

#include "app/controls/typography.h"
#include "ui/kit/text_measurer.h"

namespace kestrun {

namespace {

kui::TextAttributes fontAndColor(const kui::Font& font, const kui::Color& color) {
  kui::TextAttributes attributes;
  attributes.font = font;
  attributes.foregroundColor = color;
  return attributes;
}

// The UTF-16 range as bytes of the string; a range beyond the text is cut at its end.
kui::TextRange byteRange(const std::string& string, kui::TextRange range) {
  size_t units = kui::utf16Length(string);
  // Both ends are clamped before converting. Taking `start` from `units` first, instead of adding
  // location and length, keeps a huge length from overflowing. For "héllo" with location 1 and
  // length 1 the result is location 1, length 2, as "é" takes two bytes.
  size_t start = std::min(range.location, units);
  size_t end = start + std::min(range.length, units - start);
  // An offset that cannot be converted falls back to the end of the string.
  size_t from = kui::utf8OffsetFromUtf16(string, start).value_or(string.size());
  size_t to = kui::utf8OffsetFromUtf16(string, end).value_or(string.size());
  return {from, to - from};
}

kui::AttributedText withOtherAttributes(kui::AttributedText text, kui::TextRange range,
                                        const kui::TextAttributes& other) {
  // The text came in by value, so the change is made to this function's own object. `other`
  // carries just the one attribute to replace; the callers leave its remaining fields unset.
  text.addAttributes(byteRange(text.text(), range), other);
  return text;
}

// Stands for "no bound" in the dimension that is being measured.
constexpr float kLargestFloat = std::numeric_limits<float>::max();

}  // namespace

kui::AttributedText attributedString(const std::string& string, const kui::Font& font) {
  kui::TextAttributes attributes;
  attributes.font = font;
  return kui::AttributedText(string, attributes);
}

kui::AttributedText attributedString(const std::string& string, const kui::Font& font, const kui::Color& color) {
  return kui::AttributedText(string, fontAndColor(font, color));
}

kui::AttributedText attributedStringWithOtherFont(const std::string& string, const kui::Font& font,
                                                  const kui::Color& color, kui::TextRange range,
                                                  const kui::Font& otherFont) {
  kui::TextAttributes other;
  other.font = otherFont;
  return withOtherAttributes(attributedString(string, font, color), range, other);
}

kui::AttributedText attributedStringWithOtherColor(const std::string& string, const kui::Font& font,
                                                   const kui::Color& color, kui::TextRange range,
                                                   const kui::Color& otherColor) {
  kui::TextAttributes other;
  other.foregroundColor = otherColor;
  return withOtherAttributes(attributedString(string, font, color), range, other);
}

kui::Size sizeForWidth(const kui::AttributedText& text, float width, float height) {
  // Empty text is answered as 0 x 0 without asking the measurer.
  if (text.isEmpty()) return {};
  kui::TextLayoutOptions options;
  options.width = width;
  options.maxHeight = height;
  return kui::TextMeasurer::current()->layout(text, options).size;
}

float heightForWidth(const kui::AttributedText& text, float width) {
  return static_cast<float>(sizeForWidth(text, width, kLargestFloat).height);
}

float widthForHeight(const kui::AttributedText& text, float height) {
  return static_cast<float>(sizeForWidth(text, kLargestFloat, height).width);
}

void drawCenteredInRect(kui::DrawContext& context, const kui::AttributedText& text, const kui::Rect& rect) {
  // Measured at the same width it is drawn in, so the height accounts for the wrapping.
  float textHeight = heightForWidth(text, static_cast<float>(rect.width()));
  // With minY 10, height 40 and a text height of 16, y is 10 + 20 - 8 = 22. Text taller than the
  // rect begins above it and overhangs both edges equally.
  float y = static_cast<float>(rect.minY()) + static_cast<float>(rect.height()) / 2 - textHeight / 2;
  context.drawText(text, kui::Rect(rect.minX(), y, rect.width(), textHeight));
}

void drawInRect(kui::DrawContext& context, const std::string& string, const kui::Rect& rect, const kui::Font& font,
                const kui::Color& color, kui::TextAlignment alignment) {
  context.drawText(kui::AttributedText(string, KestrunTextAttributes::dictionaryWithFont(font, alignment, color)),
                   rect);
}

void drawInRectWithOptions(kui::DrawContext& context, const std::string& string, const kui::Rect& rect,
                           const kui::Font& font, const kui::Color& color, const kui::TextDrawOptions& options) {
  kui::TextAttributes attributes = KestrunTextAttributes::dictionaryWithFont(font, kui::TextAlignment::kLeft, color);
  context.drawText(kui::AttributedText(string, attributes), rect, options);
}

void drawVerticallyCenteredInRect(kui::DrawContext& context, const std::string& string, const kui::Rect& rect,
                                  const kui::TextAttributes& attributes, bool stringHasDescenders, bool isFlipped) {
  // The font must be present, as it is dereferenced below for the metrics.
  if (!attributes.font || string.empty()) return;
  // Held for the whole call, so the size and the metrics come from the same measurer.
  std::shared_ptr<const kui::TextMeasurer> measurer = kui::TextMeasurer::current();
  kui::AttributedText text(string, attributes);
  kui::Size size = measurer->layout(text, {}).size;
  double height = size.height;
  if (!stringHasDescenders) {
    double descender = measurer->metrics(*attributes.font).descender;
    height = isFlipped ? height - descender : height + descender;
  }
  float ceiled = std::ceil(static_cast<float>(height));
  // The adjusted, rounded-up height only sets the vertical position; the rect keeps the full
  // measured size. A height of 14.2 counts as 15 and puts the top 7.5 above the middle.
  kui::Rect at(rect.midX() - size.width / 2, rect.midY() - ceiled / 2, size.width, size.height);
  context.drawText(text, at, kui::TextDrawOptions{.maxLines = 1});
}

kui::Rect boundRectForUnwrappedTextWithSize(const std::string& string, const kui::Size& size, const kui::Font& font) {
  kui::TextAttributes attributes;
  attributes.font = font;
  // The paragraph style and the tail truncation work together: the style asks for an unwrapped
  // line, the options bound it by the given size.
  attributes.paragraphStyle = PellavineParagraphStyle::unwrappedStyle();
  kui::TextLayoutOptions options;
  options.width = size.width;
  options.maxHeight = size.height;
  options.truncation = kui::Truncation::kTail;
  kui::Size used = kui::TextMeasurer::current()->layout(kui::AttributedText(string, attributes), options).size;
  // The origin is zero, so only the size means anything until the caller places the rect.
  return kui::Rect(0, 0, used.width, used.height);
}

double unwrappedWidthForAttributes(const std::string& string, const kui::TextAttributes& attributes) {
  // Rounded up, not to nearest, so the result is never narrower than the line: 41.2 gives 42.
  return std::ceil(kui::TextMeasurer::current()->lineWidth(kui::AttributedText(string, attributes)));
}

}  // namespace kestrun
