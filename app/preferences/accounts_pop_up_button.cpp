/*
 * Fills a pop-up with one menu item per mail account and passes each choice to a weakly held
 * delegate. The menu callbacks keep menuOpen_ current, and whenMenuClosed() reads it to run work
 * at once or park it in heldBack_ for menuDidFinish().
 */
#include "app/preferences/accounts_pop_up_button.h"

#include "app/bridge/lib_kestrun.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"

namespace kestrun {
namespace {

constexpr char kSelectionChanged[] = "popUpButtonSelectionChanged";

const kui::TextAttributes& itemAttributes() {
  static const kui::TextAttributes attributes = KestrunTextAttributes::dictionaryWithFont(
      PellavineFont::h3(), kui::TextAlignment::kLeft, PellavineColor::kestrunDarkestGrayColor());
  return attributes;
}

std::string titleOf(const EmailAccount& account) {
  if (account.isPrimary() && !account.emailDescription().empty()) return account.emailDescription();
  return account.emailAddress();
}

}  // namespace

KTAccountsPopUpButton::KTAccountsPopUpButton(const std::optional<std::string>& selectedAccountID) {
  setPreferredHeight(kPreferredHeight);
  // Empty while no core is installed: the preferences window may open before the core exists.
  if (Api::isInstalled()) allEmailAccounts_ = LibKestrun::allUniqueEmailAccounts();
  handleAction(kSelectionChanged, [this](kui::Responder*) { popUpButtonSelectionChanged(); });
  std::shared_ptr<kui::Menu> menu = kui::Menu::create();
  menu->setAutoenablesItems(false);
  menu->setDelegate(this);
  std::shared_ptr<kui::MenuItem> chosen;
  for (const EmailAccount& account : allEmailAccounts_) {
    const std::string title = titleOf(account);
    std::shared_ptr<kui::MenuItem> item = kui::MenuItem::create(title, kSelectionChanged);
    item->setTarget(this);
    item->setRepresentedObject(account);
    item->setAttributedTitle(kui::AttributedText(title, itemAttributes()));
    menu->addItem(item);
    // With an id, a later match overwrites an earlier one; without one, only the first account
    // finds `chosen` still null.
    if (selectedAccountID ? account.accountID() == *selectedAccountID : !chosen) chosen = item;
  }
  setMenu(std::move(menu));
  // Null when no account matched or the list is empty.
  selectItem(chosen.get());
}

KTAccountsPopUpButton::~KTAccountsPopUpButton() {
  // A menu still shown outlives the pop-up and would tell it of its closing.
  if (menu()->delegate() == static_cast<kui::MenuDelegate*>(this)) menu()->setDelegate(nullptr);
}

void KTAccountsPopUpButton::whenMenuClosed(std::function<void()> work) {
  if (menuOpen_) {
    // Overwrites work already waiting.
    heldBack_ = std::move(work);
    return;
  }
  work();
}

void KTAccountsPopUpButton::menuWillOpen(kui::Menu&) { menuOpen_ = true; }

void KTAccountsPopUpButton::menuDidFinish() {
  // Cleared first, so that work calling whenMenuClosed() again runs directly.
  menuOpen_ = false;
  if (!heldBack_) return;
  // Moved to a local and the member emptied before the call, since the work may hold back new work
  // or replace this pop-up; no member is touched afterwards.
  std::function<void()> work = std::move(heldBack_);
  heldBack_ = nullptr;
  work();
}

void KTAccountsPopUpButton::popUpButtonSelectionChanged() {
  // With the delegate gone, the choice is dropped.
  if (auto delegate = delegate_.lock()) delegate->popUpButtonSelectionChanged(selectedItem());
}

}  // namespace kestrun
