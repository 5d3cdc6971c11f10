// ComposeCellView: the table cell of an inline reply. It holds the InlineComposeView, pinned 13
// below its top, flush left and 16 from its right, its bottom 18 above the cell's (at priority
// 999), and draws a rounded border (radius 4, kestrunLightGrayColor, 1 point) round the area left
// of those 16 points and above those 18. While the view is popped out into a compose window the
// view is hidden and a note says so, 170 below the top and 10 in from either side.
//
// Ownership: owns the compose view and the note. Threads: main thread only.
#pragma once

#include <memory>

#include "app/compose/inline_compose_view.h"
#include "app/controls/labels.h"
#include "ui/kit/view.h"

namespace kestrun {

class ComposeCellView : public kui::View {
 public:
  static constexpr double kTopInset = 13;
  static constexpr double kLeftInset = 0;
  static constexpr double kRightInset = 16;
  static constexpr double kBottomInset = 18;
  static constexpr kui::LayoutPriority kBottomPriority = 999;
  static constexpr double kBorderRadius = 4;
  static constexpr double kNoteTop = 170;
  static constexpr double kNoteSideInset = 10;
  static constexpr const char* kPoppedUpText =
      "You're editing in a popup window. To edit your reply here, close the window";

  // The conversation makes it as wide as its view and 400 high. Shows the note at once when the
  // view is popped out already.
  ComposeCellView(const kui::Rect& frame, std::shared_ptr<InlineComposeView> composeView);

  const std::shared_ptr<InlineComposeView>& composeView() const { return composeView_; }
  // The note; none until first shown.
  const std::shared_ptr<KTSimpleLabel>& poppedUpText() const { return poppedUpText_; }
  bool isPoppedUp() const { return popped_; }

  void focus() { composeView_->focus(); }
  // Switches between the editor and the note.
  void setPoppedUp(bool poppedUp);

  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;
  bool isFlipped() const override { return true; }

 private:
  void installConstraints();

  std::shared_ptr<InlineComposeView> composeView_;
  std::shared_ptr<KTSimpleLabel> poppedUpText_;
  bool popped_ = false;
};

}  // namespace kestrun
