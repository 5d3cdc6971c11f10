/*
 * Lays out the defer grid's cells, moves a highlight among them with the arrows and reports a
 * single pick to the delegate. A click and Return or Space meet in cellDidPressed, where chosen_
 * closes the grid to further input. The last type is held in one static shared by the grids, which
 * is how a new grid knows where to open. selectedCellIndex_ must name a filled place once the
 * constructor is done, as the key handlers use its cell without a null test.
 */
#include "app/inbox/pickers/defer_picker_grid_view.h"

#include "app/bridge/lib_kestrun.h"
#include "app/controls/selectable_table.h"

namespace kestrun {
namespace {

// Main thread only, as every view.
int& lastChosenType() {
  static int type = DeferPickerGridView::kSnoozeTypeLaterToday;
  return type;
}

// One axis of a place's frame: {origin, length, border before, border after}.
struct Span {
  double origin;
  double length;
  bool before;
  bool after;
};

// Index 0 starts at -1, so it is cut to 0-100 and then lengthened to 0-101 with a border after it.
// Index 1 gives 100-202 with both borders. Index 2 gives 201-302, and since 303 is not below 302
// it is not lengthened and has no border after it.
Span spanOf(int index) {
  const double step = 101;
  Span span{step * index - 1, step, true, false};
  if (!(span.origin > 0)) span = {0, step - 1, false, false};
  if (span.origin + span.length + 1 < DeferPickerGridView::kGridSize) {
    span.length += 1;
    span.after = true;
  }
  return span;
}

}  // namespace

DeferPickerGridView::DeferPickerGridView(const kui::Rect& /*ignored*/)
    : kui::View(kui::Rect({0, 0}, {kGridSize, kGridSize})),
      deferOptions_(kDeferOptions.begin(), kDeferOptions.end()),
      selectedCellIndex_(kNotFound) {
  cells_.reserve(kPlaces);
  const bool showsMobile = Api::userHasMobileKestrunApp();
  for (int place = 0; place < kPlaces; ++place) {
    const int type = deferOptions_[place];
    if (type == kSnoozeTypeMobile && !showsMobile) continue;
    const PlaceLayout layout = layoutOfPlace(place);
    auto cell = std::make_shared<DeferPickerGridCell>(layout.frame, type);
    cell->setDelegate(this);
    cell->setHasTopBorder(layout.top);
    cell->setHasBottomBorder(layout.bottom);
    cell->setHasLeftBorder(layout.left);
    cell->setHasRightBorder(layout.right);
    // The raw pointer is taken before the move below empties the local one; cells_ keeps the cell
    // alive for it.
    places_[place] = cell.get();
    addSubview(cell);
    cells_.push_back(std::move(cell));
  }
  for (int place = 0; place < kPlaces; ++place) {
    if (places_[place] && places_[place]->snoozeType() == lastChosenType()) {
      selectedCellIndex_ = place;
      break;
    }
  }
  // Place 0 is safe to fall back on, because the Mobile place is the one that can be empty. The
  // stored type is left alone: 12 stays stored while "Later Today" is highlighted.
  if (selectedCellIndex_ == kNotFound) selectedCellIndex_ = 0;
  places_[selectedCellIndex_]->setState(DeferPickerGridCell::kStateHighlighted);
}

// Cells are shared, so one may outlive the grid; it must not keep a pointer to it.
DeferPickerGridView::~DeferPickerGridView() {
  for (const std::shared_ptr<DeferPickerGridCell>& cell : cells_) cell->setDelegate(nullptr);
}

int DeferPickerGridView::lastChosenSnoozeType() { return lastChosenType(); }

void DeferPickerGridView::resetLastChosenSnoozeType() { lastChosenType() = kSnoozeTypeLaterToday; }

// Column is the remainder and row the quotient: place 5 is column 2 of row 1, at (201, 100), 101
// wide and 102 high, with all borders but the right.
DeferPickerGridView::PlaceLayout DeferPickerGridView::layoutOfPlace(int place) {
  const Span x = spanOf(place % 3);
  const Span y = spanOf(place / 3);
  return {kui::Rect({x.origin, y.origin}, {x.length, y.length}), y.before, y.after, x.before, x.after};
}

DeferPickerGridCell* DeferPickerGridView::cellAtPlace(int64_t place) const {
  if (place < 0 || place >= kPlaces) return nullptr;
  return places_[place];
}

void DeferPickerGridView::cellDidPressed(DeferPickerGridCell& cell) {
  if (chosen_) return;
  chosen_ = true;
  // The highlight is cleared first, so that when the pressed cell is the highlighted one it still
  // ends up chosen.
  places_[selectedCellIndex_]->setState(DeferPickerGridCell::kStateNormal);
  lastChosenType() = cell.snoozeType();
  cell.setState(DeferPickerGridCell::kStateChosen);
  if (delegate_) delegate_->didChooseSnoozeType(cell.snoozeType());
}

int64_t DeferPickerGridView::placeAfterArrow(char32_t arrow) const {
  // The step of the arrow and whether a place may take it (it stays in the grid and its row).
  int step = 0;
  bool (*fits)(int64_t) = nullptr;
  switch (arrow) {
    case kui::kUpArrowCharacter:
      step = -3;
      fits = [](int64_t place) { return place >= 0; };
      break;
    case kui::kDownArrowCharacter:
      step = 3;
      fits = [](int64_t place) { return place < kPlaces; };
      break;
    case kui::kLeftArrowCharacter:
      step = -1;
      fits = [](int64_t place) { return place % 3 != 2 && place >= 0; };
      break;
    case kui::kRightArrowCharacter:
      step = 1;
      fits = [](int64_t place) { return place % 3 != 0; };
      break;
    default:
      return selectedCellIndex_;
  }
  // The bounds test runs before places_ is read. Without Mobile, Down from 4 passes the empty 7,
  // finds 10 outside the grid and stays at 4. Left from 3 stops at 2, whose remainder shows it
  // belongs to the row above.
  for (int64_t place = selectedCellIndex_ + step; fits(place); place += step) {
    if (places_[place]) return place;
  }
  return selectedCellIndex_;
}

bool DeferPickerGridView::performKeyEquivalent(const kui::Event& event) {
  const char32_t key = event.firstCharacterIgnoringModifiers();
  if (key < kui::kUpArrowCharacter || key > kui::kRightArrowCharacter)
    return kui::View::performKeyEquivalent(event);
  const int64_t place = placeAfterArrow(key);
  // The old cell must be reset before the index moves on, or its highlight would stay behind.
  if (!chosen_ && place != selectedCellIndex_) {
    places_[selectedCellIndex_]->setState(DeferPickerGridCell::kStateNormal);
    selectedCellIndex_ = place;
    places_[place]->setState(DeferPickerGridCell::kStateHighlighted);
    lastChosenType() = places_[place]->snoozeType();
  }
  return true;
}

bool DeferPickerGridView::keyDown(const kui::Event& event) {
  if (event.keyCode != kui::keycode::kReturn && event.keyCode != kui::keycode::kSpace) {
    return kui::View::keyDown(event);
  }
  // Goes through the same path as a click, so a repeated key after a pick does nothing but still
  // counts as handled.
  cellDidPressed(*places_[selectedCellIndex_]);
  return true;
}

}  // namespace kestrun
