/*
 * Shows the primary email accounts as a table with a header in row 0 and account i of
 * emailAccounts_ in row i + 1. An id in editableAccountIDs_ turns that account's row into an
 * inline editor; editors_ keeps the editor across reloads and updatedRowHeights_ holds the height
 * it reported. The edit and finish handlers change this state first and then reload, because the
 * table callbacks read it to choose views and heights. refresh() instead fits the table to a new
 * account list step by step, keeping open editors in place.
 */
#include "app/preferences/email_accounts_view.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/kt_window.h"
#include "app/controls/link_button.h"
#include "app/controls/palette.h"
#include "app/controls/view_geometry.h"
#include "app/preferences/accounts_pane_shell.h"
#include "app/preferences/preferences_alert.h"
#include "app/preferences/preferences_window_controller.h"

namespace kestrun {
namespace {

// The settings' sign-in offer of the shell's gate.
constexpr int kAuthGateSettings = 1;

}  // namespace

// The table is loaded once a shared_ptr owns the view, which the shared_from_this call for editor
// rows needs.
std::shared_ptr<EmailAccountsView> EmailAccountsView::create() {
  auto view = std::make_shared<EmailAccountsView>();
  view->tableView()->reloadData();
  return view;
}

namespace {

// None while no core is installed: the window may open before the core exists.
std::vector<EmailAccount> primaryAccounts() {
  return Api::isInstalled() ? LibKestrun::allPrimaryEmailAccounts() : std::vector<EmailAccount>();
}

}  // namespace

// emailAccounts_ is a snapshot that only refresh() replaces, so row counts, heights and views
// agree with each other between refreshes. The action names must match those set on the buttons in
// viewForTableColumn.
EmailAccountsView::EmailAccountsView() : emailAccounts_(primaryAccounts()) {
  handleAction("addAccountButtonHandler", [this](kui::Responder* sender) { addAccountButtonHandler(sender); });
  handleAction("editButtonHandler", [this](kui::Responder* sender) { editButtonHandler(sender); });
}

void EmailAccountsView::refresh() {
  std::vector<std::string> shown;  // The accounts' order in the table as it changes below.
  for (const EmailAccount& account : emailAccounts_) shown.push_back(account.accountID());
  // Replaced before the clean-up below, since rowIndexForEmailAccountID searches the new list.
  emailAccounts_ = primaryAccounts();
  // An account gone leaves the edit set, so that coming back it shows as an ordinary row.
  std::erase_if(editableAccountIDs_, [this](const std::string& id) { return rowIndexForEmailAccountID(id) < 0; });
  // After this each key of editors_ is an account in the new list, so the loop at the end can
  // dereference accountAtRow without a null check.
  std::erase_if(editors_, [this](const auto& entry) { return !editableAccountIDs_.count(entry.first); });
  // Heights are measured afresh from the open editors; an edited account that has no editor yet
  // falls back to its initial height.
  updatedRowHeights_.clear();
  for (const auto& [accountID, editor] : editors_) updatedRowHeights_[accountID] = editor->intrinsicContentSize().height;
  // Rows change in place rather than by a reload: an open editor must stay in the window, since
  // leaving it ends the edit session of a field being typed in (its caret and selection with it).
  kui::TableView& table = *tableView();
  table.beginUpdates();
  // Removal goes from the bottom up, so the indexes still to be visited stay valid. The + 1 skips
  // the header row.
  for (auto i = static_cast<int64_t>(shown.size()) - 1; i >= 0; --i) {
    if (rowIndexForEmailAccountID(shown[static_cast<size_t>(i)]) >= 0) continue;
    table.removeRowsAtIndexes(kui::IndexSet(static_cast<size_t>(i + 1)), kui::kTableViewAnimationEffectNone);
    shown.erase(shown.begin() + i);
  }
  // Before each step the first i entries of shown already match the new list, so the search starts
  // at i and a move only goes upwards. From {a, b, c} to {c, a, d, b}: c moves from row 3 to row
  // 1, a is in place, d is inserted at row 3, and b is then in place at row 4.
  for (size_t i = 0; i < emailAccounts_.size(); ++i) {
    const std::string& id = emailAccounts_[i].accountID();
    const auto at = std::find(shown.begin() + static_cast<std::ptrdiff_t>(i), shown.end(), id);
    if (at == shown.end()) {
      table.insertRowsAtIndexes(kui::IndexSet(i + 1), kui::kTableViewAnimationEffectNone);
      shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(i), id);
    } else if (const auto from = static_cast<size_t>(at - shown.begin()); from != i) {
      table.moveRowAtIndex(static_cast<int64_t>(from + 1), static_cast<int64_t>(i + 1));
      shown.erase(at);
      shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(i), id);
    }
  }
  // The header is rebuilt too, because its separator depends on whether row 1 is being edited.
  // Rows with an open editor are left out, and the others pick up changed descriptions and
  // separators.
  kui::IndexSet rebuilt(0);
  kui::IndexSet all;
  all.addRange(0, emailAccounts_.size() + 1);
  for (int64_t row = 1; row <= static_cast<int64_t>(emailAccounts_.size()); ++row) {
    if (!isEditing(row)) rebuilt.add(static_cast<size_t>(row));
  }
  table.reloadDataForRowIndexes(rebuilt);
  table.noteHeightOfRowsWithIndexesChanged(all);
  table.endUpdates();
  invalidateIntrinsicContentSize();
  // Given once the table shows the new rows: an editor's new height reaches a table that has them.
  for (const auto& [accountID, editor] : editors_)
    editor->setEmailAccount(*accountAtRow(rowIndexForEmailAccountID(accountID)));
}

