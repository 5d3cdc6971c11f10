#include "app/compose/fields/collapsed_to_field.h"

#include <utility>

#include "app/controls/palette.h"
#include "app/controls/typography.h"

namespace kestrun {

CollapsedToField::CollapsedToField() {
  setTextColor(PellavineColor::kestrunBlueColor());
  setFont(defaultFont());
  setTranslatesAutoresizingMaskIntoConstraints(false);
}

const kui::Font& CollapsedToField::defaultFont() { return PellavineFont::composerLabelFont(); }

void CollapsedToField::addSourceField(std::shared_ptr<const ContactDictsSource> field) {
  if (field) sourceFields_.push_back(std::move(field));
}

void CollapsedToField::refreshText() {
  PeopleList people;
  for (const std::shared_ptr<const ContactDictsSource>& source : sourceFields_) {
    PeopleList dicts = source->contactDicts();
    people.insert(people.end(), std::make_move_iterator(dicts.begin()), std::make_move_iterator(dicts.end()));
  }
  FittedNames names =
      KestrunUtilsString::generateCommaSeparatedNamesForPeople(people, false, 0, defaultFont(), frame().width());
  // Called from every layout pass of the collapsed field: setting the same text again would mark
  // the row for layout once more after each pass.
  if (names.stringValue != stringValue()) setStringValue(std::move(names.stringValue));
}

void CollapsedToField::sizeToFit() { setFrameSize({frame().width(), intrinsicContentSize().height}); }

void CollapsedToField::mouseDown(const kui::Event&) {
  if (fieldDelegate_ != nullptr) fieldDelegate_->collapsedFieldClicked(*this);
}

}  // namespace kestrun
