/*
 * Runs a small table that edits one account, keeping a copy of the account, its sign-in
 * association and its aliases as the data the rows are drawn from. The details, check box and
 * aliases views are kept for the editor's life and reused by the row builder, while the header and
 * the removal row are made afresh. User actions arrive by name through registered handlers, are
 * checked locally, and then go to the core as asynchronous requests. Replies hop to the main queue
 * and reach the list through the weak delegate. Height changes travel the same way, from the
 * aliases row to the table and on to the list.
 */
#include "app/preferences/edit_account_view.h"

#include <map>

#include "app/analytics/event_logger.h"
#include "app/bridge/lib_kestrun.h"
#include "app/controls/link_button.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/preferences/accounts_pane_shell.h"
#include "app/preferences/preferences_alert.h"
#include "ui/kit/alert.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

const kui::TextAttributes& removeAccountAttributes() {
  static const kui::TextAttributes attributes = KestrunTextAttributes::dictionaryWithFont(
      PellavineFont::h3(), kui::TextAlignment::kCenter, PellavineColor::kestrunRedColor());
  return attributes;
}

// The height of the aliases row: one full row plus a smaller one for each alias, so three aliases
// give 48 + 3 x 32 = 144.
double aliasesRowHeight(size_t aliases) {
  return KTPreferencesTableView::kRowHeight + SubTableView::kRowHeight * static_cast<double>(aliases);
}

// Connection type 0 counts as offline. The core is asked on each call, so a handler sees the
// connection at the time of the click, not when the editor was built.
bool online() { return LibKestrun::getCurrentConnectionType() != 0; }

}  // namespace

double EditAccountView::initialViewHeightForEmailAccount(const EmailAccount& account) {
  // Only Gmail has the aliases row, so other accounts return before the core is asked for aliases.
  // A Gmail account with two aliases gets 288 + 48 + 64 = 400, which must agree with
  // intrinsicContentSize().
  if (account.emailType() != kGmailType) return kFixedRowsHeight;
  return kFixedRowsHeight + aliasesRowHeight(LibKestrun::allSecondaryEmailAccountsForPrimaryAccountID(account.accountID()).size());
}

std::shared_ptr<EditAccountView> EditAccountView::create(EmailAccount account) {
  auto editor = std::make_shared<EditAccountView>(std::move(account));
  // Rows are loaded only once a shared pointer owns the editor: the aliases row calls
  // shared_from_this() to set its delegate, which would throw inside the constructor.
  editor->tableView_->reloadData();
  return editor;
}

// The initialisers depend on the order in which the fields are declared. The parameter is moved
// from first, so the lookups read the id from emailAccount_, and the row height needs aliases_
// filled before it. Reordering the fields in the class would break this.
EditAccountView::EditAccountView(EmailAccount account)
    : emailAccount_(std::move(account)),
      assocUserAccount_(LibKestrun::associatedEmailAccountForAccountID(emailAccount_.accountID())),
      aliases_(LibKestrun::allSecondaryEmailAccountsForPrimaryAccountID(emailAccount_.accountID())),
      gmailAliasesRowHeight_(aliasesRowHeight(aliases_.size())),
      autoSigninCheckbox_(std::make_shared<KTCheckboxButton>()),
      tableView_(std::make_shared<KTPreferencesTableView>()),
      tableScrollView_(std::make_shared<KSScrollView>()) {
  setTranslatesAutoresizingMaskIntoConstraints(false);
  tableView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  tableView_->setDataSource(this);
  tableView_->setDelegate(this);
  tableScrollView_->setDocumentView(tableView_);
  tableScrollView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  tableScrollView_->layer().setBorderWidth(1);
  tableScrollView_->layer().setBorderColor(PellavineColor::kestrunTransparentBlackColor());
  tableScrollView_->layer().setCornerRadius(4);
  addSubview(tableScrollView_);
  const std::map<std::string, kui::View*> views{{"tableScrollView", tableScrollView_.get()}};
  addVisualConstraints("V:|[tableScrollView]|", 0, {}, views);
  addVisualConstraints("H:|[tableScrollView]|", 0, {}, views);

  autoSigninCheckbox_->setTarget(this);
  autoSigninCheckbox_->setAction("autoSigninCheckboxValueChanged");
  showAutoSignin();

  // Controls name their action by string, so these names must match those given to setAction()
  // here and in the row builder; the compiler does not catch a mismatch.
  handleAction("doneButtonHandler", [this](kui::Responder* sender) { doneButtonHandler(sender); });
  handleAction("autoSigninCheckboxValueChanged",
               [this](kui::Responder* sender) { autoSigninCheckboxValueChanged(sender); });
  handleAction("removeAccountButtonHandler", [this](kui::Responder* sender) { removeAccountButtonHandler(sender); });
}

