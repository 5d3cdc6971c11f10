#include "walk_input.h"

#include <stdexcept>

namespace kestrun_run {

kui::Rect inWindow(const kui::View& view) { return view.convertRectToView(view.bounds(), nullptr); }

kui::Point middle(const kui::Rect& rect) { return {rect.midX(), rect.midY()}; }

void check(bool sent, const std::string& what) {
  if (!sent) throw std::runtime_error("the X server took no " + what);
}

}  // namespace kestrun_run
