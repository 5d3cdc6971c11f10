// A picture of the welcome window (the application's mark, the maker's line): the image at its
// own size in the middle of the view, which wants the image's size. Without an image it draws
// nothing and wants no size.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include "ui/kit/image.h"
#include "ui/kit/view.h"

namespace kestrun {

class KTWelcomeImageView : public kui::View {
 public:
  explicit KTWelcomeImageView(std::shared_ptr<const kui::Image> image);

  const std::shared_ptr<const kui::Image>& image() const { return image_; }
  void setImage(std::shared_ptr<const kui::Image> image);

  kui::Size intrinsicContentSize() const override;
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

 private:
  std::shared_ptr<const kui::Image> image_;
};

}  // namespace kestrun
