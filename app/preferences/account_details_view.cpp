#include "app/preferences/account_details_view.h"

#include <map>

#include "app/controls/typography.h"
#include "app/preferences/preferences_table_cells.h"

namespace kestrun {

AccountDetailsView::AccountDetailsView(EmailAccount account)
    : emailAccount_(std::move(account)),
      tableView_(std::make_shared<SubTableView>()),
      tableScrollView_(std::make_shared<KSScrollView>()),
      separator_(std::make_shared<KTSeparatorView>()) {
  setTranslatesAutoresizingMaskIntoConstraints(false);
  tableView_->setColumnWidth(KTPreferencesTableView::kWidth);
  tableView_->setDataSource(this);
  tableView_->setDelegate(this);
  tableScrollView_->setDocumentView(tableView_);
  tableScrollView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(tableScrollView_);
  addSubview(separator_);
  // The table fills its clip view by itself (KSTableView sizes to its clip).
  const std::map<std::string, kui::View*> views{{"tableScrollView", tableScrollView_.get()},
                                                {"separator", separator_.get()}};
  addVisualConstraints("V:|-(8)-[tableScrollView]-(7)-[separator(==1)]|", 0, {}, views);
  addVisualConstraints("H:|[tableScrollView]|", 0, {}, views);
  addVisualConstraints("H:|[separator]|", 0, {}, views);
  tableView_->reloadData();
}

AccountDetailsView::~AccountDetailsView() {
  tableView_->setDataSource(nullptr);
  tableView_->setDelegate(nullptr);
}

std::shared_ptr<KTEditableLabel> AccountDetailsView::TextFieldWithText(
    const std::optional<std::string>& text, const std::optional<std::string>& placeholder) {
  auto field = std::make_shared<KTEditableLabel>();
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

int64_t AccountDetailsView::numberOfRowsInTableView(kui::TableView&) { return 4; }

std::shared_ptr<kui::View> AccountDetailsView::viewForTableColumn(kui::TableView&, const kui::TableColumn*,
                                                                  int64_t row) {
  auto cell = std::make_shared<SubTableCellView>();
  switch (row) {
    case 0:
      cell->fillWithHeaderTitle("Account Details", nullptr);
      break;
    case 1: {
      const std::string name =
          emailAccount_.emailName() == emailAccount_.emailAddress() ? "" : emailAccount_.emailName();
      nameTextField_ = TextFieldWithText(name, kNamePlaceholder);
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
      descriptionTextField_ = TextFieldWithText(emailAccount_.emailDescription(), kDescriptionPlaceholder);
      cell->fillWithLabel("Description", descriptionTextField_, nullptr, false);
      break;
    default:
      break;
  }
  return cell;
}

kui::Size AccountDetailsView::intrinsicContentSize() const {
  return {KTPreferencesTableView::kWidth, kHeight};
}

}  // namespace kestrun
