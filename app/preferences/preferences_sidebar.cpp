/*
 * Builds the sidebar's table and turns a change of its selection into repainted rows and a call to
 * the delegate. init() wires the controller to the table as data source and delegate, then records
 * row 0 as selected. From there currSelected() is the state the rows are drawn from:
 * viewForTableColumn() reads it to choose each row's plate and separator, so it has to be updated
 * before selectionDidChange() is called. The cells hold only what fillWithTitle() last gave them.
 */
#include "app/preferences/preferences_sidebar.h"

#include <map>

#include "app/controls/ks_view.h"
#include "app/controls/palette.h"
#include "app/controls/scroll_views.h"
#include "app/controls/typography.h"
#include "app/controls/view_geometry.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/path.h"

namespace kestrun {

// The base is not called and nothing is forwarded, so the event ends here and no enclosing view
// scrolls either.
void KTPreferencesSidebarTableView::scrollWheel(const kui::Event&) {}

PreferencesSidebarCellView::PreferencesSidebarCellView(const kui::Rect& frame)
    : KSSelectableTableViewCell(frame),
      field_(std::make_shared<KTLabel>(kui::Rect(8, 0, PreferencesSidebarViewController::kWidth,
                                                 PreferencesSidebarViewController::kRowHeight))) {
  field_->setVCentered(true);
  field_->setFont(PellavineFont::h3());
  addSubview(field_);
}

// Overwrites the title and all three flags, because a recycled cell still carries those of its
// previous row.
void PreferencesSidebarCellView::fillWithTitle(const std::string& title, bool drawTopSeparator,
                                               bool drawBottomSeparator, bool isSelected) {
  field_->setStringValue(title);
  setShouldDrawTopSeparator(drawTopSeparator);
  setShouldDrawBottomSeparator(drawBottomSeparator);
  setIsSelected(isSelected);
  redraw();
}

// The label takes its colour here, but the plate and separators are painted in drawRect(), hence
// the request for display.
void PreferencesSidebarCellView::redraw() {
  field_->setTextColor(isSelected() ? PellavineColor::kestrunDarkestGrayColor()
                                    : PellavineColor::kestrunDarkGrayColor());
  setNeedsDisplay();
}

void PreferencesSidebarCellView::drawRect(kui::DrawContext& context, const kui::Rect&) {
  if (!isSelected()) {
    if (shouldDrawTopSeparator()) KestrunView::drawTopSeparator(*this, context);
    if (shouldDrawBottomSeparator()) KestrunView::drawBottomSeparator(*this, context);
    return;
  }
  context.setFillColor(PellavineColor::kestrunLightestGrayColor());
  context.fillPath(kui::Path::roundedRect(bounds(), kui::CornerRadii::all(4)));
  context.setStrokeColor(PellavineColor::kestrunTransparentBlackColor());
  // Half a point in, a one-point outline lies wholly inside the bounds; on the edge itself, half
  // of it would fall outside.
  context.strokePath(kui::Path::roundedRect(bounds().insetBy(0.5, 0.5), kui::CornerRadii::all(4)));
}

// The table is shared and may outlive the controller, so its plain pointers back are cleared.
// There is no table if init() never ran.
PreferencesSidebarViewController::~PreferencesSidebarViewController() {
  if (tableView()) {
    tableView()->setDataSource(nullptr);
    tableView()->setDelegate(nullptr);
  }
}

const std::vector<std::string>& PreferencesSidebarViewController::titles() {
  static const std::vector<std::string> titles{"Accounts", "Auto-Swipe", "Lists", "Snoozes", "Advanced"};
  return titles;
}

void PreferencesSidebarViewController::init() {
  auto table = std::make_shared<KTPreferencesSidebarTableView>();
  table->setRowHeight(kRowHeight);
  table->setColumnWidth(kWidth);
  table->setIntercellSpacing({0, 0});
  table->setDataSource(this);
  table->setDelegate(this);
  setTableView(table);

  auto scrollView = std::make_shared<KSScrollView>();
  scrollView->setHasVerticalScroller(false);
  scrollView->setDocumentView(table);
  auto view = std::make_shared<KSView>();
  view->setBackgroundColor(kui::Color::white());
  view->addSubview(scrollView);
  setView(view);
  scrollView->setTranslatesAutoresizingMaskIntoConstraints(false);
  const std::map<std::string, kui::View*> views{{"tableScrollView", scrollView.get()}};
  view->addVisualConstraints("V:|[tableScrollView]|", 0, {}, views);
  view->addVisualConstraints("H:|[tableScrollView]|", 0, {}, views);

  table->reloadData();
  setCurrSelected(0);
  selectionDidChange();
}

int64_t PreferencesSidebarViewController::numberOfRowsInTableView(kui::TableView&) {
  return static_cast<int64_t>(titles().size());
}

std::shared_ptr<kui::View> PreferencesSidebarViewController::viewForTableColumn(kui::TableView& table,
                                                                                const kui::TableColumn*,
                                                                                int64_t row) {
  auto cell = std::dynamic_pointer_cast<PreferencesSidebarCellView>(
      table.makeViewWithIdentifier(PreferencesSidebarCellView::kIdentifier));
  if (!cell) {
    cell = std::make_shared<PreferencesSidebarCellView>(kui::Rect(0, 0, kWidth, kRowHeight));
    cell->setIdentifier(PreferencesSidebarCellView::kIdentifier);
  }
  const int64_t last = table.numberOfRows() - 1;
  // With row 2 of 5 selected, rows 0 and 3 get the line; row 1 (just above the plate) and row 4
  // (the last) do not. Row 2 is passed true as well, but drawRect() skips separators for a
  // selected row.
  const bool bottom = row != currSelected() - 1 && row != last;
  cell->fillWithTitle(titles()[static_cast<size_t>(row)], false, bottom, row == currSelected());
  return cell;
}

void PreferencesSidebarViewController::tableViewSelectionDidChange(kui::TableView& table) {
  const int64_t row = table.selectedRow();
  // A cleared selection (a negative row) keeps the previous panel and tells no one.
  if (row < 0 || row >= static_cast<int64_t>(titles().size())) return;
  setCurrSelected(row);
  selectionDidChange();
  if (delegate_) delegate_->changeBoxViewController(static_cast<int32_t>(currSelected()));
}

}  // namespace kestrun
