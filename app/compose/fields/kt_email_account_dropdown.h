// The "From:" row of the compose view: a labelled compose field whose display field is a pop-up
// button of the accounts that may send the message, titled by address in kestrunDarkestGrayColor.
// Each item carries its EmailAccount; the items keep the order of the accounts given. The button
// is 16 points high, 4 below the field's top and 10 above its bottom, and only as wide as its
// titles need.
//
// An account id that matches no account (or no id) selects the first account and logs an error
// line; it is not the user's error. An empty list of accounts leaves an empty menu with no
// selected account (a reply whose account was removed): the compose view then cannot send.
//
// The target is not owned. Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/shared_values.h"
#include "app/compose/fields/kt_compose_field_view.h"
#include "app/controls/pop_up_buttons.h"
#include "ui/kit/attributed_text.h"

namespace kestrun {

class KTEmailAccountDropdown : public KTComposeFieldView {
 public:
  static constexpr double kButtonHeight = 16;
  static constexpr double kButtonTop = 4;
  static constexpr double kButtonBottom = 10;

  // Titled "From:", with an empty pop-up button.
  KTEmailAccountDropdown();

  // A new menu of the accounts in order, selecting the last one whose accountID is
  // `selectedAccountID`, else the first (logged). Sends nothing.
  void setAccounts(const std::vector<EmailAccount>& accounts, const std::optional<std::string>& selectedAccountID);
  // The selected item's account; none without a selection.
  std::optional<EmailAccount> selectedAccount() const;
  size_t numberOfAccounts() const { return field_->numberOfItems(); }
  // The item after the selected one, the first after the last (or when none is selected). Sends
  // nothing; does nothing without accounts.
  void selectNext();
  void setEnabled(bool enabled) { field_->setEnabled(enabled); }

  // The pop-up button's target and action: sent when the user chooses an account.
  kui::Responder* target() const { return field_->target(); }
  void setTarget(kui::Responder* target) { field_->setTarget(target); }
  const std::string& action() const { return field_->action(); }
  void setAction(std::string action) { field_->setAction(std::move(action)); }

  const std::shared_ptr<KSPopUpButton>& popUpButton() const { return field_; }
  std::shared_ptr<kui::View> displayField() const override { return field_; }
  // "[label][field]" and "V:|-(4)-[field(==16)]-(10)-|".
  void installFieldConstraints() override;

 private:
  std::shared_ptr<KSPopUpButton> field_;
  // The attributes of every title, made with the first menu.
  std::optional<kui::TextAttributes> titleAttributes_;
};

}  // namespace kestrun
