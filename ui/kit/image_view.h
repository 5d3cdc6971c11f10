// A view that shows one image stretched over its bounds, or nothing without one. It wants the
// image's size; whoever places it usually gives it that size, so the image shows at its own.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include "ui/kit/image.h"
#include "ui/kit/view.h"

namespace kui {

class ImageView : public View {
 public:
  using View::View;

  // Null: no image. Setting another image redraws the view.
  const std::shared_ptr<const Image>& image() const { return image_; }
  void setImage(std::shared_ptr<const Image> image);

  Size intrinsicContentSize() const override;
  void drawRect(DrawContext& context, const Rect& dirtyRect) override;

 private:
  std::shared_ptr<const Image> image_;
};

}  // namespace kui
