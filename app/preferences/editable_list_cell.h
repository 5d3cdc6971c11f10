// A list row of the Lists pane in edit mode: the list's name in an editable label and a "Done"
// link at the right (a one-control label row). The row of a list being created has an empty label
// with the placeholder "New List" and is marked isNew.
//
// A row is made fresh each time the pane shows a row in edit mode; the pane asks it to take the
// keyboard when it arrives in the window (takeKeyboardWhenShown), so that typing goes into the
// label at once.
//
// Ownership: made with std::make_shared; the row owns its label and the "Done" link. Threads: main
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/controls/link_button.h"
#include "app/preferences/preferences_table_cells.h"

namespace kestrun {

class EditableListTableCellView : public KTPreferencesTableViewLabelCell {
 public:
  static constexpr const char* kIdentifier = "EditableListCell";

  // A one-control row (style 2) with an editable label and the "Done" link.
  EditableListTableCellView(int32_t style, const std::string& reusableIdentifier);

  // The label's text and placeholder, the "Done" link at the right, the separator when asked.
  void fillWithText(const std::string& text, const std::string& placeHolder, bool drawSeparator);
  // Gives the label the keyboard with the whole text selected; nothing outside a window.
  void focus();
  // The label takes the keyboard now when the row is in a window, else as soon as it is put in one.
  void takeKeyboardWhenShown();

  const std::shared_ptr<KTLinkButton>& doneButton() const { return doneButton_; }
  bool isNew() const { return isNew_; }
  void setIsNew(bool isNew) { isNew_ = isNew; }

  void viewDidMoveToWindow() override;

 private:
  std::shared_ptr<KTLinkButton> doneButton_;
  bool isNew_ = false;
  bool takeKeyboard_ = false;
};

}  // namespace kestrun
