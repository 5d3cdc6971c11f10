/*
 * Shows rows of one column, keeping views for the rows in or near the visible part and reusing
 * them as they scroll away. heights_ gives each row its place, slots_ pairs rows with their views
 * in row order, and selection_ holds the selected rows. Changes to rows run between begin() and
 * end(), which nest; the outermost end() measures the new heights, sizes the table with tile(),
 * binds and places views with layOutRows(), starts the animations and then tells the delegate of a
 * changed selection. Mouse and key events change selection_ and pass through selectionChanged(),
 * which updates the row views.
 */
#include "ui/kit/table_view.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <utility>

#include "ui/kit/animation.h"
#include "ui/kit/clip_view.h"
#include "ui/kit/internal/scoped_count.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/run_loop.h"
#include "ui/kit/transaction.h"
#include "ui/kit/window.h"

namespace kui {

namespace {

bool animates(uint32_t animation) { return animation != kTableViewAnimationEffectNone; }

// Where a row slides from (arriving) or to (leaving) with a slide animation, as an offset of its
// place; the fade and gap effects stay in place.
Point slideOffset(uint32_t animation, const Rect& rect, bool arriving) {
  // A row of height 20 that arrives with slide up starts at +20 and moves to its place; one that
  // leaves with it ends at -20.
  double sign = arriving ? 1 : -1;
  switch (animation & 0xF0) {
    case kTableViewAnimationSlideUp:
      return {0, sign * rect.height()};
    case kTableViewAnimationSlideDown:
      return {0, -sign * rect.height()};
    case kTableViewAnimationSlideLeft:
      return {sign * rect.width(), 0};
    case kTableViewAnimationSlideRight:
      return {-sign * rect.width(), 0};
    default:
      return {0, 0};
  }
}

}  // namespace

double TableViewDelegate::heightOfRow(TableView& table, int64_t) { return table.rowHeight(); }

TableView::TableView() : TableView(Rect()) {}

TableView::TableView(const Rect& frame) : View(frame) {
  handleAction("selectAll", [this](Responder*) { selectAll(); });
}

// The observer callbacks capture this, so they have to go before the table does.
TableView::~TableView() { NotificationCenter::defaultCenter().removeObserver(this); }

void TableView::setColumnWidth(double width) {
  // A negative width hands the column back to tile(), which keeps it as wide as the table.
  columnWidthFixed_ = width >= 0;
  if (columnWidthFixed_ && width != column_.width) {
    column_.width = width;
    if (delegate_) delegate_->tableViewColumnDidResize(*this);
  }
  tile();
  layOutRows(false);
}

void TableView::setExtraHeight(double height) {
  extraHeight_ = height;
  tile();
}

double TableView::heightFor(int64_t row) {
  double height = delegate_ ? delegate_->heightOfRow(*this, row) : rowHeight_;
  // The spacing is part of the height kept for a row: 20 with a spacing of 2 is stored as 22, and
  // place() takes the 2 off again for the cell.
  return height + spacing_.height;
}

ClipView* TableView::clipView() const { return dynamic_cast<ClipView*>(superview()); }

double TableView::columnWidth() const { return column_.width; }

// Rows and batches.

void TableView::reloadData() {
  IndexSet before = selection_.rows();
  int64_t count = dataSource_ ? std::max<int64_t>(0, dataSource_->numberOfRowsInTableView(*this)) : 0;
  // The views go back to the pools before layOutRows() binds rows again, which lets the delegate
  // reuse them.
  for (Slot& slot : slots_) recycleSlot(slot);
  slots_.clear();
  for (auto& [slot, animation] : removed_) recycleSlot(slot);
  removed_.clear();
  pendingHeights_.clear();
  arriving_.clear();
  heights_.assign(static_cast<size_t>(count),
                  [this](size_t row) { return heightFor(static_cast<int64_t>(row)); });
  if (std::optional<size_t> last = before.last(); last && static_cast<int64_t>(*last) >= count) {
    IndexSet kept = before;
    // With 5 rows left and row 8 the last selected, this removes 8 + 1 - 5 = 4 indexes from 5 on.
    kept.removeRange(static_cast<size_t>(count), *last + 1 - static_cast<size_t>(count));
    selection_.select(kept, false, count);
  }
  tile();
  layOutRows(false);
  selectionChanged(before);
}

void TableView::reloadDataForRowIndexes(const IndexSet& rows) {
  for (Slot& slot : slots_) {
    if (!rows.contains(static_cast<size_t>(slot.row))) continue;
    if (batchDepth_ > 0) {
      // Within a batch the row numbers may still shift, so end() rebinds the row once they are
      // final.
      slot.stale = true;
    } else {
      rebind(slot);
      place(slot, false);
    }
  }
}

void TableView::beginUpdates() { begin(); }

void TableView::endUpdates() {
  if (batchDepth_ > 0) end();
}

void TableView::begin() {
  if (batchDepth_++ > 0) return;
  batchAnimates_ = false;
  selectionTouched_ = false;
  selectionAtBegin_ = selection_.rows();
  // place() compares this with the row's new top to decide whether it slides.
  for (Slot& slot : slots_) slot.oldY = slot.rowView->frame().minY();
}

void TableView::end() {
  if (--batchDepth_ > 0) return;
  // New rows are measured only now, when their numbers are final and the delegate can be asked by
  // them. This comes before tile() and layOutRows(), which read the heights.
  for (size_t row : pendingHeights_.indexes()) heights_.set(row, heightFor(static_cast<int64_t>(row)));
  pendingHeights_.clear();
  for (Slot& slot : slots_) {
    if (slot.stale) rebind(slot);
    slot.stale = false;
  }
  // Without a main run loop nothing animates, and leaving rows are recycled at once below.
  bool animate = batchAnimates_ && RunLoop::main() != nullptr;
  tile();
  layOutRows(animate);
  // Rows that arrived with an animation and show now start it from their place.
  for (const Arriving& arriving : arriving_) {
    for (Slot& slot : slots_) {
      if (!animate || !arriving.rows.contains(static_cast<size_t>(slot.row))) continue;
      Layer& layer = slot.rowView->layer();
      if ((arriving.animation & kTableViewAnimationEffectFade) != 0) {
        layer.addAnimation(Animation::basic("opacity", 0.0, 1.0, kRowAnimationDuration),
                           "tableArrive.opacity");
      }
      Point offset = slideOffset(arriving.animation, slot.rowView->frame(), true);
      if (offset != Point{0, 0}) {
        Point to = layer.position();
        layer.addAnimation(
            Animation::basic("position", Point{to.x + offset.x, to.y + offset.y}, to, kRowAnimationDuration),
            "tableArrive.position");
      }
    }
  }
  arriving_.clear();
  std::vector<std::pair<Slot, uint32_t>> leaving = std::move(removed_);
  removed_.clear();
  for (auto& [slot, animation] : leaving) {
    if (animate && animates(animation)) {
      animateLeaving(std::move(slot), animation);
    } else {
      recycleSlot(slot);
    }
  }
  // Row views kept through the batch may now have other row numbers, so their selected look is set
  // again.
  showSelection();
  // Both tests count: a selected index that merely shifted with its row does not set
  // selectionTouched_, and changes that cancel out leave the sets equal.
  if (selectionTouched_ && selectionAtBegin_ != selection_.rows() && delegate_) {
    delegate_->tableViewSelectionDidChange(*this);
  }
}

void TableView::shiftRowsFrom(int64_t start, int delta) {
  // Slots, pending heights and arriving rows are all keyed by row number, so they shift together;
  // moving each slot from start on by the same amount keeps slots_ sorted. Callers adjust
  // selection_ themselves.
  for (Slot& slot : slots_) {
    if (slot.row >= start) slot.row += delta;
  }
  pendingHeights_.shift(static_cast<size_t>(start), delta);
  for (Arriving& arriving : arriving_) arriving.rows.shift(static_cast<size_t>(start), delta);
}

void TableView::insertRowsAtIndexes(const IndexSet& rows, uint32_t animation) {
  begin();
  for (size_t index : rows.indexes()) {
    // Each index counts in the table as the earlier insertions left it: 0 and 2 put into A B C
    // give X A Y B C. An index past the end appends.
    int64_t row = std::min<int64_t>(static_cast<int64_t>(index), numberOfRows());
    // The height stays 0 until end() measures the row through pendingHeights_.
    heights_.insert(static_cast<size_t>(row), 0);
    shiftRowsFrom(row, 1);
    selection_.insert(row, numberOfRows());
    pendingHeights_.add(static_cast<size_t>(row));
    if (animates(animation)) {
      batchAnimates_ = true;
      auto same = std::find_if(arriving_.begin(), arriving_.end(),
                               [animation](const Arriving& a) { return a.animation == animation; });
      if (same == arriving_.end()) same = arriving_.insert(arriving_.end(), Arriving{IndexSet(), animation});
      same->rows.add(static_cast<size_t>(row));
    }
  }
  end();
}

void TableView::removeRowsAtIndexes(const IndexSet& rows, uint32_t animation) {
  begin();
  std::vector<size_t> all = rows.indexes();
  // Going from the highest index down keeps the lower ones valid: removing 1 and 3 takes out 3
  // first, and 1 still names the same row.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    auto row = static_cast<int64_t>(*it);
    if (row >= numberOfRows()) continue;
    if (auto slot = slotAt(row); slot != slots_.end()) {
      // The slot keeps its views until end(), which animates them out or recycles them; the erase
      // also frees the row number for the shift below.
      removed_.emplace_back(std::move(*slot), animation);
      slots_.erase(slot);
    }
    if (selection_.contains(row)) selectionTouched_ = true;
    heights_.remove(static_cast<size_t>(row));
    shiftRowsFrom(row + 1, -1);
    selection_.remove(row, numberOfRows());
    if (animates(animation)) batchAnimates_ = true;
  }
  end();
}

