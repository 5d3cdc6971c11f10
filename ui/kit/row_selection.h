// The selected rows of a list and the rules by which clicks and arrow keys change them, kept apart
// from any view so that a table and a controller that keeps its own selection apply the same rules.
//
// A selection is a set of rows with two ends of a range: the anchor, which stays where a range
// began, and the target, which moves. Rows count from 0 to count - 1; anchor and target are held
// within them (0 for an empty list).
//
//   click                 the row alone; anchor and target move to it
//   command-click         toggles the row; a row added becomes anchor and target
//   shift-click           extendTo(row)
//   extendTo(row)         the old anchor-to-target range leaves the selection, the range from
//                         the anchor to the row joins it, the target moves to the row; rows added
//                         by command-click outside the old range stay
//   down / up             the row after the last selected row, or (up) before it, alone; up
//                         from two or more rows goes above the first one; from an empty
//                         selection, down takes the first row and up the last; the ends hold
//   shift-down / -up      extendTo(target + 1) or extendTo(target - 1)
//   select all            every row; anchor 0, target the last row
//
// Rows inserted and removed keep the selection on the same items: insert(at) moves selected rows
// at and after `at` down by one; remove(at) drops `at` and moves the rows after it up; move(from,
// to) carries the row's selected state along. Plain value; one thread at a time.
#pragma once

#include <cstdint>

#include "ui/kit/index_set.h"

namespace kui {

class RowSelection {
 public:
  const IndexSet& rows() const { return rows_; }
  int64_t anchor() const { return anchor_; }
  int64_t target() const { return target_; }
  bool contains(int64_t row) const { return row >= 0 && rows_.contains(static_cast<size_t>(row)); }

  // Replaces (or, extending, adds to) the selection; rows at or past `count` are dropped. Without
  // extension anchor and target move to the last row given.
  void select(const IndexSet& rows, bool extend, int64_t count);
  void deselect(int64_t row) { rows_.remove(static_cast<size_t>(row)); }
  void clear(int64_t count);

  void click(int64_t row, int64_t count);
  void commandClick(int64_t row, int64_t count);
  void extendTo(int64_t row, int64_t count);
  void moveDown(bool extend, int64_t count);
  void moveUp(bool extend, int64_t count);
  void selectAll(int64_t count);

  void insert(int64_t at, int64_t count);
  void remove(int64_t at, int64_t count);
  void move(int64_t from, int64_t to, int64_t count);

  // The row a single click or key would select next, without changing anything: for
  // shouldSelectRow-style checks.
  int64_t rowAfterDown(int64_t count) const;
  int64_t rowAfterUp(int64_t count) const;

 private:
  static int64_t nearest(int64_t row, int64_t count);
  void setEnds(int64_t row, int64_t count) { anchor_ = target_ = nearest(row, count); }

  IndexSet rows_;
  int64_t anchor_ = 0;
  int64_t target_ = 0;
};

}  // namespace kui
