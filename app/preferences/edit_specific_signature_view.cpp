/*
 * Connects an account pop-up in row 0 with one signature editor in row 1. The first layout loads
 * the table, which builds the account row and passes its selected item to
 * popUpButtonSelectionChanged, the same path a choice by the user takes. selectedAccountID_ ties
 * the two rows together: it names whose text is to be committed and which account a rebuilt pop-up
 * chooses. It therefore has to change after the commit for the old account and before a new pop-up
 * is made.
 */
#include "app/preferences/edit_specific_signature_view.h"

#include <algorithm>
#include <any>
#include <map>
#include <vector>

#include "app/bridge/lib_kestrun.h"

namespace kestrun {
namespace {

// Keeps the order of the accounts, so comparing two results also notices a reordering: {a, b} and
// {b, a} count as different.
std::vector<std::string> idsOf(const std::vector<EmailAccount>& accounts) {
  std::vector<std::string> ids;
  ids.reserve(accounts.size());
  for (const EmailAccount& account : accounts) ids.push_back(account.accountID());
  return ids;
}

}  // namespace

// The editor is made here rather than with its row, so signature() and resetSignature() have an
// editor to call before the table has loaded.
EditSpecificSignatureView::EditSpecificSignatureView(const kui::Rect& frame)
    : editSignatureCellView_(
          std::make_shared<EditSignatureCellView>(kui::Rect{0, 0, KTPreferencesTableView::kWidth, kEditorHeight})) {
  setFrame(frame);
  const std::map<std::string, kui::View*> views{{"_tableView", tableView().get()}};
  addVisualConstraints("H:|-(2)-[_tableView]-|", 0, {}, views);
}

void EditSpecificSignatureView::layout() {
  kui::View::layout();
  if (loaded_) return;
  // Set before the reload, so that a layout pass started by the reload does not load the rows
  // again.
  loaded_ = true;
  tableView()->reloadData();
}

std::string EditSpecificSignatureView::signature() const { return editSignatureCellView_->text(); }

void EditSpecificSignatureView::resetSignature() { editSignatureCellView_->resetSignature(); }

// An item that is null or carries no EmailAccount leaves the selection and the editor as they
// were.
void EditSpecificSignatureView::popUpButtonSelectionChanged(const std::shared_ptr<kui::MenuItem>& item) {
  const auto* account = item ? std::any_cast<EmailAccount>(&item->representedObject()) : nullptr;
  if (!account) return;
  // The text typed for the account chosen so far is stored before the editor shows another.
  if (selectedAccountID_) {
    if (std::shared_ptr<SignatureCommitter> controller = accountsController_.lock()) controller->commitChanges();
  }
  // Changed only after the commit, which reads signature() and selectedAccountID() together: with
  // the new id already in place, the old account's text would be stored under the new one.
  selectedAccountID_ = account->accountID();
  editSignatureCellView_->setText(LibKestrun::getEmailSignatureForAccount(*selectedAccountID_));
}

void EditSpecificSignatureView::reloadAccounts() {
  // Before the row is made there is no pop-up: it will read the accounts when it is.
  if (!popUpButton_) return;
  popUpButton_->whenMenuClosed(std::static_pointer_cast<EditSpecificSignatureView>(shared_from_this()),
                               &EditSpecificSignatureView::rebuildAccountRowIfNeeded);
}

// The accounts are read when this runs, not when reloadAccounts was called. If the pop-up offers
// {a, b} and the device now has {b, c}, a chosen b stays chosen and its editor text is untouched;
// a chosen a is cleared, and the new pop-up's selection is loaded without a commit.
void EditSpecificSignatureView::rebuildAccountRowIfNeeded() {
  if (!Api::isInstalled()) return;
  const std::vector<std::string> ids = idsOf(LibKestrun::allUniqueEmailAccounts());
  if (ids == idsOf(popUpButton_->allEmailAccounts())) return;
  // A commit now would store the text under an id the core no longer knows.
  if (selectedAccountID_ && std::find(ids.begin(), ids.end(), *selectedAccountID_) == ids.end()) {
    selectedAccountID_.reset();
  }
  makeAccountRow();
  if (!selectedAccountID_) popUpButtonSelectionChanged(popUpButton_->selectedItem());
  // Only the account row is replaced; row 1 keeps the editor with what is being typed in it.
  tableView()->reloadDataForRowIndexes(kui::IndexSet(0));
}

int64_t EditSpecificSignatureView::numberOfRowsInTableView(kui::TableView& /*table*/) { return 2; }

double EditSpecificSignatureView::heightOfRow(kui::TableView& /*table*/, int64_t row) {
  return row == 1 ? kEditorHeight : KTPreferencesTableView::kRowHeight;
}

std::shared_ptr<kui::View> EditSpecificSignatureView::viewForTableColumn(kui::TableView& /*table*/,
                                                                         const kui::TableColumn* /*column*/,
                                                                         int64_t row) {
  if (row == 1) return editSignatureCellView_;
  if (row != 0) return nullptr;
  // The row is made once: a new pop-up would choose the first account again.
  if (!accountRow_) {
    makeAccountRow();
    // On the first build no account is selected yet, so this shows a signature without committing
    // anything.
    popUpButtonSelectionChanged(popUpButton_->selectedItem());
  }
  return accountRow_;
}

// Reads selectedAccountID_ while making the pop-up, so a removed account has to be cleared before
// this call.
void EditSpecificSignatureView::makeAccountRow() {
  popUpButton_ = std::make_shared<KTAccountsPopUpButton>(selectedAccountID_);
  popUpButton_->setDelegate(std::static_pointer_cast<EditSpecificSignatureView>(shared_from_this()));
  accountRow_ = std::make_shared<KTPreferencesTableViewLabelCell>(KTPreferencesCellStyleOneControl);
  accountRow_->fillWithLabel("Account", {popUpButton_}, false, true);
}

}  // namespace kestrun
