// EditSpecificSignatureView: the per-account signature editor. Row 0 (48 high) is "Account" with
// a pop-up of the user's accounts, the first one chosen when the row is made; row 1 (192 high) is
// one signature editor, made once with the view and kept, so the chosen account and its text
// survive the section's refreshes. The rows are loaded when the view is first laid out.
//
// reloadAccounts() brings the pop-up in line with the accounts on the device: an account added
// since can be chosen, and a removed one can no longer be. When the chosen account is gone, the
// text typed for it is dropped without a commit (there is nothing left to store it for) and the
// pop-up's new choice is shown, as when the row was first made. While the pop-up's menu is open
// the pop-up stays as it is until the menu has closed, so that the choice made there is kept.
//
// Choosing an account first asks the committer (the accounts pane) to store what was typed for
// the account chosen so far, then shows the new account's signature (its own, or the common one
// when it has none). signature() and selectedAccountID() are what the pane's commit reads; no
// account is chosen until the pop-up's row has been made.
//
// Ownership: made with std::make_shared (the pop-up holds it weakly as its delegate). The
// committer is held weakly. Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/preferences/accounts_pop_up_button.h"
#include "app/preferences/edit_signature_cell_view.h"
#include "app/preferences/preferences_section_view.h"

namespace kestrun {

// What stores the signature being edited: the accounts pane.
class SignatureCommitter {
 public:
  virtual void commitChanges() = 0;

 protected:
  ~SignatureCommitter() = default;
};

class EditSpecificSignatureView : public PreferencesSectionView, public KTAccountsPopUpButtonDelegate {
 public:
  static constexpr double kEditorHeight = 192;

  explicit EditSpecificSignatureView(const kui::Rect& frame);

  // The editor's text for the chosen account.
  std::string signature() const;
  // Puts the default signature into the editor; stores nothing.
  void resetSignature();
  void popUpButtonSelectionChanged(const std::shared_ptr<kui::MenuItem>& item) override;
  // Rebuilds the pop-up when the device's accounts differ from those it offers.
  void reloadAccounts();

  // The first layout loads the rows, and with row 0 chooses the first account.
  void layout() override;

  // kui::TableViewDataSource, kui::TableViewDelegate
  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  double heightOfRow(kui::TableView& table, int64_t row) override;
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;

  const std::optional<std::string>& selectedAccountID() const { return selectedAccountID_; }
  std::shared_ptr<SignatureCommitter> accountsController() const { return accountsController_.lock(); }
  void setAccountsController(const std::weak_ptr<SignatureCommitter>& controller) { accountsController_ = controller; }
  const std::shared_ptr<KTAccountsPopUpButton>& popUpButton() const { return popUpButton_; }
  const std::shared_ptr<EditSignatureCellView>& editSignatureCellView() const { return editSignatureCellView_; }

 private:
  // Makes the pop-up, choosing selectedAccountID_ (the first account without one), and its row.
  void makeAccountRow();
  // reloadAccounts() once the menu is closed.
  void rebuildAccountRowIfNeeded();

  std::shared_ptr<KTAccountsPopUpButton> popUpButton_;
  std::shared_ptr<KTPreferencesTableViewLabelCell> accountRow_;
  std::shared_ptr<EditSignatureCellView> editSignatureCellView_;
  std::optional<std::string> selectedAccountID_;
  bool loaded_ = false;
  std::weak_ptr<SignatureCommitter> accountsController_;
};

}  // namespace kestrun
