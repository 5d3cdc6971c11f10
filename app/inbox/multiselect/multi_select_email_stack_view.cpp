/*
 * Creates every sheet up front and later only adds it to the view or takes it out, so the array
 * keeps hidden sheets alive for reuse.
 */
#include "app/inbox/multiselect/multi_select_email_stack_view.h"

#include <algorithm>

namespace kestrun {

MultiSelectEmailStackView::MultiSelectEmailStackView(const kui::Rect& frame)
    : kui::View(frame), documentImage_(PellavineImage::cachedImageNamed("multiselect_doc")) {
  const kui::Size size = documentImage_ ? documentImage_->size : kui::Size();
  for (std::shared_ptr<kui::ImageView>& portrait : emailPortraitViews_) {
    portrait = std::make_shared<kui::ImageView>(kui::Rect({0, 0}, size));
    portrait->setImage(documentImage_);
  }
}

void MultiSelectEmailStackView::setSelectionCount(int64_t count) {
  const int64_t shown = std::min(count, kMaxPortraits);
  // Compares the capped number: going from 7 to 9 conversations is 5 sheets both times and returns
  // here.
  if (shown == emailPortraitCount_) return;
  for (int64_t i = 0; i < kMaxPortraits; ++i) {
    const std::shared_ptr<kui::ImageView>& portrait = emailPortraitViews_[static_cast<size_t>(i)];
    if (i < shown) {
      addSubview(portrait);
      // Sheet 0 sits at the origin, sheet 3 at (30, 30).
      portrait->setFrameOrigin({kPortraitStep * static_cast<double>(i), kPortraitStep * static_cast<double>(i)});
    } else {
      portrait->removeFromSuperview();
    }
  }
  emailPortraitCount_ = shown;
}

}  // namespace kestrun
