// A border drawn from a stretched image: the image's four corners keep their size, its four edges
// stretch along the view's sides, and the centre of the view is filled with a colour in place of
// the image's own centre. The crop rectangle is the part of the image that stretches, in image
// points with the origin at the image's lower left; everything around it is border.
//
// The view works in unflipped coordinates only (its isFlipped() is false). A subclass that flips
// it is a programming error: drawing throws std::logic_error whose message begins
// "ImageBorderError".
//
// Without a border image the view draws nothing, the fill neither.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>

#include "ui/kit/color.h"
#include "ui/kit/image.h"
#include "ui/kit/view.h"

namespace kestrun {

class KTImageBorderView : public kui::View {
 public:
  using kui::View::View;

  const std::shared_ptr<const kui::Image>& borderImage() const { return borderImage_; }
  void setBorderImage(std::shared_ptr<const kui::Image> image);
  const std::optional<kui::Color>& fillColor() const { return fillColor_; }
  void setFillColor(std::optional<kui::Color> color);
  const kui::Rect& cropRect() const { return cropRect_; }
  void setCropRect(const kui::Rect& rect);

  bool isFlipped() const override { return false; }
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

 private:
  std::shared_ptr<const kui::Image> borderImage_;
  std::optional<kui::Color> fillColor_;
  kui::Rect cropRect_;
};

}  // namespace kestrun