void TableView::moveRowAtIndex(int64_t from, int64_t to) {
  int64_t count = numberOfRows();
  // The second index is the row's place after the move: 1 to 3 turns A B C D E into A C D B E.
  if (from < 0 || from >= count || to < 0 || to >= count || from == to) return;
  begin();
  double height = heights_.height(static_cast<size_t>(from));
  // Noted before the row is taken out, so that a row not yet measured is still measured at its new
  // place.
  bool pending = pendingHeights_.contains(static_cast<size_t>(from));
  std::optional<Slot> moving;
  if (auto slot = slotAt(from); slot != slots_.end()) {
    moving = std::move(*slot);
    // Taken out of slots_ first, or the shifts would renumber the moving row too.
    slots_.erase(slot);
  }
  heights_.remove(static_cast<size_t>(from));
  shiftRowsFrom(from + 1, -1);
  heights_.insert(static_cast<size_t>(to), height);
  shiftRowsFrom(to, 1);
  if (pending) pendingHeights_.add(static_cast<size_t>(to));
  selection_.move(from, to, count);
  if (moving) {
    moving->row = to;
    // The slot goes back in at its sorted place, as the binary search in slotAt() depends on the
    // order.
    auto at = std::lower_bound(slots_.begin(), slots_.end(), to,
                               [](const Slot& s, int64_t r) { return s.row < r; });
    slots_.insert(at, std::move(*moving));
  }
  end();
}

