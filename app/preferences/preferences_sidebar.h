// The preferences window's sidebar: a table of five fixed rows ("Accounts", "Auto-Swipe",
// "Lists", "Snoozes", "Advanced"; a row's number is its panel number) with keyboard selection.
// The selected row draws as a rounded light plate with a faint outline and no separators; the
// others draw a bottom separator, except the row directly above the selection and the last row.
//
// A change of the table's selection (a click, an arrow key, selectRow()) tells the delegate the
// row with changeBoxViewController(). The first row is selected when the sidebar is made, before
// it has a delegate, so that first selection tells no one. The wheel over the sidebar does
// nothing: its rows always fit.
//
// Ownership: made with std::make_shared and then init(); the delegate is held weakly (plain
// pointer, cleared by its owner). Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/labels.h"
#include "app/controls/selectable_table.h"
#include "app/controls/table_view.h"

namespace kestrun {

class PreferencesSidebarDelegate {
 public:
  virtual void changeBoxViewController(int32_t row) = 0;

 protected:
  ~PreferencesSidebarDelegate() = default;
};

class KTPreferencesSidebarTableView : public KSTableView {
 public:
  void scrollWheel(const kui::Event& event) override;
};

class PreferencesSidebarCellView : public KSSelectableTableViewCell {
 public:
  static constexpr char kIdentifier[] = "PreferencesSidebarViewCell";

  explicit PreferencesSidebarCellView(const kui::Rect& frame);

  void fillWithTitle(const std::string& title, bool drawTopSeparator, bool drawBottomSeparator,
                     bool isSelected);
  // Colours the title for the selection and asks for display.
  void redraw() override;
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

  const std::shared_ptr<KTLabel>& field() const { return field_; }

 private:
  std::shared_ptr<KTLabel> field_;
};

class PreferencesSidebarViewController : public KSSelectableTableViewController,
                                         public kui::TableViewDataSource,
                                         public kui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 32;
  static constexpr double kWidth = 128;

  ~PreferencesSidebarViewController() override;

  // The titles, in row order.
  static const std::vector<std::string>& titles();

  // Builds the table and its view and selects row 0.
  void init();

  PreferencesSidebarDelegate* delegate() const { return delegate_; }
  void setDelegate(PreferencesSidebarDelegate* delegate) { delegate_ = delegate; }

  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;
  void tableViewSelectionDidChange(kui::TableView& table) override;

  // The sidebar shows no live query.
  void querySectionUpdated(const std::optional<std::string>& /*sectionInfo*/, int32_t /*changeType*/,
                           int32_t /*oldIndex*/, int32_t /*newIndex*/, KSQueryHandler& /*handler*/) override {
  }
  void queryReturned(KSQueryHandler& /*handler*/) override {}

 private:
  PreferencesSidebarDelegate* delegate_ = nullptr;
};

}  // namespace kestrun