// The table was given plain pointers to this editor, and tableView() hands out shared ownership of
// it, so it can outlive the editor. Clearing both pointers keeps it from calling a destroyed
// object.
EditAccountView::~EditAccountView() {
  tableView_->setDataSource(nullptr);
  tableView_->setDelegate(nullptr);
}

void EditAccountView::showAutoSignin() {
  // A connection back alone changes nothing: the box follows with the account's next state.
  autoSigninCheckbox_->setEnabled(emailAccount_.authenticated() && online());
  // An account with no association shows the box off, the same as one whose association has
  // automatic sign-in turned off.
  KTCheckboxButton::setCheckboxState(*autoSigninCheckbox_, assocUserAccount_ && assocUserAccount_->autoAuthorize());
}

void EditAccountView::setEmailAccount(EmailAccount account) {
  // The account is replaced first because the lookups, the check box and isGmail() below all read
  // it.
  emailAccount_ = std::move(account);
  assocUserAccount_ = LibKestrun::associatedEmailAccountForAccountID(emailAccount_.accountID());
  aliases_ = LibKestrun::allSecondaryEmailAccountsForPrimaryAccountID(emailAccount_.accountID());
  showAutoSignin();
  if (accountDetailsView_) accountDetailsView_->setEmailAccount(emailAccount_);
  // Only the header is rebuilt, since its text is fixed when the row is made. The other views stay
  // in place and are updated directly, which preserves text being typed.
  tableView_->reloadDataForRowIndexes(kui::IndexSet(size_t{0}));
  if (gmailAliasesView_) {
    gmailAliasesView_->setAliases(aliases_);
  } else if (isGmail()) {
    // With the aliases row not yet built there is no view to take the new list, so its height is
    // worked out here and sent down the usual path, which also tells the list outside. The view,
    // when built, starts from aliases_.
    gmailAliasesViewHeightUpdated(aliasesRowHeight(aliases_.size()));
  }
}

// --- Rows. ---

int64_t EditAccountView::numberOfRowsInTableView(kui::TableView&) { return isGmail() ? 5 : 4; }

double EditAccountView::heightOfRow(kui::TableView&, int64_t row) {
  if (row == 1) return kDetailsRowHeight;
  // For other accounts row 3 is the removal row and takes the ordinary height, hence the Gmail
  // test.
  if (row == 3 && isGmail()) return gmailAliasesRowHeight_;
  return KTPreferencesTableView::kRowHeight;
}

std::shared_ptr<kui::View> EditAccountView::viewForTableColumn(kui::TableView&, const kui::TableColumn*,
                                                               int64_t row) {
  if (row == 0) {
    auto header = std::make_shared<KTPreferencesTableViewLabelCell>(KTPreferencesCellStyleOneControl);
    header->setBackgroundColor(PellavineColor::kestrunLightestGrayColor());
    auto done = std::make_shared<KTLinkButton>();
    done->fillTitle("Done");
    done->setTarget(this);
    done->setAction("doneButtonHandler");
    const std::string description = emailAccount_.emailDescription();
    header->fillWithHeaderLabelControlDrawSeparator(description.empty() ? emailAccount_.emailAddress() : description,
                                                    done, true);
    return header;
  }
  if (row == 1) {
    // Made once and returned again on later reloads, so that typed text survives and
    // doneButtonHandler() can read the fields from it.
    if (!accountDetailsView_) accountDetailsView_ = std::make_shared<AccountDetailsView>(emailAccount_);
    // The inner table hands on to whatever follows the outer table, bypassing the outer table
    // itself. The link is renewed each time the row is asked for.
    accountDetailsView_->tableView()->setNextResponder(tableView_->nextResponder());
    return accountDetailsView_;
  }
  if (row == 2) {
    auto cell = std::make_shared<KTPreferencesTableViewButtonCell>(KTPreferencesCellStyleButton);
    cell->fillWithButton(autoSigninCheckbox_, "Automatically Sign-in", true);
    return cell;
  }
  if (row == 3 && isGmail()) {
    if (!gmailAliasesView_) {
      gmailAliasesView_ = GmailAliasesView::create(emailAccount_.accountID(), aliases_);
      gmailAliasesView_->setDelegate(std::static_pointer_cast<EditAccountView>(shared_from_this()));
    }
    gmailAliasesView_->tableView()->setNextResponder(tableView_->nextResponder());
    return gmailAliasesView_;
  }
  // Row 3 of an ordinary account falls past the aliases test above and ends here; for Gmail this
  // is row 4.
  if (row == removeRow()) {
    auto cell = std::make_shared<KTPreferencesTableViewCell>(KTPreferencesCellStylePlain);
    auto remove = std::make_shared<KTLinkButton>();
    remove->fillTitle("Remove Account", removeAccountAttributes());
    remove->setTarget(this);
    remove->setAction("removeAccountButtonHandler");
    cell->fillWithSubview(remove);
    return cell;
  }
  return nullptr;
}

