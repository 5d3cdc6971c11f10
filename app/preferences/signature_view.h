// SignatureView: the signature section of the accounts pane (448 x 336). Row 0 is the header
// "Signature" with the link "Reset to Default", row 1 the check box "Same for all accounts"; under
// them, along the bottom 240 points, a white box with a rounded border shows the editor of the
// mode:
//   common (box ticked): a new EditSignatureCellView each time the mode is shown, filled with the
//   common signature; text typed into the one before and not yet saved is dropped;
//   per-account (box not ticked): editSpecificSignatureView, made once and kept; the common
//   editor is dropped, so there is no common text until that mode is shown again.
//
// The section stores only the mode. refresh() ticks the box exactly when the core reports no
// per-account signatures (always with a single account), brings the per-account editor's accounts
// up to date and shows that mode's editor. Ticking or
// unticking the box stores the mode and swaps nothing: the core's preference notice brings the
// pane's refresh, which shows the stored mode. "Reset to Default" puts the default signature into
// the editor shown for the box's state; the pane's commit stores it, or not.
//
// Ownership: made with std::make_shared by the pane; owns its rows, the box and both editors.
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/controls/checkbox_button.h"
#include "app/controls/link_button.h"
#include "app/preferences/edit_signature_cell_view.h"
#include "app/preferences/edit_specific_signature_view.h"
#include "app/preferences/preferences_section_view.h"

namespace kestrun {

class SignatureView : public PreferencesSectionView {
 public:
  static constexpr double kBoxHeight = 240;
  static constexpr double kBoxWidth = 444;

  SignatureView();
  ~SignatureView() override;

  // Sets the check box from the stored mode and shows that mode's editor.
  void refresh();
  // Shows the editor of the check box's current state.
  void displayEditSignatureView();
  // The common editor's text; none while there is no common editor.
  std::optional<std::string> commonSignature() const;

  void useSameSignatureValueChanged(kui::Responder* sender);
  void resetSignatureHandler(kui::Responder* sender);

  kui::Size intrinsicContentSize() const override;

  // kui::TableViewDataSource, kui::TableViewDelegate
  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;

  const std::shared_ptr<KTCheckboxButton>& useSameSignatureCheckbox() const { return useSameSignatureCheckbox_; }
  // The box that shows the mode's editor as its only subview.
  const std::shared_ptr<kui::View>& editSignatureView() const { return editSignatureView_; }
  const std::shared_ptr<EditSpecificSignatureView>& editSpecificSignatureView() const {
    return editSpecificSignatureView_;
  }
  // The common editor; null while the common mode is not shown.
  const std::shared_ptr<EditSignatureCellView>& cellView() const { return cellView_; }

 private:
  void showInBox(const std::shared_ptr<kui::View>& editor);

  std::shared_ptr<KTCheckboxButton> useSameSignatureCheckbox_;
  std::shared_ptr<KTLinkButton> resetButton_;
  std::shared_ptr<KTPreferencesTableViewLabelCell> headerRow_;
  std::shared_ptr<KTPreferencesTableViewButtonCell> checkboxRow_;
  std::shared_ptr<kui::View> editSignatureView_;
  std::shared_ptr<EditSpecificSignatureView> editSpecificSignatureView_;
  std::shared_ptr<EditSignatureCellView> cellView_;
};

}  // namespace kestrun
