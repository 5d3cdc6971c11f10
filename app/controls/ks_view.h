// The base view of the application's own views: an optional background colour that fills what is
// asked to be drawn, a flipped flag that subclasses and users set instead of overriding
// isFlipped(), and a view controller in the responder chain.
//
// Responder chain: setViewController() (kui::View) splices the controller in right after the
// view, so the chain reads view, controller, then what followed the view before; replacing the
// controller gives the old one up (its next responder is empty afterwards) and null restores the
// chain without one. setNextResponder() lands behind the controller.
//
// Ownership: the colour is the view's own copy; the controller is held weakly (kui::View).
// Threads: main thread only.
#pragma once

#include <optional>

#include "ui/kit/color.h"
#include "ui/kit/view.h"

namespace kestrun {

class KSView : public kui::View {
 public:
  using kui::View::View;

  const std::optional<kui::Color>& backgroundColor() const { return backgroundColor_; }
  // None draws nothing.
  void setBackgroundColor(std::optional<kui::Color> color);

  bool flipped() const { return flipped_; }
  void setFlipped(bool flipped);
  bool isFlipped() const override { return flipped_; }

  // Fills exactly the dirty rectangle with the background colour, fill and stroke both set to it.
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

 private:
  std::optional<kui::Color> backgroundColor_;
  bool flipped_ = false;
};

}  // namespace kestrun