kui::Size EditAccountView::intrinsicContentSize() const {
  // gmailAliasesRowHeight_ is filled for every account, being 48 even with no aliases, so it must
  // be left out unless the account is Gmail.
  return {KTPreferencesTableView::kWidth, kFixedRowsHeight + (isGmail() ? gmailAliasesRowHeight_ : 0)};
}

void EditAccountView::gmailAliasesViewHeightUpdated(double height) {
  // The new height is stored before anyone is told, since both heightOfRow() and
  // intrinsicContentSize() answer from it. The delegate receives the height of the whole editor,
  // not the row's: 112 for the row gives 288 + 112 = 400.
  gmailAliasesRowHeight_ = height;
  tableView_->noteHeightOfRowsWithIndexesChanged(kui::IndexSet(size_t{3}));
  invalidateIntrinsicContentSize();
  if (auto delegate = delegate_.lock())
    delegate->updateRowHeightForEmailAccountID(emailAccount_.accountID(), intrinsicContentSize().height);
}

// --- Done. ---

std::string EditAccountView::shownName() const { return AccountDetailsView::shownName(emailAccount_); }

std::string EditAccountView::shownDescription() const { return emailAccount_.emailDescription(); }

void EditAccountView::doneButtonHandler(kui::Responder*) {
  if (!online()) {
    showPreferencesAlert("No Internet Connection", "You must have an internet connection to edit your email accounts.");
    return;
  }
  // Fields never shown hold what the account holds.
  const std::string description = accountDetailsView_ && accountDetailsView_->descriptionTextField()
                                      ? accountDetailsView_->descriptionTextField()->stringValue()
                                      : shownDescription();
  const std::string name = accountDetailsView_ && accountDetailsView_->nameTextField()
                               ? accountDetailsView_->nameTextField()->stringValue()
                               : shownName();
  const std::string accountID = emailAccount_.accountID();
  // The description is checked before the comparison with the stored values, so a rejected one
  // keeps the editor open even when nothing was changed.
  if (!LibKestrun::isValidDescription(description, accountID)) {
    showPreferencesAlert("Duplicate Entry", "\"" + description +
                                                "\" is already being used to describe another account. Please "
                                                "choose another name.");
    return;
  }
  // The comparison uses the values as shown, not as stored. If a name equals the address, its
  // field is empty and shownName() is empty too, so it counts as unchanged; when only the
  // description was edited, the request then carries the stored name instead of erasing it.
  if (name == shownName() && description == shownDescription()) {
    if (auto delegate = delegate_.lock()) delegate->accountDidFinishEditing(accountID);
    return;
  }
  // The core drops its blocks on its own thread, so they hold no view: the list keeps its edit set
  // by id, and a reply after the list reloaded still closes the account's editor.
  LibKestrun::updateEmailAccountForAccount(
      accountID, name == shownName() ? emailAccount_.emailName() : name,
      description == shownDescription() ? emailAccount_.emailDescription() : description,
      [delegate = delegate_, accountID](const std::string&) {
        // The delegate is locked inside the posted block, so no strong reference to the list is
        // ever taken on the core's thread, where releasing the last one would destroy a view.
        kui::MainQueue::post([delegate, accountID] {
          if (auto shown = delegate.lock()) shown->accountDidFinishEditing(accountID);
        });
      },
      [](KSAccountActionErrorType error) {
        kui::MainQueue::post([error] {
          showPreferencesAlert(LibKestrun::getAlertTitleForAccountEditError(error),
                               LibKestrun::getAlertMessageForAccountEditError(error));
        });
      });
}

