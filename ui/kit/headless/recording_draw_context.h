// The headless drawing backend: records each operation as one line of text with every argument
// resolved, so tests assert on the list. The lines read:
//
//   save | restore | translate(dx, dy) | scale(sx, sy) | rotate(radians) | clip <path>
//   beginGroup(opacity) | endGroup
//   beginMaskedGroup | beginMask | endMaskedGroup
//   fill <path> <#RRGGBBAA>
//   stroke <path> <#RRGGBBAA> width <w>
//   gradient <path> from (x, y) to (x, y) stops <location> <#RRGGBBAA> ...
//   image <name> from <source rect> to <destination rect> opacity <o>
//   text "<line>" at <line rect> <font> <#RRGGBBAA>      one line per visible line of text
//   underline "<part>"                                   after its line, each underlined part of
//                                                        it (of lines shown whole)
//
// with paths as Path::description() writes them. Text is laid out with the measurer given (the
// process's current measurer by default).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/draw_context.h"

namespace kui {

class RecordingDrawContext : public DrawContext {
 public:
  explicit RecordingDrawContext(std::shared_ptr<const TextMeasurer> measurer = TextMeasurer::current());

  const std::vector<std::string>& operations() const { return operations_; }
  void clear() { operations_.clear(); }

 protected:
  void doSave() override;
  void doRestore() override;
  void doTranslate(double dx, double dy) override;
  void doScale(double sx, double sy) override;
  void doRotate(double radians) override;
  void doClip(const Path& path) override;
  void doBeginGroup(double opacity) override;
  void doEndGroup() override;
  void doBeginMaskedGroup() override;
  void doBeginMask() override;
  void doEndMaskedGroup() override;
  void doFill(const Path& path, const Color& color) override;
  void doStroke(const Path& path, const Color& color, double lineWidth) override;
  void doShadow(const Path& outline, const Color& color, Size offset, double blurRadius) override;
  void doGradient(const Path& area, const Gradient& gradient, Point start, Point end) override;
  void doImage(const Image& image, const Rect& source, const Rect& destination, double opacity) override;
  void doText(const AttributedText& text, const Rect& rect, const TextDrawOptions& options) override;

 private:
  std::shared_ptr<const TextMeasurer> measurer_;
  std::vector<std::string> operations_;
};

}  // namespace kui
