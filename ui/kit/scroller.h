// A scroll bar: a knob in a slot that shows which part of the document is visible. The scroll view
// places it and keeps its value and knob proportion up to date (reflectScrolledClipView); the
// scroller itself does not scroll. Subclasses change its look through rectForPart(), drawKnob()
// and drawKnobSlotInRect().
//
// Geometry: a scroller taller than wide is vertical. The knob is `knobProportion` of the slot long
// (at least kMinimumKnobLength) and sits at `doubleValue` (0 at the start, 1 at the end) of the
// room the slot leaves it.
//
// Threads: main thread only.
#pragma once

#include "ui/kit/color.h"
#include "ui/kit/view.h"

namespace kui {

enum class ScrollerStyle : int { kLegacy = 0, kOverlay = 1 };
enum class ScrollerKnobStyle : int { kDefault = 0, kDark = 1, kLight = 2 };
enum class ScrollerPart : int { kNoPart = 0, kKnob = 2, kKnobSlot = 6 };

class Scroller : public View {
 public:
  static constexpr double kLegacyWidth = 15;
  static constexpr double kOverlayWidth = 11;
  static constexpr double kMinimumKnobLength = 20;

  using View::View;

  bool isVertical() const { return bounds().height() >= bounds().width(); }
  double doubleValue() const { return value_; }
  void setDoubleValue(double value);
  double knobProportion() const { return proportion_; }
  void setKnobProportion(double proportion);
  ScrollerKnobStyle knobStyle() const { return knobStyle_; }
  void setKnobStyle(ScrollerKnobStyle style);
  ScrollerStyle scrollerStyle() const { return style_; }
  void setScrollerStyle(ScrollerStyle style);
  // Whether this scroller may be used with the overlay style.
  virtual bool isCompatibleWithOverlayScrollers() const { return true; }
  // The thickness of a scroller of a style.
  static double scrollerWidth(ScrollerStyle style) {
    return style == ScrollerStyle::kOverlay ? kOverlayWidth : kLegacyWidth;
  }

  // In the scroller's bounds.
  virtual Rect rectForPart(ScrollerPart part) const;

  // The slot, then the knob while the document is larger than what shows.
  void drawRect(DrawContext& context, const Rect& dirtyRect) override;
  virtual void drawKnobSlotInRect(DrawContext& context, const Rect& slot, bool highlight);
  virtual void drawKnob(DrawContext& context);

 private:
  double value_ = 0;
  double proportion_ = 1;
  ScrollerKnobStyle knobStyle_ = ScrollerKnobStyle::kDefault;
  ScrollerStyle style_ = ScrollerStyle::kLegacy;
};

}  // namespace kui
