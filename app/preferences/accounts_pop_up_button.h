// The pop-up of the user's distinct mail accounts (Api::allUniqueEmailAccounts, read once when the
// pop-up is made): a primary account with a description shows the description, every other
// account its address. Made with an account id it selects that account's item (the last one when
// several match, none when none does), made without one the first item. A choice in the menu
// tells the delegate once, with the chosen item, whose represented object is the EmailAccount;
// making the pop-up tells it nothing.
//
// Its owner rebuilds it when the accounts change, and a pop-up rebuilt while its menu is open would
// lose the choice the user is making there (the answer goes to the pop-up that showed the menu).
// whenMenuClosed() holds such work back until the menu has closed and its choice has reached the
// delegate.
//
// Ownership: the delegate is held weakly; the pop-up is its menu's delegate. Threads: main thread
// only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/shared_values.h"
#include "app/controls/pop_up_buttons.h"
#include "ui/kit/menu.h"

namespace kestrun {

class KTAccountsPopUpButtonDelegate {
 public:
  virtual void popUpButtonSelectionChanged(const std::shared_ptr<kui::MenuItem>& item) = 0;

 protected:
  ~KTAccountsPopUpButtonDelegate() = default;
};

class KTAccountsPopUpButton : public KSPopUpButton, private kui::MenuDelegate {
 public:
  static constexpr double kPreferredHeight = 25;

  explicit KTAccountsPopUpButton(const std::optional<std::string>& selectedAccountID);
  ~KTAccountsPopUpButton() override;

  // Runs `work` now while the menu is closed; while it is open, once the menu has answered and
  // the choice made there has reached the delegate (or the menu was dismissed). Only the latest
  // work held back runs: each reads the accounts afresh.
  void whenMenuClosed(std::function<void()> work);
  // The same for a member of `owner`, which is held weakly: work for an owner gone is dropped.
  template <typename Owner>
  void whenMenuClosed(const std::shared_ptr<Owner>& owner, void (Owner::*work)()) {
    std::weak_ptr<Owner> weak = owner;
    whenMenuClosed([weak, work] {
      if (std::shared_ptr<Owner> locked = weak.lock()) (locked.get()->*work)();
    });
  }
  // Whether the menu is shown, for a caller deciding whether its work must wait.
  bool isMenuOpen() const { return menuOpen_; }

  // The action of every item: tells the delegate of the selected item.
  void popUpButtonSelectionChanged();

  const std::vector<EmailAccount>& allEmailAccounts() const { return allEmailAccounts_; }
  void setAllEmailAccounts(std::vector<EmailAccount> accounts) { allEmailAccounts_ = std::move(accounts); }
  std::shared_ptr<KTAccountsPopUpButtonDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KTAccountsPopUpButtonDelegate>& delegate) { delegate_ = delegate; }

 private:
  void menuWillOpen(kui::Menu& menu) override;
  void menuDidFinish() override;

  std::vector<EmailAccount> allEmailAccounts_;
  std::weak_ptr<KTAccountsPopUpButtonDelegate> delegate_;
  bool menuOpen_ = false;
  std::function<void()> heldBack_;
};

}  // namespace kestrun
