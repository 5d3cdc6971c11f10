/*
 * Fills a pop-up button with one item per account and reads the choice back from the item itself,
 * so no separate list or index has to be kept in step. Each call of setAccounts builds a whole new
 * menu, picks the item to select while filling it, and installs the two together.
 */
#include "app/compose/fields/kt_email_account_dropdown.h"

#include <any>
#include <utility>

#include "app/controls/palette.h"
#include "ui/kit/log.h"
#include "ui/kit/menu.h"

namespace kestrun {

KTEmailAccountDropdown::KTEmailAccountDropdown()
    : KTComposeFieldView("From:"), field_(std::make_shared<KSPopUpButton>()) {
  field_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(field_);
}

void KTEmailAccountDropdown::setAccounts(const std::vector<EmailAccount>& accounts,
                                         const std::optional<std::string>& selectedAccountID) {
  if (!titleAttributes_) {
    titleAttributes_.emplace();
    titleAttributes_->foregroundColor = PellavineColor::kestrunDarkestGrayColor();
  }
  std::shared_ptr<kui::Menu> accountOptions = kui::Menu::create();
  accountOptions->setAutoenablesItems(false);
  std::shared_ptr<kui::MenuItem> chosen;
  // The loop goes on after a match, so with ids a, b, b and "b" asked for, the third item is
  // chosen.
  for (const EmailAccount& account : accounts) {
    std::shared_ptr<kui::MenuItem> item = kui::MenuItem::create(account.emailAddress());
    item->setRepresentedObject(account);
    item->setAttributedTitle(kui::AttributedText(account.emailAddress(), *titleAttributes_));
    item->setEnabled(true);
    accountOptions->addItem(item);
    if (selectedAccountID && account.accountID() == *selectedAccountID) chosen = item;
  }
  if (!chosen) {
    kui::Log::error("account id " + selectedAccountID.value_or("(none)") + " does not exist, falling back to ");
    // Without accounts the menu stays empty and nothing is selected.
    if (accountOptions->numberOfItems() > 0) chosen = accountOptions->itemAtIndex(0);
  }
  field_->setMenu(std::move(accountOptions));
  // The menu is installed first because the chosen item belongs to it. With no accounts the
  // pointer is null, which selects nothing.
  field_->selectItem(chosen.get());
}

std::optional<EmailAccount> KTEmailAccountDropdown::selectedAccount() const {
  // The pointer form of any_cast gives null for an empty or differently typed object instead of
  // throwing. It points into the local object, so the account is copied out before that goes.
  const std::any object = field_->selectedRepresentedObject();
  const EmailAccount* account = std::any_cast<EmailAccount>(&object);
  return account != nullptr ? std::optional<EmailAccount>(*account) : std::nullopt;
}

void KTEmailAccountDropdown::selectNext() {
  const int64_t count = static_cast<int64_t>(field_->numberOfItems());
  // Also keeps the remainder below from dividing by zero. With three accounts, index 2 gives (2 +
  // 1) % 3 = 0; no selection, index -1, gives 0 as well.
  if (count == 0) return;
  field_->selectItemAtIndex((field_->indexOfSelectedItem() + 1) % count);
}

void KTEmailAccountDropdown::installFieldConstraints() {
  const KestrunView::Views views = formatViews();
  // No dash means no gap between label and button, and no pin at the right edge leaves the button
  // its own width. The vertical format fixes the row's height at 4 + 16 + 10 = 30 points.
  KestrunView::addVisualConstraintMetricsViews(*this, "[label][field]", metrics(), views);
  KestrunView::addVisualConstraintMetricsViews(*this, "V:|-(4)-[field(==16)]-(10)-|", metrics(), views);
}

}  // namespace kestrun