// Callers update the edit set, editors and heights before this, as the reload reads them.
void EmailAccountsView::reloadAndMeasure() {
  tableView()->reloadData();
  KestrunView::propagateInvalidateIntrinsicContentSize(*this);
}

// Null for the header and for rows out of range: with three accounts, rows 1 to 3 give indexes 0
// to 2. The pointer goes into emailAccounts_, so it must not be kept across a refresh().
const EmailAccount* EmailAccountsView::accountAtRow(int64_t row) const {
  if (row < 1 || row > static_cast<int64_t>(emailAccounts_.size())) return nullptr;
  return &emailAccounts_[static_cast<size_t>(row - 1)];
}

// False for the header and past the end, so callers may ask about row 1 of an empty list or the
// row after the last.
bool EmailAccountsView::isEditing(int64_t row) const {
  const EmailAccount* account = accountAtRow(row);
  return account && editableAccountIDs_.count(account->accountID());
}

// Answers -1 for an unknown id, since 0 is the header's row.
int64_t EmailAccountsView::rowIndexForEmailAccountID(const std::string& accountID) const {
  for (size_t i = 0; i < emailAccounts_.size(); ++i) {
    if (emailAccounts_[i].accountID() == accountID) return static_cast<int64_t>(i) + 1;
  }
  return -1;
}

// --- Rows. ---

int64_t EmailAccountsView::numberOfRowsInTableView(kui::TableView&) {
  return static_cast<int64_t>(emailAccounts_.size()) + 1;
}

double EmailAccountsView::rowHeight(int64_t row) const {
  if (!isEditing(row)) return KTPreferencesTableView::kRowHeight;
  const EmailAccount& account = *accountAtRow(row);
  const auto reported = updatedRowHeights_.find(account.accountID());
  // A reported height of zero or less is passed over, so the row does not collapse while its
  // editor has no usable size.
  if (reported != updatedRowHeights_.end() && reported->second > 0) return reported->second;
  return EditAccountView::initialViewHeightForEmailAccount(account);
}

double EmailAccountsView::heightOfRow(kui::TableView&, int64_t row) { return rowHeight(row); }

std::shared_ptr<kui::View> EmailAccountsView::viewForTableColumn(kui::TableView& table, const kui::TableColumn*,
                                                                 int64_t row) {
  const int64_t last = static_cast<int64_t>(emailAccounts_.size());
  if (row == 0) {
    auto header = std::make_shared<KTPreferencesTableViewLabelCell>(KTPreferencesCellStyleOneControl);
    auto add = std::make_shared<KTLinkButton>();
    add->fillTitle("Add Account");
    add->setTarget(this);
    add->setAction("addAccountButtonHandler");
    // The separator is left out above an open editor.
    header->fillWithHeaderLabelControlDrawSeparator("Email Accounts", add, !isEditing(1));
    return header;
  }
  const EmailAccount* account = accountAtRow(row);
  if (!account) return nullptr;
  if (isEditing(row)) {
    // The lookup adds an empty entry for a new id, which is filled just below; later reloads find
    // the same editor, with its unsaved input.
    std::shared_ptr<EditAccountView>& editor = editors_[account->accountID()];
    if (!editor) {
      editor = EditAccountView::create(*account);
      editor->setDelegate(std::static_pointer_cast<EmailAccountsView>(shared_from_this()));
    }
    editor->tableView()->setNextResponder(table.nextResponder());
    return editor;
  }
  // A reused cell may come from another account's row. The "Edit" link names no account, so it is
  // set up once, while the separator and label are set each time.
  auto cell = std::dynamic_pointer_cast<KTPreferencesTableViewLabelCell>(
      table.makeViewWithIdentifier(kEmailAccountCellIdentifier));
  if (!cell) {
    cell = std::make_shared<KTPreferencesTableViewLabelCell>(KTPreferencesCellStyleOneControl,
                                                             kEmailAccountCellIdentifier);
    auto edit = std::make_shared<KTLinkButton>();
    edit->fillTitle("Edit");
    edit->changeColor(PellavineColor::kestrunMediumGrayColor());
    edit->setTarget(this);
    edit->setAction("editButtonHandler");
    cell->setControls({edit});
    cell->redraw();
  }
  // No line under the last row or above an editor: with three accounts and row 2 being edited,
  // neither row 1 nor row 3 draws one.
  cell->setDrawSeparator(row != last && !isEditing(row + 1));
  const std::string description = account->emailDescription();
  cell->label()->setStringValue(description.empty() ? account->emailAddress() : description);
  return cell;
}