void TableView::noteHeightOfRowsWithIndexesChanged(const IndexSet& rows) {
  for (size_t row : rows.indexes()) {
    if (static_cast<int64_t>(row) < numberOfRows()) heights_.set(row, heightFor(static_cast<int64_t>(row)));
  }
  if (batchDepth_ > 0) return;
  tile();
  // Rows above the first change keep their frames, so place() leaves them alone.
  layOutRows(false);
}

// Views.

std::vector<TableView::Slot>::iterator TableView::slotAt(int64_t row) {
  auto it =
      std::lower_bound(slots_.begin(), slots_.end(), row, [](const Slot& s, int64_t r) { return s.row < r; });
  return it != slots_.end() && it->row == row ? it : slots_.end();
}

std::shared_ptr<View> TableView::makeViewWithIdentifier(const std::string& identifier) {
  auto found = pool_.find(identifier);
  // With none waiting, the caller gets null and has to make a view itself. A view handed out
  // leaves the pool, so the next call does not return it again.
  if (found == pool_.end() || found->second.empty()) return nullptr;
  std::shared_ptr<View> view = std::move(found->second.back());
  found->second.pop_back();
  return view;
}

void TableView::recycle(const std::shared_ptr<View>& view) {
  if (!view) return;
  view->removeFromSuperview();
  if (!view->identifier().empty()) pool_[view->identifier()].push_back(view);
}

