// Measuring and drawing of strings and attributed strings, over the process's text measurer and a
// drawing context. Sizes follow the text measurer's rules: empty text is 0 x 0 and a line break at
// the very end adds no line.
//
// Main thread, like every view.
#pragma once

#include <string>

#include "ui/kit/attributed_text.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/geometry.h"
#include "ui/kit/utf16.h"

namespace kestrun {

// Attributed strings: the font alone; font and colour; font and colour with, on `range` (UTF-16
// code units), another font or another colour in their place.
kui::AttributedText attributedString(const std::string& string, const kui::Font& font);
kui::AttributedText attributedString(const std::string& string, const kui::Font& font, const kui::Color& color);
kui::AttributedText attributedStringWithOtherFont(const std::string& string, const kui::Font& font,
                                                  const kui::Color& color, kui::TextRange range,
                                                  const kui::Font& otherFont);
kui::AttributedText attributedStringWithOtherColor(const std::string& string, const kui::Font& font,
                                                   const kui::Color& color, kui::TextRange range,
                                                   const kui::Color& otherColor);

// The size the text takes laid out in width x height (single-precision arguments, as the views
// pass them).
kui::Size sizeForWidth(const kui::AttributedText& text, float width, float height);
// The height at a width with no bound on the height, and the width at a height with none on the
// width.
float heightForWidth(const kui::AttributedText& text, float width);
float widthForHeight(const kui::AttributedText& text, float height);
// Draws the text in the rect's width, centred vertically on its height at that width.
void drawCenteredInRect(kui::DrawContext& context, const kui::AttributedText& text, const kui::Rect& rect);

// Strings drawn wrapped in a rect with the font (black when no colour is given), left aligned
// unless an alignment is given; the last form with drawing options.
void drawInRect(kui::DrawContext& context, const std::string& string, const kui::Rect& rect, const kui::Font& font,
                const kui::Color& color = kui::Color::black(),
                kui::TextAlignment alignment = kui::TextAlignment::kLeft);
void drawInRectWithOptions(kui::DrawContext& context, const std::string& string, const kui::Rect& rect,
                           const kui::Font& font, const kui::Color& color, const kui::TextDrawOptions& options);

// Draws the string on one line centred in the rect. A string without descenders is centred on
// its ascender part: the font's descender comes off the height (added when flipped, as it is
// negative, subtracted when not). Nothing is drawn for an empty string or attributes without a
// font.
void drawVerticallyCenteredInRect(kui::DrawContext& context, const std::string& string, const kui::Rect& rect,
                                  const kui::TextAttributes& attributes, bool stringHasDescenders, bool isFlipped);

// The rect the string takes on one line truncated at its tail, within the size.
kui::Rect boundRectForUnwrappedTextWithSize(const std::string& string, const kui::Size& size, const kui::Font& font);
// The width of the string on one line, rounded up to a whole point.
double unwrappedWidthForAttributes(const std::string& string, const kui::TextAttributes& attributes);

}  // namespace kestrun
