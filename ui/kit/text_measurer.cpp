/*
 * Holds the process's current measurer and derives the simple measurements from layout(), so a
 * backend supplies just metrics() and layout().
 */
#include "ui/kit/text_measurer.h"

#include <utility>

#include "ui/kit/headless/fixed_text_measurer.h"
#include "ui/kit/process_slot.h"

namespace kui {

namespace {

ProcessSlot<const TextMeasurer>& slot() {
  // Never destroyed: drawing may run at exit.
  static auto* const current = new ProcessSlot<const TextMeasurer>(std::make_shared<FixedTextMeasurer>());
  return *current;
}

}  // namespace

// The caller shares ownership, so its measurer stays alive even if setCurrent replaces it
// meanwhile.
std::shared_ptr<const TextMeasurer> TextMeasurer::current() { return slot().get(); }

void TextMeasurer::setCurrent(std::shared_ptr<const TextMeasurer> measurer) {
  slot().set(measurer ? std::move(measurer) : std::make_shared<FixedTextMeasurer>());
}

Rect TextMeasurer::boundingRect(const AttributedText& text, double width) const {
  TextLayoutOptions options;
  options.width = width;
  return Rect({0, 0}, layout(text, options).size);
}

// Default options leave the width infinite, so nothing wraps.
double TextMeasurer::lineWidth(const AttributedText& text) const { return layout(text, {}).size.width; }

size_t TextMeasurer::lineCount(const AttributedText& text, double width) const {
  TextLayoutOptions options;
  options.width = width;
  return layout(text, options).lines.size();
}

}  // namespace kui
