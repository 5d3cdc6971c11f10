// The account's details in the account editor: a compact table of four rows ("Account Details",
// then the editable name, the address, which cannot be edited, and the editable description) above
// a 1-point line, 448 x 144 in all (8 above the table's 128, 7 between it and the line).
//
// A name equal to the address shows as an empty field with a sample name as placeholder. The
// editor reads nameTextField() and descriptionTextField() when the user is done. The fields are
// made once and kept across rebuilds of their rows, so that typed text stays; a newer state of the
// account (setEmailAccount) changes only a field that still shows what it first showed.
//
// Ownership: views are made with std::make_shared; the view owns its table and fields and is the
// table's data source and delegate. Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/bridge/shared_values.h"
#include "app/controls/labels.h"
#include "app/controls/scroll_views.h"
#include "app/preferences/sub_table.h"
#include "ui/kit/table_view.h"

namespace kestrun {

class AccountDetailsView : public kui::View, public kui::TableViewDataSource, public kui::TableViewDelegate {
 public:
  static constexpr double kHeight = 144;
  static constexpr char kNamePlaceholder[] = "Mira Halvorsen";
  static constexpr char kDescriptionPlaceholder[] = "Work";

  explicit AccountDetailsView(EmailAccount account);
  ~AccountDetailsView() override;

  // An editable field in h3 with the text, and the placeholder in the preferences' placeholder look.
  static std::shared_ptr<KTEditableLabel> TextFieldWithText(const std::optional<std::string>& text,
                                                            const std::optional<std::string>& placeholder);

  // The name as the name field shows it: empty when it is the address itself.
  static std::string shownName(const EmailAccount& account);

  // The account as the core now holds it: each field the user has not changed shows its new value.
  void setEmailAccount(EmailAccount account);

  const std::shared_ptr<SubTableView>& tableView() const { return tableView_; }
  const std::shared_ptr<KTEditableLabel>& nameTextField() const { return nameTextField_; }
  const std::shared_ptr<KTEditableLabel>& descriptionTextField() const { return descriptionTextField_; }

  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;
  kui::Size intrinsicContentSize() const override;

 private:
  EmailAccount emailAccount_;
  std::shared_ptr<SubTableView> tableView_;
  std::shared_ptr<KSScrollView> tableScrollView_;
  std::shared_ptr<KTSeparatorView> separator_;
  std::shared_ptr<KTEditableLabel> nameTextField_;
  std::shared_ptr<KTEditableLabel> descriptionTextField_;
};

}  // namespace kestrun
