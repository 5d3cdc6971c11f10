/*
 * Runs the contact completion list: it queries contacts for a search string, shows the matches in
 * a popover under the attached view and tracks the highlighted row. A lookup restarts the query;
 * the answer arrives in queryReturned, which refills the rows and then either presents the popover
 * or asks the delegate to dismiss it. A view must be attached by then, or nothing is shown. The
 * highlight is the table's own selection, and the cells copy it when they are filled, so a change
 * of selection has to reload the cells it affects.
 */
#include "app/compose/contact/contact_dropdown_window_controller.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <variant>

#include "app/bridge/lib_kestrun.h"
#include "app/compose/contact/contact_dropdown_cell_view.h"
#include "app/compose/contact/contact_dropdown_row_view.h"
#include "app/controls/palette.h"
#include "ui/kit/color.h"
#include "ui/kit/geometry.h"
#include "ui/kit/index_set.h"
#include "ui/kit/window.h"

namespace kestrun {

// The handler gets its delegate here rather than in the constructor, because no shared pointer to
// the controller exists until construction has finished.
std::shared_ptr<ContactDropdownWindowController> ContactDropdownWindowController::create() {
  std::shared_ptr<ContactDropdownWindowController> controller(new ContactDropdownWindowController);
  controller->handler_->setDelegate(controller);
  return controller;
}

ContactDropdownWindowController::ContactDropdownWindowController()
    : handler_(std::make_shared<KSQueryHandler>()),
      tableView_(std::make_shared<ContactDropdownTableView>()),
      dropdownView_(std::make_shared<KSScrollView>(kui::Rect(0, 0, kWidth, kInitialHeight))) {
  tableView_->setDropdownDelegate(this);
  tableView_->setDelegate(this);
  tableView_->setDataSource(this);
  dropdownView_->setDrawsBackground(false);
  dropdownView_->setDocumentView(tableView_);
}

// The table is shared with the scroll view and may outlive the controller, so its three links back
// are cleared before anything else.
ContactDropdownWindowController::~ContactDropdownWindowController() {
  tableView_->setDropdownDelegate(nullptr);
  tableView_->setDelegate(nullptr);
  tableView_->setDataSource(nullptr);
  handler_->endQuery();
  // A window still shown would outlive its list's controller.
  if (window_ && window_->isShown()) window_->close();
}

ContactDropdownWindowControllerDelegate* ContactDropdownWindowController::delegate() const { return delegate_; }

void ContactDropdownWindowController::setDelegate(ContactDropdownWindowControllerDelegate* delegate) {
  delegate_ = delegate;
}

// --- The window. ---

void ContactDropdownWindowController::attachToView(const std::shared_ptr<kui::View>& view) {
  // Attaching the same view again keeps the present window. After close(), which forgets the view,
  // the same view gets a new one.
  if (!view || view == attachedView_.lock()) return;
  attachedView_ = view;
  // A window shown under another view goes: the new one replaces it.
  if (window_ && window_->isShown()) window_->close();
  containerView_ = std::make_shared<KSView>(kui::Rect(0, 0, kWidth, kInitialHeight));
  containerView_->setFlipped(true);
  // The scroll view is reused from window to window, so it leaves the old container before it
  // joins the new one.
  dropdownView_->removeFromSuperview();
  containerView_->addSubview(dropdownView_);
  window_ = kui::Popover::create(containerView_);
  window_->setShowsArrow(false);
  // A list under a field: the field keeps the keyboard, and other popovers leave it alone.
  window_->setTakesKey(false);
  window_->setTransient(false);
  window_->setBackgroundColor(kui::Color::white(1, kBackgroundAlpha));
  window_->setBorderWidth(0);
  window_->setBorderColor(PellavineColor::kestrunLightGrayColor());
  window_->setCornerRadius(kCornerRadius);
}

void ContactDropdownWindowController::presentWindow() {
  std::shared_ptr<kui::View> view = attachedView_.lock();
  if (!view || view->window() == nullptr || !window_) return;
  const kui::Rect bounds = view->bounds();
  // The middle of the view's maxY edge, in window coordinates.
  const kui::Point anchor = view->convertPointToView({bounds.midX(), bounds.maxY()}, nullptr);
  // The height comes from the table's row count, so queryReturned reloads the table before it
  // presents. Three rows make a list of 96, and the container adds kListMargin above and below.
  const double listHeight = tableView_->intrinsicContentSize().height;
  dropdownView_->setFrame(kui::Rect(0, kListMargin, kWidth, listHeight));
  containerView_->setFrame(kui::Rect(0, 0, kWidth, listHeight + 2 * kListMargin));
  // Shown already, the window only takes the new size and place.
  window_->show(anchor, *view->window(), kui::PopoverSide::kBelow, 0);
}

void ContactDropdownWindowController::close() {
  if (!window_) return;
  handler_->endQuery();
  // Forgetting the view makes isVisible() false at once, whether or not the popover still has its
  // parent window.
  attachedView_.reset();
  window_->close();
}

bool ContactDropdownWindowController::isVisible() const {
  return window_ && window_->parentWindow() != nullptr && !attachedView_.expired();
}

// --- The query. ---

void ContactDropdownWindowController::lookup(const std::string& searchString) {
  searchString_ = searchString;
  resetQuery();
}

// The order matters: the old query ends first, and the delegate is back in place before the new
// query starts, so that its answer finds a receiver. Needs a controller held by a shared pointer,
// as create() returns it.
void ContactDropdownWindowController::resetQuery() {
  handler_->endQuery();
  // Ending the query let the delegate go.
  handler_->setDelegate(shared_from_this());
  performQuery();
}

void ContactDropdownWindowController::performQuery() {
  LibKestrun::performQueryContactsMatchingSearchString(searchString_, handler_);
}

void ContactDropdownWindowController::queryReturned(KSQueryHandler& handler) {
  rows_.clear();
  // kMaxRows limits the rows kept, not the indexes visited: an object that is missing or not a
  // contact is skipped without using up a place.
  for (size_t index = 0; index < handler.count() && rows_.size() < kMaxRows; ++index) {
    std::optional<QueryObject> object = handler.objectAtIndex(index);
    if (const Contact* contact = object ? std::get_if<Contact>(&*object) : nullptr) rows_.push_back(*contact);
  }
  tableView_->reloadData();
  if (rows_.empty()) {
    // The delegate usually releases this controller; the handler's delivery holds it meanwhile.
    if (delegate_) delegate_->dropdownNeedsDismissal();
    return;
  }
  // Each new answer moves the highlight back to the first row, wherever it was before.
  tableView_->selectRowIndexes(kui::IndexSet(size_t{0}), false);
  presentWindow();
}

// The rows are replaced whole in queryReturned; the update, finish and error notices leave both
// rows and window as they are.
void ContactDropdownWindowController::queryWillUpdate(KSQueryHandler&) {}

void ContactDropdownWindowController::queryDataUpdated(const QueryObject&, int32_t, const kui::IndexPath&,
                                                       const kui::IndexPath&, KSQueryHandler&) {}

void ContactDropdownWindowController::queryDidUpdate(KSQueryHandler&) {}

void ContactDropdownWindowController::queryFinished(KSQueryHandler&) {}

void ContactDropdownWindowController::queryError(KSQueryHandler&) {}

void ContactDropdownWindowController::querySectionUpdated(const std::optional<std::string>&, int32_t, int32_t,
                                                          int32_t, KSQueryHandler&) {
  throw std::logic_error("the contact query has no sections");
}

// --- The highlight. ---

int64_t ContactDropdownWindowController::rowsShown() const { return static_cast<int64_t>(rows_.size()); }

// Takes any row number, including the table's -1 for no selection, and answers it with no contact.
std::optional<Contact> ContactDropdownWindowController::contactAtRow(int64_t row) const {
  if (row < 0 || row >= rowsShown()) return std::nullopt;
  return rows_[static_cast<size_t>(row)];
}

void ContactDropdownWindowController::moveDown() {
  // From no highlight (-1) this is the first row.
  hoverOnRow(tableView_->selectedRow() + 1);
}

// Both no highlight (-1) and the first row lead to row 0.
void ContactDropdownWindowController::moveUp() { hoverOnRow(std::max<int64_t>(tableView_->selectedRow() - 1, 0)); }

void ContactDropdownWindowController::hoverOnRow(int64_t row) {
  const int64_t last = rowsShown() - 1;
  // An empty list must stop here, since clamp needs a lower bound no greater than the upper one,
  // and the upper one would be -1.
  if (last < 0) return;
  // With five rows, moving down from row 4 asks for 5 and is clamped to 4, which equals the old
  // row, so the highlight stays at the end without wrapping.
  row = std::clamp<int64_t>(row, 0, last);
  const int64_t old = tableView_->selectedRow();
  if (row == old) return;
  tableView_->selectRowIndexes(kui::IndexSet(static_cast<size_t>(row)), false);
  reloadAtRow(old);
  reloadAtRow(row);
  tableView_->scrollRowToVisible(row);
}

// A highlight affects two cells, its own and the one above, whose bottom separator depends on it.
// The old pair is reloaded before prevSelectedIndex_ is overwritten, then the new pair: going from
// row 2 to row 5 reloads 1 and 2, then 4 and 5.
void ContactDropdownWindowController::reselect() {
  reloadAtRow(prevSelectedIndex_ - 1);
  reloadAtRow(prevSelectedIndex_);
  prevSelectedIndex_ = tableView_->selectedRow();
  // The row above the highlight loses its bottom separator.
  reloadAtRow(prevSelectedIndex_ - 1);
  reloadAtRow(prevSelectedIndex_);
}

// Rows out of range are ignored, so callers can pass the row above the first, or -1 for no
// highlight, without checking.
void ContactDropdownWindowController::reloadAtRow(int64_t row) {
  if (row < 0 || row >= tableView_->numberOfRows()) return;
  tableView_->reloadDataForRowIndexes(kui::IndexSet(static_cast<size_t>(row)));
}

bool ContactDropdownWindowController::selectionIsValid() const {
  const int64_t row = tableView_->selectedRow();
  return isVisible() && row >= 0 && row < rowsShown();
}

// A hidden dropdown gives no contact even if the table still has a selected row.
std::optional<Contact> ContactDropdownWindowController::currentlySelectedContact() const {
  if (!selectionIsValid()) return std::nullopt;
  return contactAtRow(tableView_->selectedRow());
}

void ContactDropdownWindowController::commitSelection() {
  // The delegate usually closes and releases this controller while it takes the contact.
  std::shared_ptr<ContactDropdownWindowController> keep = shared_from_this();
  if (delegate_) delegate_->dropdownDidSelectContact();
}

// --- The list. ---

int64_t ContactDropdownWindowController::numberOfRowsInTableView(kui::TableView&) { return rowsShown(); }

std::shared_ptr<kui::View> ContactDropdownWindowController::viewForTableColumn(kui::TableView& table,
                                                                               const kui::TableColumn*,
                                                                               int64_t row) {
  auto cell = std::dynamic_pointer_cast<ContactDropdownCellView>(
      table.makeViewWithIdentifier(ContactDropdownCellView::kIdentifier));
  if (!cell) cell = std::make_shared<ContactDropdownCellView>();
  const int64_t selected = table.selectedRow();
  // Only the first row asks for a top separator, and a row drops its bottom one when the next row
  // is highlighted. With row 2 highlighted, row 1 goes without and rows 0 and 3 keep theirs; with
  // no highlight (-1) every row keeps it.
  cell->fillWithContact(contactAtRow(row), row == selected, row == 0, selected != row + 1);
  return cell;
}

std::shared_ptr<kui::TableRowView> ContactDropdownWindowController::rowViewForRow(kui::TableView& table,
                                                                                  int64_t row) {
  auto rowView = std::dynamic_pointer_cast<ContactDropdownRowView>(
      table.makeViewWithIdentifier(ContactDropdownRowView::kIdentifier));
  if (!rowView) rowView = std::make_shared<ContactDropdownRowView>();
  // A single suggestion is both first and last.
  rowView->setIsFirstRow(row == 0, row == rowsShown() - 1);
  return rowView;
}

double ContactDropdownWindowController::heightOfRow(kui::TableView&, int64_t) { return kRowHeight; }

void ContactDropdownWindowController::tableViewSelectionDidChange(kui::TableView&) { reselect(); }

}  // namespace kestrun