void TableView::recycleSlot(Slot& slot) {
  // The cell comes off first, so a pooled row view does not carry it along. One that has since
  // moved to another parent is left alone.
  if (slot.cell && slot.cell->superview() == slot.rowView.get()) recycle(slot.cell);
  if (!slot.rowView) return;
  // The exact type matters: bind() takes these as plain rows, and a subclass would bring its own
  // look.
  if (slot.rowView->identifier().empty() && typeid(*slot.rowView) == typeid(TableRowView)) {
    slot.rowView->removeFromSuperview();
    plainRowViews_.push_back(std::move(slot.rowView));
  } else {
    recycle(slot.rowView);
  }
  slot.cell.reset();
  slot.rowView.reset();
}

TableView::Slot& TableView::bind(int64_t row) {
  // While the count is up, layOutRows() puts itself off, since it rebuilds slots_ and the delegate
  // calls below can set it off.
  const ScopedCount binding(binding_);
  Slot slot;
  slot.row = row;
  if (delegate_) slot.rowView = delegate_->rowViewForRow(*this, row);
  if (!slot.rowView && !plainRowViews_.empty()) {
    slot.rowView = std::move(plainRowViews_.back());
    plainRowViews_.pop_back();
  }
  if (!slot.rowView) slot.rowView = std::make_shared<TableRowView>();
  slot.rowView->setSelectionHighlightStyle(highlightStyle_);
  slot.rowView->setSelected(isRowSelected(row));
  slot.rowView->setEmphasized(emphasized_);
  if (delegate_) {
    ++bindCount_;
    slot.cell = delegate_->viewForTableColumn(*this, &column_, row);
  }
  if (slot.cell && slot.cell->superview() != slot.rowView.get()) slot.rowView->addSubview(slot.cell);
  if (slot.rowView->superview() != this) addSubview(slot.rowView);
  // The place is looked up after the delegate calls, which may have changed slots_. The returned
  // reference holds only until slots_ changes again.
  auto at =
      std::lower_bound(slots_.begin(), slots_.end(), row, [](const Slot& s, int64_t r) { return s.row < r; });
  return *slots_.insert(at, std::move(slot));
}

void TableView::rebind(Slot& slot) {
  const ScopedCount binding(binding_);
  // The old cell is pooled before the delegate is asked, so it can be handed straight back for the
  // same row.
  if (slot.cell && slot.cell->superview() == slot.rowView.get()) recycle(slot.cell);
  slot.cell.reset();
  if (delegate_) {
    ++bindCount_;
    slot.cell = delegate_->viewForTableColumn(*this, &column_, slot.row);
  }
  if (slot.cell && slot.cell->superview() != slot.rowView.get()) slot.rowView->addSubview(slot.cell);
  slot.fresh = true;
}

std::shared_ptr<View> TableView::viewAtRow(int64_t row, bool makeIfNecessary) {
  std::shared_ptr<TableRowView> rowView = rowViewAtRow(row, makeIfNecessary);
  if (!rowView) return nullptr;
  return slotAt(row)->cell;
}

std::shared_ptr<TableRowView> TableView::rowViewAtRow(int64_t row, bool makeIfNecessary) {
  if (row < 0 || row >= numberOfRows()) return nullptr;
  if (auto slot = slotAt(row); slot != slots_.end()) return slot->rowView;
  if (!makeIfNecessary) return nullptr;
  // A row made outside the visible range lasts until the next layOutRows(), unless it holds the
  // first responder.
  Slot& made = bind(row);
  place(made, false);
  return made.rowView;
}

int64_t TableView::rowForView(const View* view) const {
  for (const View* v = view; v != nullptr; v = v->superview()) {
    if (v->superview() != this) continue;
    for (const Slot& slot : slots_) {
      if (slot.rowView.get() == v) return slot.row;
    }
    // A child of the table without a slot, such as a row animating out, has no row number.
    return -1;
  }
  return -1;
}

std::vector<int64_t> TableView::rowsWithViews() const {
  std::vector<int64_t> rows;
  rows.reserve(slots_.size());
  for (const Slot& slot : slots_) rows.push_back(slot.row);
  return rows;
}

// Layout.

