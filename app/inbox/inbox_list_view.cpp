/*
 * Paints the inbox rows directly into the view, with the title as its one subview. layout() places
 * the title and rowRect() stacks the rows from the title's bottom edge, so row positions are
 * current only after a layout pass. setLines() and layout() just request a redraw; drawRect() then
 * works from the stored lines and the present geometry.
 */
#include "app/inbox/inbox_list_view.h"

#include <utility>

#include "app/controls/palette.h"
#include "app/controls/text_drawing.h"
#include "app/controls/typography.h"
#include "ui/kit/draw_context.h"

namespace kestrun {
namespace {

constexpr double kInset = 12;
constexpr double kLineHeight = 18;

void drawLine(kui::DrawContext& context, const std::string& text, const kui::Rect& rect,
              const kui::Font& font, const kui::Color& color) {
  drawInRectWithOptions(context, text, rect, font, color,
                        kui::TextDrawOptions{.maxLines = 1, .truncation = kui::Truncation::kTail});
}

}  // namespace

InboxListView::InboxListView() : title_(kui::Label::labelWithString("Inbox")) {
  title_->setFont(PellavineFont::h2());
  title_->setTextColor(PellavineColor::inboxCellMainTitleColor());
  title_->setLineBreakMode(kui::LineBreakMode::kTruncatingTail);
  addSubview(title_);
}

void InboxListView::setLines(std::vector<Line> lines) {
  lines_ = std::move(lines);
  setNeedsDisplay();
}

// Pure geometry: the index is not checked against the lines held.
kui::Rect InboxListView::rowRect(size_t index) const {
  return kui::Rect(0, title_->frame().maxY() + static_cast<double>(index) * kRowHeight, bounds().width(),
                   kRowHeight);
}

void InboxListView::layout() {
  const double height = title_->intrinsicContentSize().height;
  title_->setFrame(kui::Rect(kInset, kInset / 2, bounds().width() - 2 * kInset, height));
  setNeedsDisplay();
}

void InboxListView::drawRect(kui::DrawContext& context, const kui::Rect&) {
  for (size_t index = 0; index < lines_.size(); ++index) {
    const kui::Rect row = rowRect(index);
    // A row ending exactly on the edge still counts as fitting: with the title's bottom at 26 and
    // a height of 130, rows 0 and 1 end at 78 and 130 and are drawn, and row 2 stops the loop.
    if (row.maxY() > bounds().maxY()) break;
    const Line& line = lines_[index];
    if (line.selected) {
      // Filled before the text and separator, which it would otherwise cover.
      context.setFillColor(PellavineColor::inboxCellHighlightedColor());
      context.fillRect(row);
    }
    const double width = row.width() - 2 * kInset;
    // The 52 points of a row split into 8 above, two lines of 18, and 8 below, the last of which
    // holds the separator.
    const kui::Rect top(kInset, row.minY() + 8, width, kLineHeight);
    const kui::Rect bottom(kInset, top.maxY(), width, kLineHeight);
    if (line.item) {
      drawLine(context, line.item->threadParticipantsWithFont(PellavineFont::pBold(), width), top,
               PellavineFont::pBold(), PellavineColor::inboxCellMainTitleColor());
    }
    drawLine(context, line.item ? line.item->threadSubject() : line.itemID, bottom, PellavineFont::p(),
             PellavineColor::inboxCellLightGrayTextColor());
    context.setFillColor(PellavineColor::inboxCellSeparatorLineColor());
    context.fillRect(kui::Rect(0, row.maxY() - 1, row.width(), 1));
  }
}

}  // namespace kestrun
