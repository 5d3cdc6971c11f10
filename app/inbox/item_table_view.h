// The inbox list's views beside its rows (item_cell_view.h):
//   ItemTableView   the table: white under its rows, and every mouse-down, drag and mouse-up goes
//                   to its view controller (the inbox list controller) instead of the table's own
//                   click selection and drag tracking, so the controller alone decides what a
//                   press does (a click, a swipe, a multi-selection);
//   ItemHeaderView  the blank row at the top of the list;
//   ItemFooterView  the load-more row at the bottom: two lines of grey text, the second with the
//                   server's count of the place.
//
// Ownership: made with std::make_shared; rows are the table's. Threads: main thread only.
#pragma once

#include <string>

#include "app/controls/table_view.h"
#include "app/inbox/ks_multi_selectable_table_view_controller.h"
#include "ui/kit/attributed_text.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/event.h"
#include "ui/kit/geometry.h"

namespace kestrun {

class ItemTableView : public KSTableView {
 public:
  using KSTableView::KSTableView;

  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;
  void mouseDown(const kui::Event& event) override;
  void mouseDragged(const kui::Event& event) override;
  void mouseUp(const kui::Event& event) override;
};

class ItemHeaderView : public KSMultiSelectableTableViewCell {
 public:
  using KSMultiSelectableTableViewCell::KSMultiSelectableTableViewCell;

  void redraw() override {}
};

class ItemFooterView : public KSMultiSelectableTableViewCell {
 public:
  // Where the two lines are drawn, in the row's (top-left) coordinates.
  static constexpr kui::Rect kLoadMoreTextRect{32, 16, 272, 52};
  static constexpr kui::Rect kServerCountTextRect{32, 68, 272, 12};

  // Layer z position 100, above the rows that slide under it.
  ItemFooterView();

  const std::string& loadMoreText() const { return loadMoreText_; }
  void setLoadMoreText(std::string text);
  const std::string& numMessagesOnServerText() const { return numMessagesOnServerText_; }
  void setNumMessagesOnServerText(std::string text);

  // The footer has no selected look.
  void redraw() override {}
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

  // The attributes of the first and of the second line.
  static const kui::TextAttributes& loadMoreAttributes();
  static const kui::TextAttributes& serverCountAttributes();

 private:
  std::string loadMoreText_;
  std::string numMessagesOnServerText_;
};

}  // namespace kestrun
