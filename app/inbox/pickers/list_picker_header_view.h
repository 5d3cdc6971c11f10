// The search field at the top of the list picker (list_picker_view_controller.h): a borderless text
// field over a rounded, bordered layer, with the placeholder "Search or Create...". It tells its
// header delegate of every change of the text, of Return, and of the up and down arrows, which it
// takes as key equivalents so that they move the picker's selection while the field keeps the
// keyboard.
//
// Only Return files: editing that ends for another reason (a click on a row takes the keyboard, Tab)
// sends nothing, so that a click does not file the highlighted list before the clicked one.
//
// Ownership: made with std::make_shared; owns its field; the header delegate is not owned, and its
// owner clears it before it goes. Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "ui/kit/event.h"
#include "ui/kit/text_field.h"
#include "ui/kit/view.h"

namespace kestrun {

class ListPickerHeaderViewDelegate {
 public:
  // The field's text after each change.
  virtual void searchStringDidChange(const std::string& searchString) = 0;
  virtual void returnKeyDidPress() = 0;
  virtual void upArrowKeyDidPress() = 0;
  virtual void downArrowKeyDidPress() = 0;

 protected:
  ~ListPickerHeaderViewDelegate() = default;
};

class ListPickerHeaderView : public kui::View, public kui::TextFieldDelegate {
 public:
  static constexpr const char* kPlaceholder = "Search or Create...";
  // The field runs from this far in on the left to the right edge.
  static constexpr double kFieldLeftInset = 5;
  // The field's centre lies this far above the header's.
  static constexpr double kFieldRaise = 1;
  static constexpr double kBorderWidth = 1;
  static constexpr double kCornerRadius = 4;

  ListPickerHeaderView();
  explicit ListPickerHeaderView(const kui::Rect& frame);
  ~ListPickerHeaderView() override;

  const std::shared_ptr<kui::TextField>& textField() const { return textField_; }
  ListPickerHeaderViewDelegate* headerDelegate() const { return headerDelegate_; }
  void setHeaderDelegate(ListPickerHeaderViewDelegate* delegate) { headerDelegate_ = delegate; }

  void controlTextDidChange(kui::TextField& field) override;
  // Return sends returnKeyDidPress; any other end of editing nothing.
  void controlTextDidEndEditing(kui::TextField& field, kui::TextMovement movement) override;
  // Takes the down (U+F701) and up (U+F700) arrows; other keys go to the subviews as usual.
  bool performKeyEquivalent(const kui::Event& event) override;

 private:
  std::shared_ptr<kui::TextField> textField_;
  ListPickerHeaderViewDelegate* headerDelegate_ = nullptr;
};

}  // namespace kestrun
