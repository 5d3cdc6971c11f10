/*
 * Swaps the row's right-hand view between the token view and the summary; displayField_ is the
 * record of which one shows.
 */
#include "app/compose/fields/kt_collapsible_field.h"

#include <utility>

#include "app/controls/view_geometry.h"

namespace kestrun {

KTCollapsibleField::KTCollapsibleField(std::string title)
    : KTContactField(std::move(title)), displayField_(contactField()) {}

void KTCollapsibleField::show(std::shared_ptr<kui::View> shown) {
  // The swap comes before the assignment because it needs displayField_ to still name the outgoing
  // view.
  KestrunView::replaceSubviewKeepingConstraints(*this, displayField_.get(), shown);
  displayField_ = std::move(shown);
}

void KTCollapsibleField::collapse() {
  if (!collapsed() && collapsedField_) show(collapsedField_);
}

void KTCollapsibleField::uncollapse() {
  if (collapsed()) show(contactField());
}

void KTCollapsibleField::layout() {
  KTContactField::layout();
  if (collapsed()) collapsedField_->refreshText();
}

}  // namespace kestrun
