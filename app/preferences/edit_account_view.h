// The editor of one mail account, shown by the accounts list in place of the account's row after
// "Edit": a small table of preference rows.
//
//   row 0   48              header: the description (the address when it has none) and "Done"
//   row 1   144             the account's details: name, address, description (AccountDetailsView)
//   row 2   48              the "Automatically Sign-in" check box
//   row 3   48 + 32 x n     Gmail only: the aliases (GmailAliasesView), n of them at first
//   last    48              the red "Remove Account" link
//
// So 288 high for an ordinary account, 336 + 32 x n for Gmail; initialViewHeightForEmailAccount
// answers the same before an editor exists.
//
// Done: offline only alerts; a description another primary account has (letter case ignored) gives
// "Duplicate Entry"; fields that match the account as stored now (a name equal to the address
// shows empty, a missing value counts as "") finish editing with nothing sent; otherwise the server
// renames and re-describes the account, a field left as shown sending its stored value, and success
// finishes editing while a failure alerts with the core's edit-error texts and keeps what was typed.
//
// The check box is enabled only when the account is authenticated and the device was online as the
// editor was built or last heard of the account. A click offline alerts; online it sends the new state, and a failure alerts
// "Save Error". Either failure puts the box back to its former state and picture, so that the
// next click asks again for the change the user wanted.
//
// "Remove Account" asks in a sheet: "From this Device" (1) removes it here, "From Kestrun Everywhere"
// (-1) from every device, "Cancel" (0) nothing. After a removal, with no account left, the main
// window is torn down and the shell takes over before "user_unlinked_email" is logged with the
// number of primary accounts left. A failed removal alerts with the core's delete-error texts.
// The editor never takes the account off the screen itself: the list reloads when the core reports.
//
// The list keeps an open editor while its account stays, handing it each newer state of the account
// (setEmailAccount): the header, the check box and the aliases follow it, while text typed into the
// details or a new alias stays.
//
// Ownership: made with create(); the editor owns its table and rows, and the delegate is held
// weakly. A server's answer holds no view, since the core drops it on its own thread: it finds the
// delegate and the check box weakly. Threads: main thread; the bridge's answers arrive on the core
// thread and go on to the main queue.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/shared_values.h"
#include "app/controls/checkbox_button.h"
#include "app/controls/scroll_views.h"
#include "app/preferences/account_details_view.h"
#include "app/preferences/gmail_aliases_view.h"
#include "app/preferences/preferences_table_cells.h"
#include "ui/kit/table_view.h"

namespace kestrun {

class EditAccountViewDelegate {
 public:
  // The editor of the account is now `height` high.
  virtual void updateRowHeightForEmailAccountID(const std::string& accountID, double height) = 0;
  // Editing of the account is over.
  virtual void accountDidFinishEditing(const std::string& accountID) = 0;

 protected:
  ~EditAccountViewDelegate() = default;
};

class EditAccountView : public kui::View,
                        public kui::TableViewDataSource,
                        public kui::TableViewDelegate,
                        public GmailAliasesViewDelegate {
 public:
  static constexpr int32_t kGmailType = 1;
  static constexpr double kFixedRowsHeight = 288;
  static constexpr double kDetailsRowHeight = AccountDetailsView::kHeight;

  // The editor's height before one exists.
  static double initialViewHeightForEmailAccount(const EmailAccount& account);
  static std::shared_ptr<EditAccountView> create(EmailAccount account);
  // Use create(); public for std::make_shared.
  explicit EditAccountView(EmailAccount account);
  ~EditAccountView() override;

  // The account as the core now holds it, with its sign-in setting and aliases read again.
  void setEmailAccount(EmailAccount account);

  void doneButtonHandler(kui::Responder* sender);
  void autoSigninCheckboxValueChanged(kui::Responder* sender);
  void removeAccountButtonHandler(kui::Responder* sender);
  void removeAccountSheetDidEnd(int64_t returnCode);
  void removeAccountWithGlobalOption(bool global);
  void gmailAliasesViewHeightUpdated(double height) override;

  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  double heightOfRow(kui::TableView& table, int64_t row) override;
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;
  kui::Size intrinsicContentSize() const override;

  std::shared_ptr<EditAccountViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<EditAccountViewDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::shared_ptr<KTPreferencesTableView>& tableView() const { return tableView_; }
  const std::shared_ptr<KSScrollView>& tableScrollView() const { return tableScrollView_; }
  const EmailAccount& emailAccount() const { return emailAccount_; }
  const std::shared_ptr<AccountDetailsView>& accountDetailsView() const { return accountDetailsView_; }
  const std::shared_ptr<KTCheckboxButton>& autoSigninCheckbox() const { return autoSigninCheckbox_; }
  // The aliases section of row 3, once built.
  const std::shared_ptr<GmailAliasesView>& gmailAliasesView() const { return gmailAliasesView_; }
  double gmailAliasesRowHeight() const { return gmailAliasesRowHeight_; }
  bool isGmail() const { return emailAccount_.emailType() == kGmailType; }

 private:
  // The row of "Remove Account".
  int64_t removeRow() const { return isGmail() ? 4 : 3; }
  // The name and description as the fields show the account stored now.
  std::string shownName() const;
  std::string shownDescription() const;
  // The check box's state and whether it can be used, from the account and the connection now.
  void showAutoSignin();

  EmailAccount emailAccount_;
  std::optional<UserEmailAccountAssoc> assocUserAccount_;
  std::vector<EmailAccount> aliases_;
  double gmailAliasesRowHeight_ = 0;
  std::shared_ptr<AccountDetailsView> accountDetailsView_;
  std::shared_ptr<KTCheckboxButton> autoSigninCheckbox_;
  std::shared_ptr<GmailAliasesView> gmailAliasesView_;
  std::shared_ptr<KTPreferencesTableView> tableView_;
  std::shared_ptr<KSScrollView> tableScrollView_;
  std::weak_ptr<EditAccountViewDelegate> delegate_;
};

}  // namespace kestrun
