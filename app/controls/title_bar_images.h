// The triage pictures of the main window's title bar, shared by the action bars that show them:
// the conversation toolbar and the multiple-selection summary's bar.
//
// Main thread, like every view.
#pragma once

#include "app/bridge/triage_values.h"
#include "ui/kit/image.h"

namespace kestrun {

// The picture of `gesture` (1 defer, 2 archive, 3 trash, 4 inbox, 5 list) for an action bar's
// picture state (KTActionBarView::ImageState): grey when off, in colour when on or pressed. An
// empty image for any other gesture, or when the bundle lacks the file.
kui::Image titleBarImageForGesture(GestureState gesture, int state);

}  // namespace kestrun