void TableView::tile() {
  // What the sizing sets off may ask for another: the delegate changes row heights for the new
  // column width, or a scroller the taller table needs narrows the clip. Those requests are taken
  // up here, pass after pass, until the size holds (a few passes at most: a scroller that comes
  // and goes with the width it takes is cut off).
  if (tiling_) {
    retile_ = true;
    return;
  }
  tiling_ = true;
  for (int pass = 0; pass < kMaxTilePasses; ++pass) {
    retile_ = false;
    ClipView* clip = clipView();
    double width = clip ? clip->bounds().width() : frame().width();
    double height = heights_.totalHeight();
    // Few rows still fill the clip, and the extra height comes on top: rows of 100 in a clip 300
    // high with 20 extra make 320.
    if (clip) height = std::max(height, clip->bounds().height());
    height += extraHeight_;
    Rect f = frame();
    if (f.size != Size{width, height}) {
      View::setFrame(Rect(f.origin, Size{width, height}));
      if (clip) clip->documentFrameDidChange();
    }
    // A fixed column keeps its width. The delegate's answer to a new width can be to change row
    // heights, which brings tile() back in and sets retile_.
    if (!columnWidthFixed_ && column_.width != width) {
      column_.width = width;
      if (delegate_) delegate_->tableViewColumnDidResize(*this);
    }
    if (!retile_) break;
  }
  tiling_ = false;
}

void TableView::layOutRows(bool animate) {
  if (binding_ > 0) {
    // Binding in progress works on slots_, so the layout runs later through layout().
    setNeedsLayout();
    return;
  }
  int64_t count = numberOfRows();
  Rect visible = visibleRect();
  int64_t first = 0;
  int64_t last = -1;
  if (count > 0 && !visible.isEmpty()) {
    first = static_cast<int64_t>(heights_.rowAt(std::max(0.0, visible.minY() - kVisibleMargin)));
    last = std::min(count - 1, static_cast<int64_t>(heights_.rowAt(visible.maxY() + kVisibleMargin)));
  }
  // The row holding the window's first responder keeps its views out of sight: recycled, it would
  // take the keyboard from what the user types in as they scroll to read another row.
  const auto* responder = window() ? dynamic_cast<const View*>(window()->firstResponder()) : nullptr;
  std::vector<Slot> kept;
  kept.reserve(static_cast<size_t>(std::max<int64_t>(0, last - first + 1)));
  for (Slot& slot : slots_) {
    if ((slot.row >= first && slot.row <= last) ||
        (responder != nullptr && responder->isDescendantOf(slot.rowView.get()))) {
      kept.push_back(std::move(slot));
    } else {
      recycleSlot(slot);
    }
  }
  slots_ = std::move(kept);
  // Rows out of range were recycled above before new ones are bound, so their views are ready for
  // reuse.
  for (int64_t row = first; row <= last; ++row) {
    if (slotAt(row) == slots_.end()) bind(row);
  }
  for (Slot& slot : slots_) place(slot, animate);
}

void TableView::place(Slot& slot, bool animate) {
  Rect rect = rectOfRow(slot.row);
  if (slot.rowView->frame() != rect) {
    if (slot.fresh) {
      // A row just bound may carry the frame of its former row; with actions off it appears in
      // place instead of sliding there.
      Transaction still;
      still.setDisableActions(true);
      slot.rowView->setFrame(rect);
    } else if (animate && slot.oldY && *slot.oldY != rect.minY()) {
      // This branch is for a row that had a view at begin() and whose top has moved since.
      Transaction sliding;
      sliding.setAnimationDuration(kRowAnimationDuration);
      slot.rowView->setFrame(rect);
    } else {
      slot.rowView->setFrame(rect);
    }
  }
  if (slot.cell) {
    // Half the spacing lies above the cell and half below: a row 22 high with a spacing of 2 gives
    // a cell at 1 with height 20.
    Rect cell(0, spacing_.height / 2, columnWidth(), std::max(0.0, rect.height() - spacing_.height));
    if (slot.cell->frame() != cell) slot.cell->setFrame(cell);
  }
  slot.fresh = false;
  slot.oldY.reset();
}

