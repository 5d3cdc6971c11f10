#include "app/compose/contact/contact_dropdown_table_view.h"

#include <cstdint>
#include <memory>

#include "ui/kit/color.h"
#include "ui/kit/index_set.h"
#include "ui/kit/view.h"
#include "ui/kit/window.h"

namespace kestrun {

ContactDropdownTableView::ContactDropdownTableView() : ContactDropdownTableView(kui::Rect()) {}

ContactDropdownTableView::ContactDropdownTableView(const kui::Rect& frame) : kui::TableView(frame) {
  setIntercellSpacing({0, 0});
  // The column follows the table's width.
  setColumnIdentifier(kColumnIdentifier);
  setRowHeight(kRowHeight);
  setSelectionHighlightStyle(kui::TableHighlightStyle::kNone);
  layer().setBackgroundColor(kui::Color::clear());
  // Taken over the bounds at each event: tile() sizes the table to its rows without telling it.
  addTrackingArea(kui::TrackingArea{{},
                                    kui::TrackingArea::kMouseEnteredAndExited |
                                        kui::TrackingArea::kMouseMoved | kui::TrackingArea::kInVisibleRect,
                                    this});
}

void ContactDropdownTableView::selectRowForEvent(const kui::Event& event) {
  const int64_t row = rowAtPoint(convertPointFromView(event.locationInWindow, nullptr));
  if (row >= 0) selectRowIndexes(kui::IndexSet(static_cast<size_t>(row)), false);
}

void ContactDropdownTableView::mouseDown(const kui::Event& event) {
  // Committing usually closes the dropdown, whose owner may then let the list and its window go
  // while this press is still being handled.
  std::shared_ptr<kui::View> keep = weak_from_this().lock();
  std::shared_ptr<kui::Window> keepWindow = window() ? window()->weak_from_this().lock() : nullptr;
  selectRowForEvent(event);
  if (dropdownDelegate_) dropdownDelegate_->commitSelection();
}

void ContactDropdownTableView::mouseMoved(const kui::Event& event) {
  selectRowForEvent(event);
  kui::TableView::mouseMoved(event);
}

kui::Size ContactDropdownTableView::intrinsicContentSize() const {
  return {frame().width(), static_cast<double>(numberOfRows()) * kRowHeight};
}

}  // namespace kestrun
