// The picture of a multiple selection: one "multiselect_doc" sheet per selected conversation, up
// to kMaxPortraits, each kPortraitStep points further right and down than the one before and on
// top of it.
//
// Threads: main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "app/controls/named_images.h"
#include "ui/kit/image_view.h"
#include "ui/kit/view.h"

namespace kestrun {

class MultiSelectEmailStackView : public kui::View {
 public:
  static constexpr int64_t kMaxPortraits = 5;
  static constexpr double kPortraitStep = 10;

  // No sheet shown; each sheet at the picture's own size.
  explicit MultiSelectEmailStackView(const kui::Rect& frame);

  const ImageRef& documentImage() const { return documentImage_; }
  const std::array<std::shared_ptr<kui::ImageView>, kMaxPortraits>& emailPortraitViews() const {
    return emailPortraitViews_;
  }
  int64_t emailPortraitCount() const { return emailPortraitCount_; }

  // Shows min(count, kMaxPortraits) sheets; nothing changes when that many already show.
  void setSelectionCount(int64_t count);

 private:
  ImageRef documentImage_;
  std::array<std::shared_ptr<kui::ImageView>, kMaxPortraits> emailPortraitViews_;
  int64_t emailPortraitCount_ = 0;
};

}  // namespace kestrun