void TableView::animateLeaving(Slot slot, uint32_t animation) {
  Layer& layer = slot.rowView->layer();
  // The leaving row stays a subview of the table, which keeps it alive meanwhile; the completion,
  // which its own layer holds, names it weakly.
  std::weak_ptr<View> table = weak_from_this();
  std::weak_ptr<TableRowView> rowView = slot.rowView;
  std::weak_ptr<View> cell = slot.cell;
  auto done = [table, rowView, cell](bool) {
    auto self = std::static_pointer_cast<TableView>(table.lock());
    Slot leaving;
    leaving.rowView = rowView.lock();
    leaving.cell = cell.lock();
    // If the table is gone by then, there is no pool to return the views to and nothing is done.
    if (self && leaving.rowView) self->recycleSlot(leaving);
  };
  Point offset = slideOffset(animation, slot.rowView->frame(), false);
  // A slide that does not also fade ends the row; otherwise the fade does (the gap effect alone
  // fades too).
  bool fade = (animation & kTableViewAnimationEffectFade) != 0 || offset == Point{0, 0};
  if (offset != Point{0, 0}) {
    Point at = layer.position();
    Animation slide =
        Animation::basic("position", at, Point{at.x + offset.x, at.y + offset.y}, kRowAnimationDuration);
    // One of the two animations carries the completion, so the slot is recycled once even when the
    // row slides and fades.
    if (!fade) slide.completion = done;
    layer.addAnimation(std::move(slide), "tableLeave.position");
  }
  if (fade) {
    Animation fading = Animation::basic("opacity", 1.0, 0.0, kRowAnimationDuration);
    fading.completion = done;
    layer.addAnimation(std::move(fading), "tableLeave.opacity");
  }
}

void TableView::layout() {
  tile();
  layOutRows(false);
}

void TableView::visibleRectDidChange() {
  if (tiling_) {
    retile_ = true;  // the clip changed under the sizing: size again
    return;
  }
  // end() lays out for the batch; doing it here would bind rows halfway through the changes.
  if (batchDepth_ > 0) return;
  tile();
  layOutRows(false);
}

void TableView::setFrame(const Rect& frame) {
  View::setFrame(frame);
  if (tiling_) return;
  // Inside a clip view, tile() works the size out afresh from the rows and the clip, so the origin
  // is what lasts of the given frame.
  tile();
  layOutRows(false);
}

// Geometry.

Rect TableView::rectOfRow(int64_t row) const {
  if (row < 0 || row >= numberOfRows()) return Rect();
  auto r = static_cast<size_t>(row);
  return Rect(0, heights_.offsetOf(r), bounds().width(), heights_.height(r));
}

int64_t TableView::rowAtPoint(Point point) const {
  if (point.x < 0 || point.x >= bounds().width() || point.y < 0) return -1;
  auto row = static_cast<int64_t>(heights_.rowAt(point.y));
  return row < numberOfRows() ? row : -1;
}

RowRange TableView::rowsInRect(const Rect& rect) const {
  int64_t count = numberOfRows();
  if (count == 0 || rect.isEmpty() || rect.maxY() <= 0 || rect.minY() >= heights_.totalHeight()) return {};
  auto first = static_cast<int64_t>(heights_.rowAt(std::max(0.0, rect.minY())));
  // With rows 20 high, a rectangle from 20 to 40 reaches row 2 here, whose top is 40; the check
  // below drops it and leaves row 1.
  auto last = std::min(count - 1, static_cast<int64_t>(heights_.rowAt(rect.maxY())));
  // A row that starts where the rectangle ends is not in it.
  if (last > first && heights_.offsetOf(static_cast<size_t>(last)) >= rect.maxY()) --last;
  return {first, last - first + 1};
}

void TableView::scrollRowToVisible(int64_t row) {
  ClipView* clip = clipView();
  Rect rect = rectOfRow(row);
  if (clip == nullptr || rect.isEmpty()) return;
  Rect shown = convertRectFromView(clip->bounds(), clip);
  double y = shown.minY();
  if (rect.minY() < shown.minY() || rect.height() > shown.height()) {
    y = rect.minY();
  } else if (rect.maxY() > shown.maxY()) {
    // The least scroll that shows the row's end: with 100 to 200 visible, a row from 190 to 210
    // gives 210 - 100 = 110.
    y = rect.maxY() - shown.height();
  }
  if (y == shown.minY()) return;
  Point to = convertPointToView(Point{shown.minX(), y}, clip);
  clip->scrollToPoint(to);
}

// Selection.

int64_t TableView::selectedRow() const {
  if (selection_.rows().isEmpty()) return -1;
  if (selection_.contains(selection_.target())) return selection_.target();
  // When the target is not among the selected rows, the highest selected one answers.
  return static_cast<int64_t>(*selection_.rows().last());
}

