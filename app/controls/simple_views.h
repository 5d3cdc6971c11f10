// Single-purpose views: one that is flipped, one filled with a colour (and its opaque white
// kind), and a separator line sized by its user's constraints; and the frame of a layer as a
// rectangle at the origin.
//
// Threads: main thread only.
#pragma once

#include <optional>

#include "ui/kit/color.h"
#include "ui/kit/layer.h"
#include "ui/kit/view.h"

namespace kestrun {

// The layer's frame size at the origin, the rectangle a layer's own drawing fills.
kui::Rect layerBounds(const kui::Layer& layer);

class FlippedView : public kui::View {
 public:
  using kui::View::View;
  bool isFlipped() const override { return true; }
};

// Fills what it is asked to draw with the colour given at construction; none draws nothing.
class KTSolidColorView : public kui::View {
 public:
  // A zero frame, sized by its user.
  explicit KTSolidColorView(std::optional<kui::Color> color);

  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

 private:
  std::optional<kui::Color> color_;
};

// White, and says so to the drawing (it covers its whole frame).
class KTOpaqueView : public KTSolidColorView {
 public:
  KTOpaqueView();
  bool isOpaque() const override { return true; }
};

// A line in kestrunLightGrayColor; its thickness comes from the constraints its user adds, so it
// makes no constraints from an autoresizing mask.
class KTSeparatorView : public kui::View {
 public:
  explicit KTSeparatorView(const kui::Rect& frame = {});

  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;
};

}  // namespace kestrun
