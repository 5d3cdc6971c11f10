// The radio button of the preference panes' radio columns: a title-less radio button drawn from
// the bundle's "settings-radio-unselected" and, while on, "settings-radio-selected" pictures, the
// picture 18 x 18 one point below the top of its frame and the title 16 points right of the frame
// it is given. drawRect() gives the title the part of the bounds right of the picture.
//
// Threads: main thread only.
#pragma once

#include "ui/kit/button.h"

namespace kestrun {

class KTRadioButtonCell : public kui::Button {
 public:
  static constexpr double kImageSize = 18;

  KTRadioButtonCell();

  // The image in an 18 x 18 frame at `frame`'s origin moved 1 point down.
  void drawImageWithFrame(kui::DrawContext& context, const kui::Image& image, const kui::Rect& frame) const;
  // The title on one line in `frame` moved 16 points right; answers the rectangle drawn in.
  kui::Rect drawTitleWithFrame(kui::DrawContext& context, const kui::AttributedText& title,
                               const kui::Rect& frame) const;

  kui::Size intrinsicContentSize() const override;
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;
};

}  // namespace kestrun
