/*
 * Turns wheel and gesture events into positions of the clip view, and keeps the frames, visibility
 * and knobs of two scrollers in step with it. Changes to the document, the frame size or which
 * scrollers are wanted go through tile(), which sets frames and ends in reflectScrolledClipView();
 * that calls tile() in turn when a scroller's visibility is out of date. scrollWheel() gets the
 * new position on each axis from moved(), applies it unconstrained so that it may lie past an
 * edge, and calls springBack() when the gesture or its momentum ends.
 */
#include "ui/kit/scroll_view.h"

#include <algorithm>
#include <utility>

#include "ui/kit/draw_context.h"
#include "ui/kit/transaction.h"

namespace kui {

namespace {

bool isOneOf(EventPhase phase, EventPhase a, EventPhase b) { return phase == a || phase == b; }

}  // namespace

ScrollView::ScrollView() : ScrollView(Rect()) {}

// The clip must exist before the scrollers are set, since installing each one calls tile(). The
// first of those calls runs while horizontal_ is still null, so tile() has to accept a missing
// scroller.
ScrollView::ScrollView(const Rect& frame) : View(frame), clip_(std::make_shared<ClipView>()) {
  addSubview(clip_);
  setVerticalScroller(std::make_shared<Scroller>());
  setHorizontalScroller(std::make_shared<Scroller>());
  tile();
}

void ScrollView::setDocumentView(std::shared_ptr<View> view) {
  clip_->setDocumentView(std::move(view));
  tile();
}

void ScrollView::setHasVerticalScroller(bool has) {
  hasVertical_ = has;
  tile();
}

void ScrollView::setHasHorizontalScroller(bool has) {
  hasHorizontal_ = has;
  tile();
}

void ScrollView::setVerticalScroller(std::shared_ptr<Scroller> scroller) {
  install(vertical_, std::move(scroller));
}

void ScrollView::setHorizontalScroller(std::shared_ptr<Scroller> scroller) {
  install(horizontal_, std::move(scroller));
}

void ScrollView::install(std::shared_ptr<Scroller>& slot, std::shared_ptr<Scroller> scroller) {
  if (slot) slot->removeFromSuperview();
  slot = std::move(scroller);
  if (!slot) return;
  // The style is settled before tile() runs, because it decides the scroller's width and whether
  // the clip gives up room for it.
  slot->setScrollerStyle(slot->isCompatibleWithOverlayScrollers() ? style_ : ScrollerStyle::kLegacy);
  slot->setKnobStyle(knobStyle_);
  addSubview(slot);
  tile();
}

void ScrollView::setScrollerStyle(ScrollerStyle style) {
  style_ = style;
  for (Scroller* s : {vertical_.get(), horizontal_.get()}) {
    // A scroller that cannot overlay keeps the legacy style.
    if (s) s->setScrollerStyle(s->isCompatibleWithOverlayScrollers() ? style : ScrollerStyle::kLegacy);
  }
  tile();
}

void ScrollView::setScrollerKnobStyle(ScrollerKnobStyle style) {
  knobStyle_ = style;
  if (vertical_) vertical_->setKnobStyle(style);
  if (horizontal_) horizontal_->setKnobStyle(style);
}

void ScrollView::setAutohidesScrollers(bool autohides) {
  autohides_ = autohides;
  tile();
}

void ScrollView::setDrawsBackground(bool draws) {
  drawsBackground_ = draws;
  setNeedsDisplay();
}

void ScrollView::setBackgroundColor(const Color& color) {
  backgroundColor_ = color;
  setNeedsDisplay();
}

void ScrollView::addFloatingSubview(std::shared_ptr<View> view, ScrollAxis) { addSubview(std::move(view)); }

void ScrollView::tile() {
  Rect b = bounds();
  Rect document = clip_->documentRect();
  // These two conditions must stay the same as those in reflectScrolledClipView(). If they
  // differed, each function could find the other's result out of date and they would call each
  // other without end.
  bool showVertical = hasVertical_ && vertical_ && (!autohides_ || document.height() > b.height());
  bool showHorizontal = hasHorizontal_ && horizontal_ && (!autohides_ || document.width() > b.width());
  auto width = [](const std::shared_ptr<Scroller>& s) { return Scroller::scrollerWidth(s->scrollerStyle()); };
  auto takesRoom = [](const std::shared_ptr<Scroller>& s) {
    return s->scrollerStyle() == ScrollerStyle::kLegacy;
  };
  // In bounds 300 wide, a shown legacy vertical scroller takes 15, so the clip is 285 wide and the
  // scroller starts at 285. An overlay one takes nothing: the clip keeps all 300 and the scroller
  // covers it from 289.
  double right = showVertical && takesRoom(vertical_) ? width(vertical_) : 0;
  double bottom = showHorizontal && takesRoom(horizontal_) ? width(horizontal_) : 0;
  // Held at zero when the view is smaller than its scrollers, so the clip never gets a negative
  // size.
  Rect clipFrame(b.minX(), b.minY(), std::max(0.0, b.width() - right), std::max(0.0, b.height() - bottom));
  if (clip_->frame() != clipFrame) clip_->setFrame(clipFrame);
  if (vertical_) {
    vertical_->setHidden(!showVertical);
    double w = width(vertical_);
    vertical_->setFrame(Rect(b.maxX() - w, b.minY(), w, clipFrame.height()));
  }
  if (horizontal_) {
    horizontal_->setHidden(!showHorizontal);
    double w = width(horizontal_);
    horizontal_->setFrame(Rect(b.minX(), b.maxY() - w, clipFrame.width(), w));
  }
  reflectScrolledClipView(*clip_);
}

void ScrollView::reflectScrolledClipView(ClipView& clip) {
  // Calls for a clip view other than this one's own are ignored.
  if (&clip != clip_.get()) return;
  Rect document = clip.documentRect();
  Rect shown = clip.bounds();
  // A document that grew or shrank may show or hide an autohiding scroller.
  bool wantVertical = hasVertical_ && vertical_ && (!autohides_ || document.height() > bounds().height());
  bool wantHorizontal = hasHorizontal_ && horizontal_ && (!autohides_ || document.width() > bounds().width());
  // Hidden equal to wanted means the scroller is in the wrong state. tile() corrects it and calls
  // back here, where the test then fails and the knobs are set.
  if ((vertical_ && vertical_->isHidden() == wantVertical) ||
      (horizontal_ && horizontal_->isHidden() == wantHorizontal)) {
    tile();
    return;
  }
  auto reflect = [](Scroller* scroller, double length, double visible, double offset) {
    if (scroller == nullptr) return;
    // For a document 400 long with 100 visible at offset 150, the proportion is 0.25 and the value
    // 150 / 300 = 0.5. While the document is pulled past an edge the value falls outside 0 to 1,
    // and the scroller clamps it. An empty document gives proportion 1, for which no knob is
    // drawn.
    scroller->setKnobProportion(length > 0 ? visible / length : 1);
    scroller->setDoubleValue(length > visible ? offset / (length - visible) : 0);
  };
  reflect(vertical_.get(), document.height(), shown.height(), shown.minY() - document.minY());
  reflect(horizontal_.get(), document.width(), shown.width(), shown.minX() - document.minX());
}

bool ScrollView::elasticOn(ScrollAxis axis) const {
  ScrollElasticity e = axis == ScrollAxis::kVertical ? verticalElasticity_ : horizontalElasticity_;
  if (e != ScrollElasticity::kAutomatic) return e == ScrollElasticity::kAllowed;
  return axis == ScrollAxis::kVertical || clip_->documentRect().width() > clip_->bounds().width();
}

// The position passed in may already be stretched, so the band is undone before the delta is added
// and then applied once to the sum. From -10 with low 0 and delta 20, the unstretched position is
// -20 - 20 = -40, which gives -20. Banding the delta alone would go wrong on a move that crosses
// the edge.
double ScrollView::moved(double from, double delta, double low, double high, bool stretch, double room) {
  if (!stretch) return std::clamp(from - delta, low, high);
  // Where the position would be without the rubber band, then the band applied to what lies
  // beyond the edge.
  double edge = std::clamp(from, low, high);
  double unstretched = edge + (from - edge) / kRubberBand - delta;
  double inside = std::clamp(unstretched, low, high);
  double beyond = std::clamp((unstretched - inside) * kRubberBand, -room, room);
  return inside + beyond;
}

void ScrollView::scrollWheel(const Event& event) {
  // No scrolling has begun yet, so the clip stays where it is.
  if (event.phase == EventPhase::kMayBegin) return;
  Rect document = clip_->documentRect();
  Rect shown = clip_->bounds();
  double dx = event.scrollingDeltaX * (event.hasPreciseScrollingDeltas ? 1 : horizontalLine_);
  double dy = event.scrollingDeltaY * (event.hasPreciseScrollingDeltas ? 1 : verticalLine_);
  // The event that ends a gesture still moves with the band; the spring back follows.
  bool lifted = isOneOf(event.phase, EventPhase::kEnded, EventPhase::kCancelled);
  // Momentum events without one of these phases don't count as a gesture, so moved() clamps them
  // at the edge.
  bool gesture = lifted || isOneOf(event.phase, EventPhase::kBegan, EventPhase::kChanged) ||
                 event.phase == EventPhase::kStationary;
  // A document narrower than the clip would put the upper limit below the lower one, which
  // std::clamp doesn't allow. Taking the larger of the two pins such a document to its start: 80
  // wide in a clip of 100 gives 0, not -20.
  double maxX = std::max(document.minX(), document.maxX() - shown.width());
  double maxY = std::max(document.minY(), document.maxY() - shown.height());
  Point to{moved(shown.minX(), dx, document.minX(), maxX, gesture && elasticOn(ScrollAxis::kHorizontal),
                 shown.width() / 2),
           moved(shown.minY(), dy, document.minY(), maxY, gesture && elasticOn(ScrollAxis::kVertical),
                 shown.height() / 2)};
  clip_->scrollToPointUnconstrained(to);
  if (lifted || isOneOf(event.momentumPhase, EventPhase::kEnded, EventPhase::kCancelled)) springBack();
}

void ScrollView::springBack() {
  // The nearest position the clip allows. If it is the current one, nothing is stretched and no
  // animation is started.
  Point held = clip_->constrainScrollPoint(clip_->bounds().origin);
  if (held == clip_->bounds().origin) return;
  // Opened before the scroll, so that the duration applies to the move back.
  Transaction transaction;
  transaction.setAnimationDuration(kSpringBackDuration);
  clip_->scrollToPointUnconstrained(held);
}

void ScrollView::setFrame(const Rect& frame) {
  // Read before the base class replaces the frame. A move without a change of size needs no new
  // tiling.
  Size old = this->frame().size;
  View::setFrame(frame);
  if (frame.size != old) tile();
}

void ScrollView::layout() {
  View::layout();
  tile();
}

void ScrollView::drawRect(DrawContext& context, const Rect& dirtyRect) {
  if (!drawsBackground_) return;
  context.setFillColor(backgroundColor_);
  context.fillRect(dirtyRect);
}

}  // namespace kui
