// The top section of the accounts pane: the header "Harnvik Account" and, while this device is
// linked to a maker account, the row "Signed in as <name>" with a sign-out button. Signing out asks
// first ("Sign out?"); on "OK" the shell signs the user out, tears the main window down (which closes
// the preferences window) and goes back to maker-account sign-in. The section keeps its height
// of two rows (96) also while the second row is empty.
//
// In the signed-in text the first 13 characters ("Signed in as ") are h3 in the darkest grey and the
// name h2 in the transparent black; a name that cannot be read leaves the name's range empty.
//
// Ownership: made with std::make_shared; the section owns its table and rows. Threads: main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "app/preferences/preferences_section_view.h"
#include "ui/kit/attributed_text.h"

namespace kestrun {

class HarnvikAccountView : public PreferencesSectionView {
 public:
  static constexpr double kHeight = 96;

  HarnvikAccountView();

  // The text of the signed-in row (h3, left, darkest grey) and the name inside it (h2, left,
  // transparent black); made once.
  static const kui::TextAttributes& signedInTextAttributes();
  static const kui::TextAttributes& userNameAttributes();

  // Builds row 1 again; the header stays.
  void refresh();
  // Asks, then signs out on "OK".
  void signoutButtonHandler(kui::Responder* sender);

  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;
  kui::Size intrinsicContentSize() const override;
};

}  // namespace kestrun
