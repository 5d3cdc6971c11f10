/*
 * Lays out a table cell that shows either an inline editor or a note in its place, and strokes a
 * border round them. The editor stays a subview and keeps its constraints throughout, merely
 * hidden while the note is up; the note is made on first need and then reused. popped_ records
 * which of the two is showing, and setPoppedUp is the one place that changes it.
 */
#include "app/compose/compose_cell_view.h"

#include "app/controls/bezier_paths.h"
#include "app/controls/palette.h"
#include "ui/kit/constraint.h"
#include "ui/kit/draw_context.h"

namespace kestrun {

namespace {

using kui::Constraint;
using kui::LayoutAttribute;
using kui::LayoutRelation;

// Pins `view`'s top, leading and trailing edges inside `cell` with the insets given.
std::vector<kui::ConstraintRef> pinTopAndSides(kui::View* view, kui::View* cell, double top, double left,
                                               double right) {
  // The trailing constant is negated because it is added to the cell's own trailing edge: in a
  // cell 600 wide, an inset of 16 puts the view's edge at 584.
  return {
      Constraint::make(view, LayoutAttribute::kTop, LayoutRelation::kEqual, cell, LayoutAttribute::kTop, 1, top),
      Constraint::make(view, LayoutAttribute::kLeading, LayoutRelation::kEqual, cell, LayoutAttribute::kLeading, 1,
                       left),
      Constraint::make(view, LayoutAttribute::kTrailing, LayoutRelation::kEqual, cell, LayoutAttribute::kTrailing,
                       1, -right),
  };
}

}  // namespace

ComposeCellView::ComposeCellView(const kui::Rect& frame, std::shared_ptr<InlineComposeView> composeView)
    : kui::View(frame), composeView_(std::move(composeView)) {
  setTranslatesAutoresizingMaskIntoConstraints(false);
  composeView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(composeView_);
  installConstraints();
  // popped_ starts out false, so this does nothing for a view that is not popped out.
  setPoppedUp(composeView_->isPoppedUp());
}

void ComposeCellView::installConstraints() {
  addConstraints(pinTopAndSides(composeView_.get(), this, kTopInset, kLeftInset, kRightInset));
  // In a cell 400 high the editor ends at 382 and, starting at 13, is 369 high.
  addConstraint(Constraint::make(composeView_.get(), LayoutAttribute::kBottom, LayoutRelation::kEqual, this,
                                 LayoutAttribute::kBottom, 1, -kBottomInset, kBottomPriority));
}

void ComposeCellView::setPoppedUp(bool poppedUp) {
  // Keeps a repeated call from adding the note twice. It also guarantees that the note exists in
  // the else branch, since popped_ becomes true only on the path that makes it.
  if (poppedUp == popped_) return;
  popped_ = poppedUp;
  if (poppedUp) {
    composeView_->setHidden(true);
    if (!poppedUpText_) {
      poppedUpText_ = std::make_shared<KTSimpleLabel>();
      poppedUpText_->setStringValue(kPoppedUpText);
      poppedUpText_->setTextColor(kui::Color::white(0.5));
      poppedUpText_->setAlignment(kui::TextAlignment::kCenter);
      poppedUpText_->setTranslatesAutoresizingMaskIntoConstraints(false);
    }
    addSubview(poppedUpText_);
    addConstraints(pinTopAndSides(poppedUpText_.get(), this, kNoteTop, kNoteSideInset, kNoteSideInset));
  } else {
    poppedUpText_->removeFromSuperview();
    composeView_->setHidden(false);
  }
}

void ComposeCellView::drawRect(kui::DrawContext& context, const kui::Rect& /*dirtyRect*/) {
  kui::Rect area = bounds();
  // The cell is flipped, so its origin is at the top left and shrinking the size trims the right
  // and bottom: 600 by 400 becomes 584 by 382.
  area.size.width -= kRightInset;
  area.size.height -= kBottomInset;
  context.setStrokeColor(PellavineColor::kestrunLightGrayColor());
  context.setLineWidth(1);
  context.strokePath(
      KestrunBezierPath::bezierPathWithRoundedRect(area, kBorderRadius, kBorderRadius, true, true, true));
}

}  // namespace kestrun
