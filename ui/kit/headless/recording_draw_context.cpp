/*
 * Turns each drawing call into text appended to one list, so the order of the list is the order of
 * drawing. Transforms, clips and groups are only written down: later coordinates appear as they
 * were passed, not moved or scaled. Text is the exception to one line per call, since the measurer
 * first breaks it into lines and each gives its own entry, possibly followed by underline entries.
 */
#include "ui/kit/headless/recording_draw_context.h"

#include <sstream>
#include <utility>

namespace kui {

// The measurer is fixed here: the default argument is evaluated when the context is constructed,
// so a later change of the current measurer does not reach it. It must not be null if text is
// drawn, because doText() uses it unchecked.
RecordingDrawContext::RecordingDrawContext(std::shared_ptr<const TextMeasurer> measurer)
    : measurer_(std::move(measurer)) {}

void RecordingDrawContext::doSave() { operations_.push_back("save"); }

void RecordingDrawContext::doRestore() { operations_.push_back("restore"); }

void RecordingDrawContext::doTranslate(double dx, double dy) {
  operations_.push_back("translate(" + formatNumber(dx) + ", " + formatNumber(dy) + ")");
}

void RecordingDrawContext::doScale(double sx, double sy) {
  operations_.push_back("scale(" + formatNumber(sx) + ", " + formatNumber(sy) + ")");
}

void RecordingDrawContext::doRotate(double radians) { operations_.push_back("rotate(" + formatNumber(radians) + ")"); }

void RecordingDrawContext::doClip(const Path& path) { operations_.push_back("clip " + path.description()); }

void RecordingDrawContext::doBeginGroup(double opacity) {
  operations_.push_back("beginGroup(" + formatNumber(opacity) + ")");
}

void RecordingDrawContext::doEndGroup() { operations_.push_back("endGroup"); }

void RecordingDrawContext::doBeginMaskedGroup() { operations_.push_back("beginMaskedGroup"); }

void RecordingDrawContext::doBeginMask() { operations_.push_back("beginMask"); }

void RecordingDrawContext::doEndMaskedGroup() { operations_.push_back("endMaskedGroup"); }

void RecordingDrawContext::doFill(const Path& path, const Color& color) {
  operations_.push_back("fill " + path.description() + " " + color.hex());
}

void RecordingDrawContext::doStroke(const Path& path, const Color& color, double lineWidth) {
  operations_.push_back("stroke " + path.description() + " " + color.hex() + " width " + formatNumber(lineWidth));
}

void RecordingDrawContext::doShadow(const Path& outline, const Color& color, Size offset, double blurRadius) {
  operations_.push_back("shadow " + outline.description() + " " + color.hex() + " offset (" + formatNumber(offset.width) +
                        ", " + formatNumber(offset.height) + ") blur " + formatNumber(blurRadius));
}

void RecordingDrawContext::doGradient(const Path& area, const Gradient& gradient, Point start, Point end) {
  // Each stop adds its location and then its colour, separated by spaces alone; a gradient without
  // stops ends at the word "stops".
  std::string line = "gradient " + area.description() + " from " + toString(start) + " to " + toString(end) + " stops";
  for (const Gradient::Stop& stop : gradient.stops) line += " " + formatNumber(stop.location) + " " + stop.color.hex();
  operations_.push_back(std::move(line));
}

void RecordingDrawContext::doImage(const Image& image, const Rect& source, const Rect& destination, double opacity) {
  // Only the name identifies the image, so two images of the same name and different sizes read
  // alike here.
  operations_.push_back("image " + image.name + " from " + toString(source) + " to " + toString(destination) +
                        " opacity " + formatNumber(opacity));
}

void RecordingDrawContext::doText(const AttributedText& text, const Rect& rect, const TextDrawOptions& options) {
  TextLayout layout = measurer_->layout(text, layoutOptionsFor(rect, options));
  for (const TextLine& line : layout.lines) {
    std::ostringstream out;
    // The layout places lines relative to the text's own rectangle, so its origin is added: a line
    // at (0, 16) in a rectangle at (10, 20) is recorded at (10, 36). Missing attributes are
    // written as the default font and black.
    out << "text \"" << line.text << "\" at " << line.rect.offsetBy(rect.minX(), rect.minY()) << " "
        << line.attributes.font.value_or(Font::defaultFont()) << " "
        << line.attributes.foregroundColor.value_or(Color::black()).hex();
    operations_.push_back(out.str());
    // The step below reads the source by the length of the shown text, which fits only a line
    // shown as it stands in the source.
    if (line.truncated) continue;
    // Runs of the part are counted from its own start: for a line "ab cd" beginning at 6, the part
    // is the 5 characters from 6, and a run at 3 of length 2 is "cd".
    AttributedText shown = text.substring({line.range.location, line.text.size()});
    for (const TextRun& run : shown.runs()) {
      // No underline style counts as style 0, which draws none.
      if (run.attributes.underlineStyle.value_or(0) == 0) continue;
      operations_.push_back("underline \"" + shown.text().substr(run.range.location, run.range.length) + "\"");
    }
  }
}

}  // namespace kui
