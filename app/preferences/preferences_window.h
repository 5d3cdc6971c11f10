// The preferences window and the box its panes show in.
//
// PreferencesWindow: a KTWindow of 640 x 720 points, titled "Preferences", closable and
// miniaturizable but neither resizable nor zoomable (so it has no zoom button), with the title
// bar's separator, window buttons 5 apart and the full-screen margin 65; it is kept, not released,
// when closed.
//
// PreferencesMainView: the box that holds the view of the pane on show (its content view, sized to
// the box) at the top of the window's scroll view. It is 448 wide and as high as the pane's
// sections together with 24 points for each; a pane without sections makes it 0 high.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include "app/controls/kt_window.h"
#include "ui/kit/view.h"

namespace kestrun {

class PreferencesWindow : public KTWindow {
 public:
  static constexpr double kWidth = 640;
  static constexpr double kHeight = 720;

  PreferencesWindow();

  bool canBecomeKeyWindow() const override { return true; }
};

class PreferencesMainView : public kui::View {
 public:
  static constexpr double kWidth = 448;
  static constexpr double kSectionGap = 24;

  const std::shared_ptr<kui::View>& contentView() const { return contentView_; }
  // Shows the view in place of the one before (none shows nothing), filling the box.
  void setContentView(std::shared_ptr<kui::View> view);

  bool isFlipped() const override { return true; }
  kui::Size intrinsicContentSize() const override;

 private:
  std::shared_ptr<kui::View> contentView_;
};

}  // namespace kestrun
