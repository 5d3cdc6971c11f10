// A dimmed overlay with a spinner: black at 30 % over whatever it covers, and a 25 x 25 spinning
// wheel centred in the frame the view was made with, shown even while stopped. The view never
// starts the spinner; its owner does.
//
// Ownership: the spinner is one of the view's subviews. Views are made with std::make_shared.
// Threads: main thread only.
#pragma once

#include <memory>

#include "app/controls/ks_view.h"
#include "ui/kit/spinner.h"

namespace kestrun {

class KTLoadingView : public KSView {
 public:
  static constexpr double kSpinnerSize = 25;

  KTLoadingView() : KTLoadingView(kui::Rect()) {}
  explicit KTLoadingView(const kui::Rect& frame);

  const std::shared_ptr<kui::Spinner>& spinner() const { return spinner_; }

  bool isOpaque() const override { return true; }

 private:
  std::shared_ptr<kui::Spinner> spinner_;
};

}  // namespace kestrun
