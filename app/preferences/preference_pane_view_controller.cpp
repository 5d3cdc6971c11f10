/*
 * Forwards a wheel event to the view's superview; without view or superview it is dropped.
 */
#include "app/preferences/preference_pane_view_controller.h"

#include "ui/kit/view.h"

namespace kestrun {

void PreferencePaneViewController::scrollWheel(const kui::Event& event) {
  if (view() && view()->superview()) view()->superview()->scrollWheel(event);
}

}  // namespace kestrun
