// A typesetter that puts the baseline of every line the same distance below the line's top, so
// that lines holding taller attachments (contact tokens) and lines of plain text line up alike.
// The line rectangles stay as laid out. Installed in a text view with setTypesetter().
//
// Threads: main thread only, like the text view that holds it.
#pragma once

#include "ui/kit/text_view.h"

namespace kestrun {

class KSFixedBaselineTypesetter : public kui::Typesetter {
 public:
  // In points below the top of each line.
  double baseline() const { return baseline_; }
  void setBaseline(double baseline) { baseline_ = baseline; }

  void willSetLineFragmentRect(const kui::Rect& /*lineRect*/, kui::TextRange /*range*/,
                               const kui::Rect& /*usedRect*/, double& baselineOffset) override {
    baselineOffset = baseline_;
  }

 private:
  double baseline_ = 0;
};

}  // namespace kestrun
