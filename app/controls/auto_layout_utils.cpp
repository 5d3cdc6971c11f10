/*
 * Builds a vertical stack from a list of views by making one equality constraint per edge. Each
 * constraint passes through pin(), which adds it to the view's superview and appends it to the
 * returned list, so a caller can later find exactly what was added. The order of that list follows
 * the order of the calls.
 */
#include "app/controls/auto_layout_utils.h"

namespace kestrun {

namespace {

using kui::LayoutAttribute;

// view.edge == other.otherEdge + offset, held by the view's superview.
void pin(std::vector<kui::ConstraintRef>& made, kui::View& view, LayoutAttribute edge, kui::View* other,
         LayoutAttribute otherEdge, double offset) {
  kui::View* holder = view.superview();
  // Leaves before the view is changed, so a view without a superview keeps its autoresizing mask
  // translation.
  if (holder == nullptr || other == nullptr) return;
  view.setTranslatesAutoresizingMaskIntoConstraints(false);
  kui::ConstraintRef constraint =
      kui::Constraint::make(&view, edge, kui::LayoutRelation::kEqual, other, otherEdge, 1, offset);
  holder->addConstraint(constraint);
  made.push_back(constraint);
}

void pinToSuperview(std::vector<kui::ConstraintRef>& made, kui::View& view, LayoutAttribute edge,
                    double offset) {
  pin(made, view, edge, view.superview(), edge, offset);
}

}  // namespace

std::vector<kui::ConstraintRef> AutoLayoutUtils::autoWaterfallWithInsets(
    const std::vector<std::shared_ptr<kui::View>>& views, const kui::EdgeInsets& insets, double spacing) {
  std::vector<kui::ConstraintRef> made;
  if (views.empty()) return made;
  pinToSuperview(made, *views.front(), LayoutAttribute::kTop, insets.top);
  pinToSuperview(made, *views.back(), LayoutAttribute::kBottom, -insets.bottom);
  for (const std::shared_ptr<kui::View>& view : views) {
    pinToSuperview(made, *view, LayoutAttribute::kLeading, insets.left);
    pinToSuperview(made, *view, LayoutAttribute::kTrailing, -insets.right);
  }
  // Starts at 1 because the first view has none before it. Three views in a superview give 2 + 6 +
  // 2 = 10 constraints.
  for (size_t i = 1; i < views.size(); ++i) {
    pin(made, *views[i], LayoutAttribute::kTop, views[i - 1].get(), LayoutAttribute::kBottom, spacing);
  }
  return made;
}

}  // namespace kestrun