void TableView::showSelection() {
  for (Slot& slot : slots_) {
    slot.rowView->setSelected(isRowSelected(slot.row));
    slot.rowView->setEmphasized(emphasized_);
  }
}

void TableView::setEmphasized(bool emphasized) {
  if (emphasized == emphasized_) return;
  emphasized_ = emphasized;
  showSelection();
}

bool TableView::becomeFirstResponder() {
  setEmphasized(window() != nullptr && window()->isKeyWindow());
  return true;
}

bool TableView::resignFirstResponder() {
  setEmphasized(false);
  return true;
}

void TableView::viewDidMoveToWindow() {
  // Observers of the former window go first, so its key changes no longer reach this table.
  NotificationCenter& center = NotificationCenter::defaultCenter();
  // Only the table's own: a subclass may observe other things.
  center.removeObserver(this, kWindowDidBecomeKeyNotification, nullptr);
  center.removeObserver(this, kWindowDidResignKeyNotification, nullptr);
  Window* w = window();
  setEmphasized(w != nullptr && w->isKeyWindow() && w->firstResponder() == this);
  if (w == nullptr) return;
  // The table itself has to be the first responder; a text editor inside a cell does not count.
  center.addObserver(this, kWindowDidBecomeKeyNotification, w,
                     [this](const Notification&) { setEmphasized(window()->firstResponder() == this); });
  center.addObserver(this, kWindowDidResignKeyNotification, w, [this](const Notification&) { setEmphasized(false); });
}

void TableView::selectionChanged(const IndexSet& before) {
  showSelection();
  if (batchDepth_ > 0) {
    // One notification follows from end() for the whole batch, however many calls came.
    selectionTouched_ = selectionTouched_ || before != selection_.rows();
    return;
  }
  if (before != selection_.rows() && delegate_) delegate_->tableViewSelectionDidChange(*this);
}

void TableView::selectRowIndexes(const IndexSet& rows, bool extend) {
  IndexSet before = selection_.rows();
  IndexSet chosen = rows;
  // A single-selection table keeps the highest of the rows asked for.
  if (!allowsMultiple_ && chosen.count() > 1) chosen = IndexSet(*chosen.last());
  selection_.select(chosen, extend && allowsMultiple_, numberOfRows());
  selectionChanged(before);
}

void TableView::deselectRow(int64_t row) {
  IndexSet before = selection_.rows();
  if (!allowsEmpty_ && before.count() == 1 && selection_.contains(row)) return;
  selection_.deselect(row);
  selectionChanged(before);
}

void TableView::deselectAll() {
  if (!allowsEmpty_) return;
  IndexSet before = selection_.rows();
  selection_.clear(numberOfRows());
  selectionChanged(before);
}

void TableView::selectAll() {
  if (!allowsMultiple_) return;
  IndexSet before = selection_.rows();
  selection_.selectAll(numberOfRows());
  selectionChanged(before);
}

bool TableView::selectable(int64_t row) { return !delegate_ || delegate_->shouldSelectRow(*this, row); }

void TableView::clickRow(int64_t row, uint64_t modifiers) {
  IndexSet before = selection_.rows();
  int64_t count = numberOfRows();
  // Without multiple selection the modifiers are ignored and the click counts as a plain one.
  // Command wins over shift when both are held.
  bool command = allowsMultiple_ && (modifiers & kCommandKeyMask) != 0;
  bool shift = allowsMultiple_ && (modifiers & kShiftKeyMask) != 0;
  if (command) {
    if (selection_.contains(row)) {
      if (allowsEmpty_ || before.count() > 1) selection_.deselect(row);
    } else if (selectable(row)) {
      selection_.commandClick(row, count);
    }
  } else if (shift) {
    selection_.extendTo(row, count);
  } else if (selectable(row)) {
    selection_.click(row, count);
  }
  selectionChanged(before);
}

// Events.

