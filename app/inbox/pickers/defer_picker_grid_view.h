// The defer grid: the snooze options in a 3 x 3 grid of 302 x 302 points, picked with a click, or
// with the arrows and Return or Space. Places, row by row: 0 "Later Today" (snooze type 2), 1 "This
// Evening" (3), 2 "Tomorrow" (4), 3 "This Weekend" or "Next Weekend" (5), 4 "Next Week" (6), 5 "In a
// Month" (7), 6 "Someday" (8), 7 "Mobile" (12), 8 "Pick Date" (9). Places are fixed: without the
// mobile application (Api::userHasMobileKestrunApp) place 7 stays empty and "Pick Date" stays in
// the bottom-right corner.
//
// Frames: columns span 0-101, 100-202 and 201-302, rows alike, so that neighbouring cells overlap by
// one point and draw their borders on the same line; the outer edge has none.
//
// Highlight: the grid opens on the option of the class-wide last chosen type (2 when the process
// starts), or on place 0 when that option is not shown. Every pick and every arrow move stores the
// type it lands on; it lives for the process and is not saved.
//
// Keyboard: the arrows come as key equivalents and move the highlight one place, holding at the
// edges; a move that would land on the empty Mobile place goes on to the next place that way (Right
// from 6 gives 8, Left from 8 gives 6) and holds when there is none. Every arrow counts as handled,
// also when nothing moved. Return and Space (key-downs; the grid takes the first responder) press
// the highlighted cell.
//
// A press (a click or Return/Space) shows the pressed cell chosen, the highlighted one normal, and
// tells the delegate the type. One grid gives one answer: after a press, presses, clicks and arrows
// change nothing (the arrows still count as handled).
//
// Ownership: made with std::make_shared; the grid owns its cells (as subviews) and is their
// delegate; its own delegate is not owned and is cleared by its owner before it goes.
// Threads: main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/inbox/pickers/defer_picker_grid_cell.h"
#include "ui/kit/event.h"
#include "ui/kit/geometry.h"
#include "ui/kit/view.h"

namespace kestrun {

class DeferPickerGridViewDelegate {
 public:
  // A `SnoozeType`; 9 is "Pick Date", for which the owner shows a calendar.
  virtual void didChooseSnoozeType(int snoozeType) = 0;

 protected:
  ~DeferPickerGridViewDelegate() = default;
};

class DeferPickerGridView : public kui::View, public DeferPickerGridCellDelegate {
 public:
  static constexpr double kGridSize = 302;
  static constexpr int kPlaces = 9;
  static constexpr int kSnoozeTypeLaterToday = 2;
  static constexpr int kSnoozeTypeThisWeekend = 5;
  static constexpr int kSnoozeTypePickDate = 9;
  static constexpr int kSnoozeTypeMobile = 12;
  // The types in place order.
  static constexpr std::array<int, kPlaces> kDeferOptions = {2, 3, 4, 5, 6, 7, 8, 12, 9};

  // Always 302 x 302 at the origin; the frame given is ignored.
  DeferPickerGridView() : DeferPickerGridView(kui::Rect()) {}
  explicit DeferPickerGridView(const kui::Rect& ignored);
  ~DeferPickerGridView() override;

  // The type the next grid highlights; 2 until something is picked or moved to.
  static int lastChosenSnoozeType();
  // Back to 2, as a new process starts: for tests.
  static void resetLastChosenSnoozeType();

  // The frame of a place (0 to 8) and the borders its cell draws.
  struct PlaceLayout {
    kui::Rect frame;
    bool top = false;
    bool bottom = false;
    bool left = false;
    bool right = false;
  };
  static PlaceLayout layoutOfPlace(int place);

  const std::vector<int>& deferOptions() const { return deferOptions_; }
  // The cells shown, in place order.
  const std::vector<std::shared_ptr<DeferPickerGridCell>>& cells() const { return cells_; }
  // The cell at a place; null for an empty place or one outside 0 to 8.
  DeferPickerGridCell* cellAtPlace(int64_t place) const;
  // The highlighted place.
  int64_t selectedCellIndex() const { return selectedCellIndex_; }

  DeferPickerGridViewDelegate* delegate() const { return delegate_; }
  void setDelegate(DeferPickerGridViewDelegate* delegate) { delegate_ = delegate; }

  void cellDidPressed(DeferPickerGridCell& cell) override;
  bool acceptsFirstResponder() const override { return true; }
  bool performKeyEquivalent(const kui::Event& event) override;
  bool keyDown(const kui::Event& event) override;

 private:
  // The place an arrow leads to from the highlighted one: the same place when it leads nowhere.
  int64_t placeAfterArrow(char32_t arrow) const;

  std::vector<int> deferOptions_;
  std::vector<std::shared_ptr<DeferPickerGridCell>> cells_;
  std::array<DeferPickerGridCell*, kPlaces> places_{};  // the cell of each place, null where empty
  int64_t selectedCellIndex_;
  bool chosen_ = false;
  DeferPickerGridViewDelegate* delegate_ = nullptr;
};

}  // namespace kestrun
