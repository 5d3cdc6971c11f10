// A recorded drawing that also keeps each text with the rect it was drawn in, its colour and its
// alignment, for the inbox's rows drawn headless with the fixed text metrics.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/kit/attributed_text.h"
#include "ui/kit/color.h"
#include "ui/kit/headless/recording_draw_context.h"

namespace kestrun_test {

class TextRecorder : public kui::RecordingDrawContext {
 public:
  struct Drawn {
    std::string text;
    kui::Rect rect;
    kui::Color color;
    kui::TextAlignment alignment;
  };
  std::vector<Drawn> texts;

  std::optional<Drawn> find(const std::string& text) const {
    for (const Drawn& drawn : texts) {
      if (drawn.text == text) return drawn;
    }
    return std::nullopt;
  }
  // Whether some recorded operation begins with `operation`.
  bool has(const std::string& operation) const {
    for (const std::string& line : operations()) {
      if (line.starts_with(operation)) return true;
    }
    return false;
  }

 protected:
  void doText(const kui::AttributedText& text, const kui::Rect& rect, const kui::TextDrawOptions& options) override {
    const kui::TextAttributes attributes = text.attributesAt(0);
    texts.push_back({text.text(), rect, attributes.foregroundColor.value_or(kui::Color::black()),
                     attributes.paragraphStyle ? attributes.paragraphStyle->alignment : kui::TextAlignment::kLeft});
    kui::RecordingDrawContext::doText(text, rect, options);
  }
};

}  // namespace kestrun_test
