// The To row of the compose view: a recipient field that can fold into a one-line summary of all
// the recipients (collapsed_to_field.h), which the compose view sets as its collapsedField. It is
// expanded (the token view shows) when made; collapse puts the summary in the token view's place,
// with the same constraints, and uncollapse puts the token view back; both do nothing the second
// time. The token view keeps its tokens while it is out of the tree, and the summary reads them
// again on every layout pass while it shows, so it follows the window's width.
//
// Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/compose/fields/collapsed_to_field.h"
#include "app/compose/fields/kt_contact_field.h"

namespace kestrun {

class KTCollapsibleField : public KTContactField {
 public:
  explicit KTCollapsibleField(std::string title);

  // The token view, or the summary while collapsed.
  std::shared_ptr<kui::View> displayField() const override { return displayField_; }
  void setDisplayField(std::shared_ptr<kui::View> field) { displayField_ = std::move(field); }
  const std::shared_ptr<CollapsedToField>& collapsedField() const { return collapsedField_; }
  void setCollapsedField(std::shared_ptr<CollapsedToField> field) { collapsedField_ = std::move(field); }
  bool collapsed() const { return displayField_ != nullptr && displayField_ == collapsedField_; }

  // Nothing without a summary to show.
  void collapse();
  void uncollapse();

  void layout() override;

 private:
  // Puts `shown` where the display field is, keeping its constraints.
  void show(std::shared_ptr<kui::View> shown);

  std::shared_ptr<kui::View> displayField_;
  std::shared_ptr<CollapsedToField> collapsedField_;
};

}  // namespace kestrun
