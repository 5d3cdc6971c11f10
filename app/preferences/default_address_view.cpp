/*
 * Serves a two-row table whose second row is thrown away and built anew, pop-up included, whenever
 * the section is refreshed. A choice in the pop-up goes straight to the core through the delegate
 * call, and the row builder later reads the default back from there, so the core stays the source
 * of what is selected. The id kept here mirrors the last choice or the last build.
 */
#include "app/preferences/default_address_view.h"

#include <any>

#include "app/bridge/lib_kestrun.h"

namespace kestrun {

std::shared_ptr<DefaultAddressView> DefaultAddressView::create() {
  auto view = std::make_shared<DefaultAddressView>();
  // Loading waits until the shared pointer exists, because building row 1 calls
  // shared_from_this(), which throws when nothing owns the object yet.
  view->tableView()->reloadData();
  return view;
}

void DefaultAddressView::refresh() {
  // Until row 1 has been built once there is no menu to wait for, so the row is reloaded directly.
  if (!popUpButton_) {
    reloadPopUpRow();
    return;
  }
  popUpButton_->whenMenuClosed(std::static_pointer_cast<DefaultAddressView>(shared_from_this()),
                               &DefaultAddressView::reloadPopUpRow);
}

void DefaultAddressView::reloadPopUpRow() { tableView()->reloadDataForRowIndexes(kui::IndexSet(size_t{1})); }

void DefaultAddressView::popUpButtonSelectionChanged(const std::shared_ptr<kui::MenuItem>& item) {
  // The pointer form of any_cast gives null instead of throwing when the entry carries something
  // other than an account, so such an entry, like a null item, leaves the stored default alone.
  const auto* account = item ? std::any_cast<EmailAccount>(&item->representedObject()) : nullptr;
  if (!account) return;
  currentDefaultAccountID_ = account->accountID();
  LibKestrun::setDefaultEmailAccount(*currentDefaultAccountID_);
}

int64_t DefaultAddressView::numberOfRowsInTableView(kui::TableView&) { return 2; }

std::shared_ptr<kui::View> DefaultAddressView::viewForTableColumn(kui::TableView&, const kui::TableColumn*,
                                                                  int64_t row) {
  if (row == 0) {
    auto header = std::make_shared<KTPreferencesTableViewLabelCell>(KTPreferencesCellStyleHeader);
    header->fillWithHeaderLabel("Default Address");
    return header;
  }
  if (row != 1) return nullptr;
  auto cell = std::make_shared<KTPreferencesTableViewLabelCell>(KTPreferencesCellStyleOneControl);
  const std::optional<EmailAccount> account =
      Api::isInstalled() ? LibKestrun::getDefaultEmailAccount() : std::nullopt;
  currentDefaultAccountID_ = account ? std::optional<std::string>(account->accountID()) : std::nullopt;
  popUpButton_ = std::make_shared<KTAccountsPopUpButton>(currentDefaultAccountID_);
  popUpButton_->setDelegate(std::static_pointer_cast<DefaultAddressView>(shared_from_this()));
  cell->fillWithLabel("Default Address", {popUpButton_}, true, false);
  return cell;
}

kui::Size DefaultAddressView::intrinsicContentSize() const { return {KTPreferencesTableView::kWidth, kHeight}; }

}  // namespace kestrun
