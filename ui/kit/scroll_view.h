// A view that shows part of a larger document view through its clip view (clip_view.h) and moves
// it with scroll events, with a vertical and a horizontal scroller.
//
// Scroll events reach the scroll view up the responder chain from the view under the pointer, so
// the document and its controllers see each event, with its phases, first and pass on what they do
// not use. The scroll view then moves the clip by the event's deltas: precise deltas are points,
// others lines of verticalLineScroll / horizontalLineScroll points. A positive delta shows what is
// above or to the left.
//
// Elastic edges: on an axis whose elasticity allows it (automatic allows it vertically always and
// horizontally when the document is wider than the clip), a gesture (phases began and changed) may
// pull the document beyond its edge, by half the distance moved there and at most half the clip's
// length; the position springs back to the edge when the fingers lift (phase ended or cancelled)
// or the momentum that followed ends. Momentum stops at the edge. Events without a phase (a mouse
// wheel) and axes without elasticity stay within the document.
//
// Floating subviews (addFloatingSubview) lie over the clip and do not scroll with the document.
//
// Layout (tile): the clip fills the bounds less the legacy scrollers' width; overlay scrollers lie
// over the clip's edge. A scroller is shown while its axis is asked for and, with
// autohidesScrollers, only while the document is longer than the clip on that axis.
//
// Ownership: the scroll view owns its clip view, scrollers and floating subviews. Threads: main
// thread only.
#pragma once

#include <memory>

#include "ui/kit/clip_view.h"
#include "ui/kit/color.h"
#include "ui/kit/scroller.h"
#include "ui/kit/view.h"

namespace kui {

enum class ScrollElasticity : int { kAutomatic = 0, kNone = 1, kAllowed = 2 };
enum class ScrollAxis : int { kHorizontal = 0, kVertical = 1 };

class ScrollView : public View {
 public:
  static constexpr double kRubberBand = 0.5;
  static constexpr double kSpringBackDuration = 0.25;

  ScrollView();
  explicit ScrollView(const Rect& frame);

  const std::shared_ptr<ClipView>& contentView() const { return clip_; }
  const std::shared_ptr<View>& documentView() const { return clip_->documentView(); }
  void setDocumentView(std::shared_ptr<View> view);
  // The visible part of the document, in the document's coordinates.
  Rect documentVisibleRect() const { return clip_->documentVisibleRect(); }
  Size contentSize() const { return clip_->frame().size; }

  bool hasVerticalScroller() const { return hasVertical_; }
  void setHasVerticalScroller(bool has);
  bool hasHorizontalScroller() const { return hasHorizontal_; }
  void setHasHorizontalScroller(bool has);
  const std::shared_ptr<Scroller>& verticalScroller() const { return vertical_; }
  void setVerticalScroller(std::shared_ptr<Scroller> scroller);
  const std::shared_ptr<Scroller>& horizontalScroller() const { return horizontal_; }
  void setHorizontalScroller(std::shared_ptr<Scroller> scroller);
  ScrollerStyle scrollerStyle() const { return style_; }
  void setScrollerStyle(ScrollerStyle style);
  ScrollerKnobStyle scrollerKnobStyle() const { return knobStyle_; }
  void setScrollerKnobStyle(ScrollerKnobStyle style);
  bool autohidesScrollers() const { return autohides_; }
  void setAutohidesScrollers(bool autohides);

  ScrollElasticity verticalScrollElasticity() const { return verticalElasticity_; }
  void setVerticalScrollElasticity(ScrollElasticity elasticity) { verticalElasticity_ = elasticity; }
  ScrollElasticity horizontalScrollElasticity() const { return horizontalElasticity_; }
  void setHorizontalScrollElasticity(ScrollElasticity elasticity) { horizontalElasticity_ = elasticity; }
  double verticalLineScroll() const { return verticalLine_; }
  void setVerticalLineScroll(double points) { verticalLine_ = points; }
  double horizontalLineScroll() const { return horizontalLine_; }
  void setHorizontalLineScroll(double points) { horizontalLine_ = points; }

  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool draws);
  const Color& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const Color& color);

  // Adds a view over the clip that does not scroll on `axis` (nor, here, on the other).
  void addFloatingSubview(std::shared_ptr<View> view, ScrollAxis axis);

  // Places the clip and the scrollers.
  void tile();
  // Brings the scrollers in line with the clip's position and the document's size.
  void reflectScrolledClipView(ClipView& clip);

  void scrollWheel(const Event& event) override;
  void setFrame(const Rect& frame) override;
  void layout() override;
  void drawRect(DrawContext& context, const Rect& dirtyRect) override;

 private:
  // The elasticity in force on an axis.
  bool elasticOn(ScrollAxis axis) const;
  // The position after moving `delta` from `from` within [low, high], stretched beyond the edges
  // while `stretch` allows it; `room` bounds the stretch.
  static double moved(double from, double delta, double low, double high, bool stretch, double room);
  void springBack();
  // Puts a scroller in `slot`, in place of the one there.
  void install(std::shared_ptr<Scroller>& slot, std::shared_ptr<Scroller> scroller);

  std::shared_ptr<ClipView> clip_;
  std::shared_ptr<Scroller> vertical_;
  std::shared_ptr<Scroller> horizontal_;
  bool hasVertical_ = false;
  bool hasHorizontal_ = false;
  bool autohides_ = true;
  ScrollerStyle style_ = ScrollerStyle::kOverlay;
  ScrollerKnobStyle knobStyle_ = ScrollerKnobStyle::kDefault;
  ScrollElasticity verticalElasticity_ = ScrollElasticity::kAutomatic;
  ScrollElasticity horizontalElasticity_ = ScrollElasticity::kAutomatic;
  double verticalLine_ = 10;
  double horizontalLine_ = 10;
  bool drawsBackground_ = true;
  Color backgroundColor_ = Color::white();
};

}  // namespace kui
