// A section of a preferences pane: a table of preference rows in a scroll view pinned to the
// section's edges, with the section as the table's data source and delegate. The table always
// fits its section, so the wheel over it is passed on up the section's chain. The sections of the
// Snoozes and Advanced panes derive from it and answer the rows.
//
// Ownership: made with std::make_shared; the section owns its table and scroll view. Threads:
// main thread only.
#pragma once

#include <memory>

#include "app/controls/scroll_views.h"
#include "app/preferences/preferences_table_cells.h"
#include "ui/kit/table_view.h"

namespace kestrun {

class PreferencesSectionView : public kui::View,
                               public kui::TableViewDataSource,
                               public kui::TableViewDelegate {
 public:
  PreferencesSectionView();
  ~PreferencesSectionView() override;

  const std::shared_ptr<KTPreferencesTableView>& tableView() const { return tableView_; }

 private:
  std::shared_ptr<KTPreferencesTableView> tableView_;
  std::shared_ptr<KSScrollView> tableScrollView_;
};

}  // namespace kestrun
