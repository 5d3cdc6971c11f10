// Where a key down goes while a backend's native widget has the keyboard for the first responder
// (the editing widget of a text field, a web view's page). The widget says which keys it takes
// before the kit (NativeKeys); keyRouteOf answers the route of one key:
//
//   widget takes    key with command, control or      any other key
//                   function flags (arrows, F-keys)
//   kTypedText      the kit                           the widget when it types text, else the kit
//   kPlainKeys      the kit                           the widget, then the kit
//   kEveryKey       the widget, then the kit
//
// "Then" means: when the one before did not take the key. A page that only shows text takes the
// plain keys, so that the window's own arrow keys and command keys work while it has the
// keyboard. A page that edits text takes every key first, key equivalents too: it answers its keys
// later than they come, one after another, so a key equivalent that went to the window at once
// would act (a send reading the page) before the letters typed ahead of it are in the page. Those
// the page does not take come back in order and go to the window as any key does: key
// equivalents, then the responder chain.
//
// Plain values; any thread.
#pragma once

#include "ui/kit/event.h"

namespace kui {

enum class NativeKeys { kTypedText, kPlainKeys, kEveryKey };

enum class KeyRoute {
  kKit,          // Window::sendEvent; the widget does not see the key
  kWidgetFirst,  // the widget; a key it declines then goes to Window::sendEvent
};

KeyRoute keyRouteOf(const Event& keyDown, NativeKeys keys);

}  // namespace kui
