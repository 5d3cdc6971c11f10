// The second section of the accounts pane: the header "Email Accounts" with an "Add Account" link,
// then one row per primary mail account in the core's order, labelled with its description (its
// address when it has none) and carrying a grey "Edit" link. "Edit" turns the row, in place, into
// the account's editor (EditAccountView), which takes its initial height until it reports
// another; the editor ends its edit mode itself. Aliases are no rows here: a Gmail account's editor
// shows them.
//
//   row 0         header                       48
//   rows 1 to n   the accounts, account i - 1  48, or the editor's height while in edit mode
//
// A row's separator shows unless it is the last row or the row below is in edit mode (the header
// too). Edit mode, the editors and the reported heights belong to accounts, not to row numbers, so a
// removal or a refresh never opens another account's editor. refresh() reads the accounts again and
// keeps the edit set, less the accounts gone (one that comes back shows closed). An open editor
// lives until its account finishes editing or goes: a refresh changes the other rows in place,
// leaving the editor in the window, then hands it the account's new state and takes its height, so
// that text typed and not yet saved stays, and so do the key focus, caret and selection in it;
// heights reported for an editor not built yet are forgotten.
//
// "Add Account" goes through the shell's sign-in gate (signed out, the shell offers sign-in and
// nothing opens), then, below 10 primary accounts, opens the welcome window on its provider picker;
// at 10 it shows the core's "Maximum Accounts Reached" alert. An account added there brings the
// preferences window to the front on this pane, with the new account's row open in edit mode and
// scrolled into view.
//
// Ownership: made with create(); the section owns its table, rows and editors, and is each editor's
// delegate (held weakly); the welcome window's report holds it weakly. Threads: main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/bridge/shared_values.h"
#include "app/preferences/edit_account_view.h"
#include "app/preferences/preferences_section_view.h"

namespace kestrun {

class EmailAccountsView : public PreferencesSectionView, public EditAccountViewDelegate {
 public:
  static constexpr const char* kEmailAccountCellIdentifier = "EmailAccountCell";

  // Reads the accounts and fills the table.
  static std::shared_ptr<EmailAccountsView> create();
  // Use create(); public for std::make_shared.
  EmailAccountsView();

  void refresh();
  // The table row of the account; -1 when the list has no such account.
  int64_t rowIndexForEmailAccountID(const std::string& accountID) const;

  void addAccountButtonHandler(kui::Responder* sender);
  void editButtonHandler(kui::Responder* sender);
  void updateRowHeightForEmailAccountID(const std::string& accountID, double height) override;
  void accountDidFinishEditing(const std::string& accountID) override;
  // From the welcome window: the account added there.
  void userDidSuccessfullyAddEmailAccount(const std::string& accountID);

  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  double heightOfRow(kui::TableView& table, int64_t row) override;
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;
  // 448 wide; the rows' heights summed.
  kui::Size intrinsicContentSize() const override;

  const std::vector<EmailAccount>& emailAccounts() const { return emailAccounts_; }
  const std::set<std::string>& editableAccountIDs() const { return editableAccountIDs_; }

 private:
  // The account of table row `row`, if that row shows one.
  const EmailAccount* accountAtRow(int64_t row) const;
  bool isEditing(int64_t row) const;
  double rowHeight(int64_t row) const;
  void reloadAndMeasure();

  std::vector<EmailAccount> emailAccounts_;
  std::set<std::string> editableAccountIDs_;
  // The editors built for accounts in the edit set.
  std::map<std::string, std::shared_ptr<EditAccountView>> editors_;
  std::map<std::string, double> updatedRowHeights_;
};

}  // namespace kestrun
