/*
 * Builds the fixed-size preferences window and the box that shows one pane's view at a time. The
 * box stretches the view to its own bounds, while its height is derived from that view's subviews,
 * so whoever swaps the view must also have the box measured again.
 */
#include "app/preferences/preferences_window.h"

namespace kestrun {

PreferencesWindow::PreferencesWindow()
    : KTWindow(kui::Rect(0, 0, kWidth, kHeight),
               kui::kWindowStyleTitled | kui::kWindowStyleClosable | kui::kWindowStyleMiniaturizable) {
  setTrafficLightSeparation(5);
  setFullScreenButtonHorizontalMargin(65);
  setTitle("Preferences");
  setHasSeparator(true);
  setReleasedWhenClosed(false);
}

void PreferencesMainView::setContentView(std::shared_ptr<kui::View> view) {
  // Without this the former view would stay a subview beneath the new one.
  if (contentView_) contentView_->removeFromSuperview();
  contentView_ = std::move(view);
  if (!contentView_) return;
  contentView_->setTranslatesAutoresizingMaskIntoConstraints(true);
  contentView_->setAutoresizingMask(kui::kViewWidthSizable | kui::kViewHeightSizable);
  contentView_->setFrame(bounds());
  addSubview(contentView_);
}

kui::Size PreferencesMainView::intrinsicContentSize() const {
  // Summed in single precision, as the box has always measured its panes.
  float height = 0;
  if (contentView_) {
    for (const std::shared_ptr<kui::View>& section : contentView_->subviews()) {
      // A negative height counts as zero but keeps its gap: heights 100 and -1 give 124 + 24 =
      // 148.
      const double sectionHeight = section->intrinsicContentSize().height;
      height += static_cast<float>(sectionHeight > 0 ? sectionHeight : 0) + static_cast<float>(kSectionGap);
    }
  }
  return {kWidth, height};
}

}  // namespace kestrun
