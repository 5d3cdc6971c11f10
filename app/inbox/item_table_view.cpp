/*
 * Draws the table's white ground and the footer's two texts, and hands the table's mouse events to
 * its view controller. The footer's setters only store a text and mark the view; the text is drawn
 * by the next drawRect, with attributes that are built once and shared by all footers.
 */
#include "app/inbox/item_table_view.h"

#include <utility>

#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "ui/kit/color.h"
#include "ui/kit/view_controller.h"

namespace kestrun {

namespace {

kui::TextAttributes footerAttributes(const kui::Color& color) {
  kui::TextAttributes attributes;
  attributes.font = PellavineFont::p();
  attributes.foregroundColor = color;
  kui::ParagraphStyle style;
  style.lineSpacing = 2;
  // With lines capped at 15 and 2 between them, three lines take at most 3 * 15 + 2 * 2 = 49
  // points, which fits the 52 of kLoadMoreTextRect.
  style.maximumLineHeight = 15;
  attributes.paragraphStyle = style;
  return attributes;
}

}  // namespace

void ItemTableView::drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) {
  context.setFillColor(kui::Color::white());
  context.fillRect(dirtyRect);
}

void ItemTableView::mouseDown(const kui::Event& event) {
  // Without a controller the press is dropped, since the base class is not called in either case;
  // drags and mouse-ups follow the same rule.
  if (auto controller = viewController()) controller->mouseDown(event);
}

void ItemTableView::mouseDragged(const kui::Event& event) {
  if (auto controller = viewController()) controller->mouseDragged(event);
}

void ItemTableView::mouseUp(const kui::Event& event) {
  if (auto controller = viewController()) controller->mouseUp(event);
}

ItemFooterView::ItemFooterView() { layer().setZPosition(100); }

void ItemFooterView::setLoadMoreText(std::string text) {
  loadMoreText_ = std::move(text);
  setNeedsDisplay();
}

void ItemFooterView::setNumMessagesOnServerText(std::string text) {
  numMessagesOnServerText_ = std::move(text);
  setNeedsDisplay();
}

void ItemFooterView::drawRect(kui::DrawContext& context, const kui::Rect& /*dirtyRect*/) {
  context.drawText(kui::AttributedText(loadMoreText_, loadMoreAttributes()), kLoadMoreTextRect);
  context.drawText(kui::AttributedText(numMessagesOnServerText_, serverCountAttributes()),
                   kServerCountTextRect);
}

const kui::TextAttributes& ItemFooterView::loadMoreAttributes() {
  static const kui::TextAttributes attributes = footerAttributes(PellavineColor::kestrunMediumGrayColor());
  return attributes;
}

const kui::TextAttributes& ItemFooterView::serverCountAttributes() {
  static const kui::TextAttributes attributes =
      footerAttributes(PellavineColor::kestrunMediumLightGrayColor());
  return attributes;
}

}  // namespace kestrun
