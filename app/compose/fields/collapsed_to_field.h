// The one-line summary the To field shows while it is collapsed: the names of every recipient of
// the source fields (To, Cc and Bcc, in the order added), as many as fit the line's width with a
// count of the rest, in composerLabelFont and kestrunBlueColor. refreshText rebuilds the line from
// the sources as they are then; the collapsed To field calls it on every layout pass, so the line
// follows the window's width. A click on it asks the field delegate to expand the To field again.
//
// The source fields are kept (strongly) in the order added. The field delegate is not owned; its
// owner clears it before it goes. Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include <memory>
#include <vector>

#include "app/compose/fields/contact_dicts_source.h"
#include "app/controls/labels.h"
#include "ui/kit/font.h"

namespace kestrun {

class CollapsedToField;

class CollapsedToFieldDelegate {
 public:
  virtual void collapsedFieldClicked(CollapsedToField& field) = 0;

 protected:
  ~CollapsedToFieldDelegate() = default;
};

class CollapsedToField : public KTSimpleLabel {
 public:
  // No sources yet; laid out by constraints, since it takes the token view's place in them.
  CollapsedToField();

  // composerLabelFont.
  static const kui::Font& defaultFont();

  void addSourceField(std::shared_ptr<const ContactDictsSource> field);
  const std::vector<std::shared_ptr<const ContactDictsSource>>& sourceFields() const { return sourceFields_; }

  CollapsedToFieldDelegate* fieldDelegate() const { return fieldDelegate_; }
  void setFieldDelegate(CollapsedToFieldDelegate* delegate) { fieldDelegate_ = delegate; }

  // The people of every source, in source and token order, fitted to the current width with
  // generateCommaSeparatedNamesForPeople (not senders, no additional count); nobody gives "".
  void refreshText();
  // The height the text needs; the width stays.
  void sizeToFit();

  void mouseDown(const kui::Event& event) override;

 private:
  std::vector<std::shared_ptr<const ContactDictsSource>> sourceFields_;
  CollapsedToFieldDelegate* fieldDelegate_ = nullptr;
};

}  // namespace kestrun
