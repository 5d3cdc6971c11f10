// The aliases of a Gmail account in the account editor: a header "Gmail Aliases" with an "Add Alias"
// link, one compact row per alias ("Alias 1", "Alias 2", ... with the address and a close button),
// and, after "Add Alias", a row for a new alias with a field (focused as it opens) and "Done".
//
//   row 0          header                                   32
//   rows 1 to n    the aliases, separators under all but the table's last row
//   row n + 1      the new alias, while one is being added
//
// The section is 32 x rows + 16 high (8 above the table, 7 below it and a 1-point line) and tells
// its delegate each new height. It never changes its own list of aliases: an added or removed alias
// shows once the editor hands it the core's list (setAliases) after the core reports the account's
// change; a new alias being typed keeps its row and text through that. "Done" checks the
// account's limit of 10 aliases and the address, then asks the server; on success the new row
// closes and "user_created_alias" is logged, on failure an alert and the row stays open with its
// text. The close button asks the server to remove that alias at once, logging
// "user_deleted_alias" on success. A button whose row is gone does nothing.
//
// Ownership: made with create(); the section owns its table, rows and the link; the delegate is
// held weakly. A server's answer holds no view, since the core drops it on its own thread: it finds
// the section weakly, and logs the added alias even when the section is gone. Threads: main thread;
// the bridge's answers arrive on the core thread and go on to the main queue.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/shared_values.h"
#include "app/controls/labels.h"
#include "app/controls/link_button.h"
#include "app/controls/scroll_views.h"
#include "app/preferences/preferences_table_cells.h"
#include "app/preferences/sub_table.h"
#include "ui/kit/table_view.h"

namespace kestrun {

class GmailAliasesViewDelegate {
 public:
  // The section is now `height` high.
  virtual void gmailAliasesViewHeightUpdated(double height) = 0;

 protected:
  ~GmailAliasesViewDelegate() = default;
};

class GmailAliasesView : public kui::View, public kui::TableViewDataSource, public kui::TableViewDelegate {
 public:
  static constexpr double kMargins = 16;

  // The aliases of the primary account `emailAccountID`; with none given, the core's.
  static std::shared_ptr<GmailAliasesView> create(const std::string& emailAccountID,
                                                  std::optional<std::vector<EmailAccount>> aliases);
  // Use create(); public for std::make_shared.
  GmailAliasesView(std::string emailAccountID, std::vector<EmailAccount> aliases);
  ~GmailAliasesView() override;

  // The core's aliases of the account now; the rows follow, and the delegate hears the height.
  void setAliases(std::vector<EmailAccount> aliases);

  void addAliasButtonHandler(kui::Responder* sender);
  void doneButtonHandler(kui::Responder* sender);
  void deleteButtonHandler(kui::Responder* sender);
  // "Cannot add alias" (adding) or "Cannot remove alias".
  static void showErrorForAddingOrRemovingAlias(bool adding);

  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;
  kui::Size intrinsicContentSize() const override;

  std::shared_ptr<GmailAliasesViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<GmailAliasesViewDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::shared_ptr<SubTableView>& tableView() const { return tableView_; }
  const std::vector<EmailAccount>& aliases() const { return aliases_; }
  const std::shared_ptr<KTLinkButton>& addAliasesButton() const { return addAliasesButton_; }
  const std::shared_ptr<KTEditableLabel>& newAliasTextField() const { return newAliasTextField_; }
  bool hasNewAliasRow() const { return hasNewAliasRow_; }

 private:
  // The server took the alias: the new row, if still open (always the last row), goes.
  void newAliasRowDidClose();
  int64_t rowForSender(kui::Responder* sender) const;
  int64_t lastRow() const;
  void announceHeight();

  std::string emailAccountID_;
  std::vector<EmailAccount> aliases_;
  std::shared_ptr<SubTableView> tableView_;
  std::shared_ptr<KSScrollView> tableScrollView_;
  std::shared_ptr<KTSeparatorView> separator_;
  std::shared_ptr<KTLinkButton> addAliasesButton_;
  std::shared_ptr<KTEditableLabel> newAliasTextField_;
  bool hasNewAliasRow_ = false;
  // The open row's field takes the key focus when the row next shows: set when the row opens,
  // cleared once the field has it, so that rebuilding the row on a refresh takes no keyboard.
  bool focusNewAliasField_ = false;
  std::weak_ptr<GmailAliasesViewDelegate> delegate_;
};

}  // namespace kestrun