void TableView::mouseDown(const Event& event) {
  // A click on a cell that does not take the keyboard (a label) still gives it to the table. The
  // responder that lets go may take the table out of the window (held meanwhile: with it may go
  // the table's last owner); then the click is the window's.
  if (Window* w = window(); w != nullptr && w->firstResponder() != this) {
    std::shared_ptr<View> keep = weak_from_this().lock();
    w->makeFirstResponder(this);
    if (window() != w) return;
  }
  Point point = convertPointFromView(event.locationInWindow, nullptr);
  pressRow_ = rowAtPoint(point);
  pressPoint_ = point;
  dragging_ = false;
  if (pressRow_ >= 0) {
    clickRow(pressRow_, event.modifierFlags);
  } else if ((event.modifierFlags & kDeviceIndependentModifierMask) == 0) {
    deselectAll();
  }
}

void TableView::mouseDragged(const Event& event) {
  Point point = convertPointFromView(event.locationInWindow, nullptr);
  if (!dragging_) {
    if (pressRow_ < 0 || dataSource_ == nullptr) return;
    if (std::hypot(point.x - pressPoint_.x, point.y - pressPoint_.y) < kDragThreshold) return;
    // The press has already gone through clickRow(), so the row can be missing from the selection,
    // for instance when the delegate refused it or a command-click turned it off; then it is
    // dragged alone.
    IndexSet rows = isRowSelected(pressRow_) ? selection_.rows() : IndexSet(static_cast<size_t>(pressRow_));
    DragPayload payload;
    if (!dataSource_->writeRowsWithIndexes(*this, rows, payload)) {
      // A refusal ends the attempt: without a pressed row the data source is not asked again until
      // the next press.
      pressRow_ = -1;
      return;
    }
    dragging_ = true;
    drag_ = DraggingInfo{std::move(payload), kDragOperationEvery, this, event.locationInWindow};
  }
  drag_.locationInWindow = event.locationInWindow;
  // A drop is considered only when the payload has one of the types in draggedTypes_; otherwise
  // dropRow_ is -1 and mouseUp() drops nothing.
  bool accepted = std::any_of(draggedTypes_.begin(), draggedTypes_.end(),
                              [this](const std::string& type) { return drag_.payload.hasType(type); });
  dropRow_ = accepted ? dropRowAt(point) : -1;
  dropOperation_ = accepted ? dataSource_->validateDrop(*this, drag_, dropRow_, TableDropOperation::kAbove)
                            : kDragOperationNone;
  setNeedsDisplay();
}

void TableView::mouseUp(const Event& event) {
  if (dragging_) {
    // Run once more so that the drop row and its validation match the point of release.
    mouseDragged(event);
    if (dropRow_ >= 0 && dropOperation_ != kDragOperationNone) {
      dataSource_->acceptDrop(*this, drag_, dropRow_, TableDropOperation::kAbove);
    }
  }
  dragging_ = false;
  pressRow_ = -1;
  dropRow_ = -1;
  dropOperation_ = kDragOperationNone;
  drag_ = DraggingInfo{};
}

int64_t TableView::dropRowAt(Point point) const {
  int64_t count = numberOfRows();
  if (point.y <= 0) return 0;
  auto row = static_cast<int64_t>(heights_.rowAt(point.y));
  if (row >= count) return count;
  auto r = static_cast<size_t>(row);
  // The result is a gap between rows, 0 to count. With row 2 from 40 to 60, a point at 49 gives 2
  // and one at 51 gives 3.
  return point.y > heights_.offsetOf(r) + heights_.height(r) / 2 ? row + 1 : row;
}

bool TableView::keyDown(const Event& event) {
  char32_t key = event.firstCharacterIgnoringModifiers();
  bool other = (event.modifierFlags & (kCommandKeyMask | kControlKeyMask | kOptionKeyMask)) != 0;
  if ((key != kUpArrowCharacter && key != kDownArrowCharacter) || other) return View::keyDown(event);
  int64_t count = numberOfRows();
  if (count == 0) return true;
  IndexSet before = selection_.rows();
  bool down = key == kDownArrowCharacter;
  if (allowsMultiple_ && (event.modifierFlags & kShiftKeyMask) != 0) {
    down ? selection_.moveDown(true, count) : selection_.moveUp(true, count);
  } else {
    int64_t row = down ? selection_.rowAfterDown(count) : selection_.rowAfterUp(count);
    // A row the delegate refuses stops the move; the row after it is not tried.
    if (selectable(row)) selection_.click(row, count);
  }
  selectionChanged(before);
  scrollRowToVisible(selection_.target());
  return true;
}

}  // namespace kui
