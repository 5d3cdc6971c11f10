// The third section of the accounts pane: the header "Default Address" and one row with a pop-up of
// every distinct sending address (primary accounts and aliases). Choosing an entry, also the one
// already selected, makes that account the core's default at once; the core announces the change
// and the pane refreshes this section, which then selects whatever default the core reports (the
// first entry when it reports none, with nothing stored until the user chooses). Always 96 high.
//
// Ownership: made with std::make_shared; the section owns its table, its rows and the pop-up, and
// is the pop-up's delegate (held weakly). Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/preferences/accounts_pop_up_button.h"
#include "app/preferences/preferences_section_view.h"

namespace kestrun {

class DefaultAddressView : public PreferencesSectionView, public KTAccountsPopUpButtonDelegate {
 public:
  static constexpr double kHeight = 96;

  // Builds the rows once the section is owned by its shared pointer.
  static std::shared_ptr<DefaultAddressView> create();

  // Builds row 1 again, and with it the pop-up from the core's accounts and default account; while
  // the pop-up's menu is open, once it has closed, so that the choice made there is kept.
  void refresh();
  void popUpButtonSelectionChanged(const std::shared_ptr<kui::MenuItem>& item) override;

  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;
  kui::Size intrinsicContentSize() const override;

  const std::shared_ptr<KTAccountsPopUpButton>& popUpButton() const { return popUpButton_; }
  const std::optional<std::string>& currentDefaultAccountID() const { return currentDefaultAccountID_; }

 private:
  // Builds row 1, and with it the pop-up, again.
  void reloadPopUpRow();
  std::shared_ptr<KTAccountsPopUpButton> popUpButton_;
  std::optional<std::string> currentDefaultAccountID_;
};

}  // namespace kestrun
