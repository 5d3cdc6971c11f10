/*
 * Paints the bounds white and sets the view's alpha as its window gains or loses main status,
 * which setNeedInactiveStyling(true) asks the base to report.
 */
#include "app/inbox/sidebar/sidebar_view.h"

#include "ui/kit/draw_context.h"

namespace kestrun {

SidebarView::SidebarView() { setNeedInactiveStyling(true); }

void SidebarView::drawRect(kui::DrawContext& context, const kui::Rect& /*dirtyRect*/) {
  context.setFillColor(kui::Color::white());
  context.fillRect(bounds());
}

void SidebarView::parentWindowDidBecomeMain() { setAlpha(kActiveAlpha); }

void SidebarView::parentWindowDidResignMain() { setAlpha(kInactiveAlpha); }

}  // namespace kestrun
