// Where a key down goes while a backend's native widget has the keyboard for the first responder
// (the editing widget of a text field, a web view's page). The widget says which keys it takes
// before the kit (NativeKeys); keyRouteOf answers the route of one key:
//
//   widget takes            key with command, control or      any other key
//                           function flags (arrows, F-keys)
//   kTypedText              the kit                           the widget when it types text,
//                                                             else the kit
//   kPlainKeys              the kit                           the widget, then the kit
//   kAllButKeyEquivalents   the key equivalents, the widget, then the responder chain
//
// "Then" means: when the one before did not take the key. A page that only shows text takes the
// plain keys, so that the window's own arrow keys and command keys work while it has the
// keyboard; a page that edits text moves its caret with the arrows and takes every key no key
// equivalent claims, before the responder chain.
//
// Plain values; any thread.
#pragma once

#include "ui/kit/event.h"

namespace kui {

enum class NativeKeys { kTypedText, kPlainKeys, kAllButKeyEquivalents };

enum class KeyRoute {
  kKit,           // Window::sendEvent; the widget does not see the key
  kWidgetFirst,   // the widget; a key it declines then goes to Window::sendEvent
  kAroundWidget,  // Window::offerKeyEquivalent, the widget, then Window::sendKeyToResponders
};

KeyRoute keyRouteOf(const Event& keyDown, NativeKeys keys);

}  // namespace kui
