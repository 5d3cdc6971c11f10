/*
 * Decides the route by elimination, so the order of the tests matters: the key binding is looked
 * up just for kTypedText keys that are not key equivalents.
 */
#include "ui/kit/internal/native_keys.h"

#include "ui/kit/key_bindings.h"
#include "ui/kit/window.h"

namespace kui {

KeyRoute keyRouteOf(const Event& keyDown, NativeKeys keys) {
  if (keys == NativeKeys::kEveryKey) return KeyRoute::kWidgetFirst;
  if (Window::meetsKeyEquivalentsFirst(keyDown)) return KeyRoute::kKit;
  if (keys == NativeKeys::kPlainKeys) return KeyRoute::kWidgetFirst;
  KeyBinding binding = keyBindingForEvent(keyDown);
  // A binding with a command goes to the kit even when it also carries text.
  return !binding.command && !binding.text.empty() ? KeyRoute::kWidgetFirst : KeyRoute::kKit;
}

}  // namespace kui
