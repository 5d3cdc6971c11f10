/*
 * Supplies the rows of the account editor's details table, as both its data source and its
 * delegate. The name and description fields are made when their rows are first asked for, so both
 * are null until then; later requests put the same field into a new cell, while the address label
 * is made anew each time. setEmailAccount() compares those fields with the stored account to tell
 * typed text from untouched text.
 */
#include "app/preferences/account_details_view.h"

#include "app/controls/typography.h"
#include "app/preferences/preferences_table_cells.h"

namespace kestrun {

AccountDetailsView::AccountDetailsView(EmailAccount account)
    : emailAccount_(std::move(account)),
      tableView_(std::make_shared<SubTableView>()),
      tableScrollView_(std::make_shared<KSScrollView>()),
      separator_(std::make_shared<KTSeparatorView>()) {
  setTranslatesAutoresizingMaskIntoConstraints(false);
  tableView_->setDataSource(this);
  tableView_->setDelegate(this);
  installSubTable(*this, tableView_, tableScrollView_, separator_);
  // Comes last, since the table needs its data source and delegate in place to load rows.
  tableView_->reloadData();
}

AccountDetailsView::~AccountDetailsView() {
  // tableView() hands out shared ownership, so the table may outlive this view and must not keep
  // pointing to it.
  tableView_->setDataSource(nullptr);
  tableView_->setDelegate(nullptr);
}

std::shared_ptr<KTEditableLabel> AccountDetailsView::TextFieldWithText(
    const std::optional<std::string>& text, const std::optional<std::string>& placeholder) {
  auto field = std::make_shared<KTEditableLabel>();
  // An empty string still counts as text and sets the font; only an absent one skips this.
  if (text) {
    field->setFont(PellavineFont::h3());
    field->setStringValue(*text);
  }
  if (placeholder) {
    field->setPlaceholderAttributedString(
        kui::AttributedText(*placeholder, KestrunTextAttributes::preferencesPlaceHolderAttrs()));
  }
  return field;
}

std::string AccountDetailsView::shownName(const EmailAccount& account) {
  const std::string name = account.emailName();
  return name == account.emailAddress() ? "" : name;
}

void AccountDetailsView::setEmailAccount(EmailAccount account) {
  // Suppose the stored description is "Work" and the new one "Office": a field showing "Work"
  // changes, one where the user typed "Home" stays.
  if (nameTextField_ && nameTextField_->stringValue() == shownName(emailAccount_))
    nameTextField_->setStringValue(shownName(account));
  if (descriptionTextField_ && descriptionTextField_->stringValue() == emailAccount_.emailDescription())
    descriptionTextField_->setStringValue(account.emailDescription());
  // Replaced last, because both comparisons above need the old account.
  emailAccount_ = std::move(account);
}

// Must match the cases 0 to 3 in viewForTableColumn().
int64_t AccountDetailsView::numberOfRowsInTableView(kui::TableView&) { return 4; }

std::shared_ptr<kui::View> AccountDetailsView::viewForTableColumn(kui::TableView&, const kui::TableColumn*,
                                                                  int64_t row) {
  auto cell = std::make_shared<SubTableCellView>();
  switch (row) {
    case 0:
      cell->fillWithHeaderTitle("Account Details", nullptr);
      break;
    case 1: {
      if (!nameTextField_) nameTextField_ = TextFieldWithText(shownName(emailAccount_), kNamePlaceholder);
      cell->fillWithLabel("Name", nameTextField_, nullptr, true);
      break;
    }
    case 2: {
      auto address = std::make_shared<KTLabel>();
      address->setFont(PellavineFont::h3());
      address->setStringValue(emailAccount_.emailAddress());
      cell->fillWithLabel("Address", address, nullptr, true);
      break;
    }
    case 3:
      if (!descriptionTextField_)
        descriptionTextField_ = TextFieldWithText(emailAccount_.emailDescription(), kDescriptionPlaceholder);
      cell->fillWithLabel("Description", descriptionTextField_, nullptr, false);
      break;
    // A row outside 0 to 3 gets an unfilled cell, not null.
    default:
      break;
  }
  return cell;
}

kui::Size AccountDetailsView::intrinsicContentSize() const {
  return {KTPreferencesTableView::kWidth, kHeight};
}

}  // namespace kestrun
