/*
 * Builds a labelled row in two stages: construction adds just the label, and installConstraints
 * later fetches the subclass's display field and places both views.
 */
#include "app/compose/fields/kt_compose_field_view.h"

#include <utility>

namespace kestrun {

// displayField() is not called here: during base construction the call would reach this class's
// version, which throws.
KTComposeFieldView::KTComposeFieldView(std::string title)
    : label_(std::make_shared<KTComposeViewLabel>(std::move(title))),
      metrics_{{"labelWidth", kLabelWidth}, {"bottomMargin", kBottomMargin}, {"minHeight", kMinHeight}} {
  setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(label_);
}

std::shared_ptr<kui::View> KTComposeFieldView::displayField() const {
  throw ComposeFieldError(kAbstractClassUsed, "displayField not overridden");
}

// The pointers are raw, so an override of displayField must return a view that something else
// keeps alive.
KestrunView::Views KTComposeFieldView::formatViews() const {
  return {{"label", label_.get()}, {"field", displayField().get()}};
}

void KTComposeFieldView::installConstraints() {
  std::shared_ptr<kui::View> field = displayField();
  field->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The field keeps close to its content's height, but at less than required priority, so content
  // 20 high still gets the 25 of minHeight.
  field->setContentCompressionResistancePriority(kui::kLayoutPriorityDefaultHigh, kui::Axis::kVertical);
  field->setContentHuggingPriority(kui::kLayoutPriorityDefaultHigh, kui::Axis::kVertical);
  const KestrunView::Views views = formatViews();
  KestrunView::addVisualConstraintMetricsViews(*this, "|[label(==labelWidth)]", metrics_, views);
  KestrunView::addVisualConstraintMetricsViews(*this, "V:|[label]", metrics_, views);
  installFieldConstraints();
}

void KTComposeFieldView::installFieldConstraints() {
  const KestrunView::Views views = formatViews();
  KestrunView::addVisualConstraintMetricsViews(*this, "[label][field]|", metrics_, views);
  KestrunView::addVisualConstraintMetricsViews(*this, "V:|[field(>=minHeight)]-(bottomMargin)-|", metrics_,
                                               views);
}

}  // namespace kestrun
