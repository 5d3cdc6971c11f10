// The selection rules shared by tables and list controllers: clicks with modifiers, arrows with and
// without shift, select all, and the anchor and target through inserts and removals.
#include "ui/kit/row_selection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using kui::IndexSet;
using kui::RowSelection;

// Builds the expected set from literal row numbers; the order they are written in does not matter
// to the comparison.
IndexSet rows(std::initializer_list<size_t> all) {
  IndexSet set;
  for (size_t r : all) set.add(r);
  return set;
}

// Ten rows, so the last one is row 9. The count is passed with each call that changes the
// selection, and it decides where a move has to stop.
constexpr int64_t kCount = 10;

// One table entry: the steps run on a new selection, then the rows and both ends are compared. The
// anchor is the end that stays put while a range is extended, the target the end that moves.
struct SelectionCase {
  std::string name;
  std::function<void(RowSelection&)> steps;
  IndexSet expected;
  int64_t anchor;
  int64_t target;
};

TEST(RowSelectionTest, ClicksArrowsAndSelectAll) {
  std::vector<SelectionCase> cases = {
      {"click", [](RowSelection& s) { s.click(4, kCount); }, rows({4}), 4, 4},
      {"down from nothing takes the first row", [](RowSelection& s) { s.moveDown(false, kCount); }, rows({0}),
       0, 0},
      {"up from nothing takes the last row", [](RowSelection& s) { s.moveUp(false, kCount); }, rows({9}), 9,
       9},
      {"down at the last row holds",
       [](RowSelection& s) {
         s.click(9, kCount);
         s.moveDown(false, kCount);
       },
       rows({9}), 9, 9},
      {"up at the first row holds",
       [](RowSelection& s) {
         s.click(0, kCount);
         s.moveUp(false, kCount);
       },
       rows({0}), 0, 0},
      {"up from a range goes above its first row",
       [](RowSelection& s) {
         s.click(4, kCount);
         s.extendTo(7, kCount);
         // The range is 4 to 7 with the target at 7. A plain up starts from the lowest selected
         // row, giving 3; starting from the target would give 6.
         s.moveUp(false, kCount);
       },
       rows({3}), 3, 3},
      {"down from a range goes below its last row",
       [](RowSelection& s) {
         s.click(4, kCount);
         s.extendTo(7, kCount);
         s.moveDown(false, kCount);
       },
       rows({8}), 8, 8},
      {"shift-click grows and shrinks from the anchor",
       [](RowSelection& s) {
         s.click(3, kCount);
         s.extendTo(6, kCount);
         // The range is rebuilt from anchor 3 and not added to, so rows 5 and 6 drop out.
         s.extendTo(4, kCount);
       },
       rows({3, 4}), 3, 4},
      {"shift-click past the anchor turns the range",
       [](RowSelection& s) {
         s.click(3, kCount);
         s.extendTo(6, kCount);
         // The anchor stays at 3 while the target crosses it: 3 to 6 becomes 1 to 3.
         s.extendTo(1, kCount);
       },
       rows({1, 2, 3}), 3, 1},
      {"command-click keeps its row through range changes",
       [](RowSelection& s) {
         s.click(3, kCount);
         s.extendTo(5, kCount);
         s.commandClick(8, kCount);  // anchor and target move to 8
         // Only the range from the new anchor 8 is redrawn, so 3 to 5 stay selected.
         s.extendTo(9, kCount);
         s.commandClick(4, kCount);  // removes 4, ends stay at 8 and 9
       },
       rows({3, 5, 8, 9}), 8, 9},
      {"shift-arrows extend from the anchor",
       [](RowSelection& s) {
         s.click(5, kCount);
         s.moveDown(true, kCount);
         s.moveDown(true, kCount);
         // The target goes 5, 6, 7 and back to 6, and row 7 is dropped.
         s.moveUp(true, kCount);
       },
       rows({5, 6}), 5, 6},
      {"select all, then shift-up drops the last row",
       [](RowSelection& s) {
         s.selectAll(kCount);
         // Selecting all puts the anchor at 0 and the target at 9, so shift-up moves the target to
         // 8.
         s.moveUp(true, kCount);
       },
       IndexSet::range(0, 9), 0, 8},
      {"nothing happens in an empty list",
       [](RowSelection& s) {
         // Both ends read 0 here although no row is selected, so an anchor of 0 alone does not
         // mean that row 0 is selected.
         s.moveDown(false, 0);
         s.click(0, 0);
         s.selectAll(0);
       },
       IndexSet(), 0, 0},
  };
  for (const SelectionCase& c : cases) {
    RowSelection selection;
    c.steps(selection);
    EXPECT_EQ(selection.rows(), c.expected) << c.name;
    EXPECT_EQ(selection.anchor(), c.anchor) << c.name;
    EXPECT_EQ(selection.target(), c.target) << c.name;
  }
}

TEST(RowSelectionTest, CommandClickAddsAndMovesTheEnds) {
  RowSelection s;
  s.click(3, kCount);
  s.commandClick(7, kCount);
  EXPECT_EQ(s.rows(), rows({3, 7}));
  EXPECT_EQ(s.anchor(), 7);
  s.commandClick(3, kCount);  // removing leaves the ends where they are
  EXPECT_EQ(s.rows(), rows({7}));
  EXPECT_EQ(s.anchor(), 7);
}

TEST(RowSelectionTest, FollowsItsRowsThroughInsertsRemovesAndMoves) {
  RowSelection s;
  s.click(4, kCount);
  s.extendTo(6, kCount);  // 4..6, anchor 4, target 6
  // The count passed is the one after the change: 11 here, then 10 and 9 for the removals. A row
  // inserted above the selection shifts its rows and both ends down by one.
  s.insert(2, kCount + 1);
  EXPECT_EQ(s.rows(), rows({5, 6, 7}));
  EXPECT_EQ(s.anchor(), 5);
  EXPECT_EQ(s.target(), 7);
  // Row 7 slides into the gap at 6, so 5 to 7 becomes 5 and 6.
  s.remove(6, kCount);  // a selected row goes
  EXPECT_EQ(s.rows(), rows({5, 6}));
  s.remove(0, kCount - 1);
  EXPECT_EQ(s.rows(), rows({4, 5}));
  // Taking row 5 out leaves 4 selected; putting it back at 1 pushes 4 to 5.
  s.move(5, 1, kCount - 1);  // the selected row moves up and stays selected
  EXPECT_EQ(s.rows(), rows({1, 5}));
  // Row 2 leaves from between the selected rows: 1 stays and 5 becomes 4.
  s.move(2, 8, kCount - 1);  // an unselected row moves across the selection
  EXPECT_EQ(s.rows(), rows({1, 4}));
}

}  // namespace
