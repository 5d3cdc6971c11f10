/*
 * Builds the editable row and moves the keyboard into its label, either at once with focus(),
 * which also selects the text, or through a request that waits until the row is in a window.
 */
#include "app/preferences/editable_list_cell.h"

#include "app/controls/typography.h"
#include "ui/kit/utf16.h"
#include "ui/kit/window.h"

namespace kestrun {

EditableListTableCellView::EditableListTableCellView(int32_t style, const std::string& reusableIdentifier)
    : KTPreferencesTableViewLabelCell(style, reusableIdentifier), doneButton_(std::make_shared<KTLinkButton>()) {
  doneButton_->fillTitle("Done");
  label()->setEditable(true);
}

void EditableListTableCellView::fillWithText(const std::string& text, const std::string& placeHolder,
                                             bool drawSeparator) {
  label()->setPlaceholderAttributedString(
      kui::AttributedText(placeHolder, KestrunTextAttributes::preferencesPlaceHolderAttrs()));
  fillWithLabel(text, {doneButton_}, true, drawSeparator);
}

void EditableListTableCellView::focus() {
  kui::Window* window = this->window();
  if (window == nullptr || !window->makeFirstResponder(label().get())) return;
  // Selection ranges count UTF-16 units, not bytes: "é" is one unit but two bytes in UTF-8.
  label()->setSelectedRange({0, kui::utf16Length(label()->stringValue())});
}

void EditableListTableCellView::takeKeyboardWhenShown() {
  takeKeyboard_ = true;
  // Runs the window hook by hand, for a row that is already in a window.
  viewDidMoveToWindow();
}

void EditableListTableCellView::viewDidMoveToWindow() {
  KTPreferencesTableViewLabelCell::viewDidMoveToWindow();
  if (!takeKeyboard_ || window() == nullptr) return;
  // Cleared first, so the request is used once and a later move to a window does not take the
  // keyboard again.
  takeKeyboard_ = false;
  window()->makeFirstResponder(label().get());
}

}  // namespace kestrun
