// What a view draws, as the recording draw context lists it: one line per operation.
#pragma once

#include <string>
#include <vector>

#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/view.h"

namespace kestrun {

// The operations of `view`'s drawRect over `dirty`.
inline std::vector<std::string> drawn(kui::View& view, const kui::Rect& dirty) {
  kui::RecordingDrawContext context;
  view.drawRect(context, dirty);
  return context.operations();
}

// The same over the view's whole bounds.
inline std::vector<std::string> drawn(kui::View& view) { return drawn(view, view.bounds()); }

}  // namespace kestrun