// Adds up the same rowHeight() the table uses, header included, so the view is as high as its
// rows.
kui::Size EmailAccountsView::intrinsicContentSize() const {
  double height = 0;
  for (int64_t row = 0; row <= static_cast<int64_t>(emailAccounts_.size()); ++row) height += rowHeight(row);
  return {KTPreferencesTableView::kWidth, height};
}

// --- Editing. ---

void EmailAccountsView::editButtonHandler(kui::Responder* sender) {
  // The account is found from the button's present row, so a reused cell or a moved row still
  // leads to the right one.
  const auto* view = dynamic_cast<const kui::View*>(sender);
  const EmailAccount* account = view ? accountAtRow(tableView()->rowForView(view)) : nullptr;
  if (!account) return;
  editableAccountIDs_.insert(account->accountID());
  reloadAndMeasure();
}

// A report for an account no longer listed is dropped, so it leaves no height behind. Otherwise
// the height is stored before the table is told, because the table asks heightOfRow for it.
void EmailAccountsView::updateRowHeightForEmailAccountID(const std::string& accountID, double height) {
  const int64_t row = rowIndexForEmailAccountID(accountID);
  if (row < 0) return;
  updatedRowHeights_[accountID] = static_cast<float>(height);
  tableView()->noteHeightOfRowsWithIndexesChanged(kui::IndexSet(static_cast<size_t>(row)));
  KestrunView::propagateInvalidateIntrinsicContentSize(*this);
}

void EmailAccountsView::accountDidFinishEditing(const std::string& accountID) {
  if (rowIndexForEmailAccountID(accountID) < 0) return;
  editableAccountIDs_.erase(accountID);
  editors_.erase(accountID);
  // Dropped along with the editor, so that the next edit starts from the initial height and not
  // from the last one of this session.
  updatedRowHeights_.erase(accountID);
  reloadAndMeasure();
}

// --- Adding. ---

void EmailAccountsView::addAccountButtonHandler(kui::Responder*) {
  const std::shared_ptr<AccountsPaneShell> shell = AccountsPaneShell::shared();
  // Without a shell, or when its gate answers false, nothing happens; the account limit is looked
  // at only after that.
  if (!shell || !shell->hvAuthGateForAction(kAuthGateSettings)) return;
  if (!LibKestrun::canAddANewAccount()) {
    showPreferencesAlert(LibKestrun::getAlertTitleForAccountAddError(KSAccountActionErrorType::AccountLimitReached),
                         LibKestrun::getAlertMessageForAccountAddError(KSAccountActionErrorType::AccountLimitReached));
    return;
  }
  // The picker answers later, when this view may be gone; a weak pointer lets the answer lapse
  // instead of keeping the view alive.
  std::weak_ptr<EmailAccountsView> weak = std::static_pointer_cast<EmailAccountsView>(shared_from_this());
  shell->showPickProviderView([weak](const std::string& accountID) {
    if (auto list = weak.lock()) list->userDidSuccessfullyAddEmailAccount(accountID);
  });
}

void EmailAccountsView::userDidSuccessfullyAddEmailAccount(const std::string& accountID) {
  if (auto* window = dynamic_cast<KTWindow*>(this->window())) window->animateIn();
  if (auto preferences = PreferencesWindowController::createdPreferencesWindowController())
    preferences->switchToPanel(PreferencesWindowController::kAccountsPanel);
  // The new account has no row until the list is read again, so the lookup must follow. If it is
  // not among the primary accounts, the row is -1 and no editor opens.
  refresh();
  const int64_t row = rowIndexForEmailAccountID(accountID);
  if (row < 0) return;
  editableAccountIDs_.insert(accountID);
  reloadAndMeasure();
  // Scrolled to last, once the reload has put the editor into the row.
  tableView()->scrollRowToVisible(row);
}

}  // namespace kestrun