// --- Automatic sign-in. ---

void EditAccountView::autoSigninCheckboxValueChanged(kui::Responder*) {
  // The click has already flipped the box, so this is the state the user wants and !enabled is the
  // one to return to. Clicking a box that was off gives true here, and being offline sets it back
  // to off.
  const bool enabled = autoSigninCheckbox_->state() == kui::kOnState;
  if (!online()) {
    KTCheckboxButton::setCheckboxState(*autoSigninCheckbox_, !enabled);
    showPreferencesAlert("No Internet Connection",
                         "You must have an internet connection to change your sign-in preference.");
    return;
  }
  std::weak_ptr<KTCheckboxButton> checkbox = autoSigninCheckbox_;
  LibKestrun::setAutoAuthEnabled(
      enabled, emailAccount_.accountID(),
      [checkbox](const std::string&) {
        kui::MainQueue::post([checkbox] {
          if (auto box = checkbox.lock()) box->setSelected();
        });
      },
      [checkbox, enabled](KSUserActionErrorType) {
        kui::MainQueue::post([checkbox, enabled] {
          // The box is restored only if it still exists, but the alert appears either way, so a
          // failure is reported even after the editor has closed.
          if (auto box = checkbox.lock()) KTCheckboxButton::setCheckboxState(*box, !enabled);
          showPreferencesAlert("Save Error", "There was an error changing your sign-in preference.");
        });
      });
}

// --- Removal. ---

void EditAccountView::removeAccountButtonHandler(kui::Responder*) {
  std::shared_ptr<kui::Alert> sheet = kui::Alert::alertWithMessageText(
      "Do you really want to remove this account?", "From this Device", "Cancel", "From Kestrun Everywhere", "");
  // The strong reference keeps the editor alive until the question is answered, even if the list
  // drops it meanwhile, since the answer still needs its account.
  auto self = std::static_pointer_cast<EditAccountView>(shared_from_this());
  auto ended = [self](int64_t returnCode) { self->removeAccountSheetDidEnd(returnCode); };
  // An editor outside a window asks in an alert of its own.
  if (kui::Window* window = this->window()) {
    sheet->beginSheetModalForWindow(*window, ended);
  } else {
    sheet->runModal(ended);
  }
}

// Any other code, Cancel among them, matches neither branch and sends no request.
void EditAccountView::removeAccountSheetDidEnd(int64_t returnCode) {
  if (returnCode == kui::kAlertOtherReturn) {
    removeAccountWithGlobalOption(true);
  } else if (returnCode == kui::kAlertDefaultReturn) {
    removeAccountWithGlobalOption(false);
  }
}

void EditAccountView::removeAccountWithGlobalOption(bool global) {
  // The type is copied out now because the reply outlives any claim on the editor, which may be
  // gone by then, and the log entry still needs it.
  const int32_t type = emailAccount_.emailType();
  LibKestrun::removeEmailAccount(
      emailAccount_.accountID(), global,
      [type, global](const std::string&) {
        kui::MainQueue::post([type, global] {
          // Whether accounts remain is asked when the reply is handled, not at the click, so other
          // changes made in between count too. With no shell the window steps are skipped and the
          // removal is still logged.
          if (!LibKestrun::hasAccounts()) {
            if (std::shared_ptr<AccountsPaneShell> shell = AccountsPaneShell::shared()) {
              shell->tearDownMainWindow();
              shell->lastEmailRemoved();
            }
          }
          // This runs after each successful removal, not just the last one. The count is read at
          // this point, so removing one of three primary accounts logs 2.
          PVEventLogger::unlinkedEmailOfType(type, LibKestrun::allPrimaryAccountIDs().size(), global);
        });
      },
      [](KSAccountActionErrorType error) {
        kui::MainQueue::post([error] {
          showPreferencesAlert(LibKestrun::getAlertTitleForAccountDeleteError(error),
                               LibKestrun::getAlertMessageForAccountDeleteError(error));
        });
      });
}

}  // namespace kestrun
