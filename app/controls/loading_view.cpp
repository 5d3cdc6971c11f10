/*
 * Builds the overlay once, in the constructor; nothing here places the spinner again later.
 */
#include "app/controls/loading_view.h"

namespace kestrun {

KTLoadingView::KTLoadingView(const kui::Rect& frame) : KSView(frame) {
  setBackgroundColor(kui::Color::black(0.3));
  // Half the leftover space on each axis: a 125 x 75 frame puts the wheel at (50, 25).
  spinner_ = std::make_shared<kui::Spinner>(kui::Rect((frame.width() - kSpinnerSize) / 2,
                                                      (frame.height() - kSpinnerSize) / 2, kSpinnerSize,
                                                      kSpinnerSize));
  spinner_->setStyle(kui::SpinnerStyle::kSpinning);
  spinner_->setDisplayedWhenStopped(true);
  addSubview(spinner_);
}

}  // namespace kestrun
