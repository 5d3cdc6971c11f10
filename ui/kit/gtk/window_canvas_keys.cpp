// The window canvas's keys: who hears a key first (internal/native_keys.h), the keys a native widget
// declines, which go to the kit after it, and the modifiers told as flags changed.
#include "ui/kit/gtk/window_canvas.h"

#include <algorithm>
#include <vector>

#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/gtk/key_translation.h"
#include "ui/kit/internal/native_keys.h"
#include "ui/kit/log.h"

namespace kui::gtk {

// The capture controller hears a key on its way down from the root, before the focused widget
// does. The bubble controller hears a press on its way up, so one arriving there was not taken by
// the widget. onKeyCaptured and onKeyDeclined meet through letThrough_, which remembers the
// presses let past.
void WindowCanvas::attachKeys(GtkWidget* root) {
  GtkEventController* capture = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(capture, GTK_PHASE_CAPTURE);
  signals_.connect(capture, "key-pressed", G_CALLBACK((&Guarded<&WindowCanvas::onKeyCaptured, TRUE>::call)),
                   this);
  signals_.connect(capture, "key-released", G_CALLBACK((&Guarded<&WindowCanvas::onKeyReleased>::call)), this);
  signals_.connect(capture, "modifiers", G_CALLBACK((&Guarded<&WindowCanvas::onModifiers>::call)), this);
  gtk_widget_add_controller(root, capture);

  GtkEventController* bubble = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(bubble, GTK_PHASE_BUBBLE);
  signals_.connect(bubble, "key-pressed", G_CALLBACK((&Guarded<&WindowCanvas::onKeyDeclined, TRUE>::call)),
                   this);
  gtk_widget_add_controller(root, bubble);

  GtkEventController* focus = gtk_event_controller_focus_new();
  signals_.connect(focus, "leave", G_CALLBACK((&Guarded<&WindowCanvas::onKeyFocusLeft>::call)), this);
  gtk_widget_add_controller(root, focus);
}

// Returns nothing when the key belongs to another popover or window than the controller's own.
// That test comes before keysDown_ is touched, so such a key is not noted as down here. Otherwise
// the call changes keysDown_, so it has to run once for each press or release.
std::optional<Event> WindowCanvas::keyEventOf(GtkEventControllerKey* controller, EventType type, guint keyval,
                                              guint keycode, GdkModifierType state) {
  GdkEvent* current = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
  // Keys of a popover shown over this window are the popover's own (popover_host.h).
  GtkWidget* root = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
  GtkRoot* gtkRoot = gtk_widget_get_root(canvas_.get());
  GtkWidget* focus = gtkRoot ? gtk_root_get_focus(gtkRoot) : nullptr;
  GtkWidget* popover = focus ? gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER) : nullptr;
  // On the window's root the focus must be in no popover; on a popover's root the nearest popover
  // around the focus must be that root. With a popover open inside another, keys typed in the
  // inner one are therefore refused by the outer one.
  if (popover != (GTK_IS_POPOVER(root) ? root : nullptr)) return std::nullopt;

  guint baseKeyval = keyval;
  if (current != nullptr) {
    // Translated again with no modifiers but in the event's own layout, so Shift+a on a Latin
    // layout has keyval A and base keyval a. With no current event the keyval serves as its own
    // base.
    gdk_display_translate_key(gdk_event_get_display(current), keycode, GdkModifierType(0),
                              static_cast<int>(gdk_key_event_get_layout(current)), &baseKeyval, nullptr, nullptr,
                              nullptr);
  }
  bool repeat = false;
  // Looked up by keycode, as the keyval may differ between press and release: a key pressed with
  // Shift as A comes up as a if Shift was let go first.
  auto down = std::find_if(keysDown_.begin(), keysDown_.end(),
                           [keycode](const HeldKey& held) { return held.keycode == keycode; });
  if (type == EventType::kKeyDown) {
    // A key kept down sends more presses with no release between, so a press whose keycode is
    // already listed is a repeat and is not listed twice.
    repeat = down != keysDown_.end();
    if (!repeat) keysDown_.push_back({keycode, keyval});
  } else if (down != keysDown_.end()) {
    keysDown_.erase(down);
  }
  double time = current ? seconds(gdk_event_get_time(current)) : g_get_monotonic_time() / 1e6;
  return keyEvent(type, keyval, baseKeyval, state, time, repeat);
}

gboolean WindowCanvas::onKeyCaptured(GtkEventControllerKey* controller, guint keyval, guint keycode,
                                     GdkModifierType state, WindowCanvas* self) {
  GdkEvent* current = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
  // The same event met a second time is a press handed back. It must not go through captureKey
  // again, which would find its keycode in keysDown_ and call it a repeat. cameBack tells
  // onKeyDeclined to deliver it late.
  if (LetGo* before = self->letThrough_.find(current)) {
    before->cameBack = true;
    return FALSE;
  }
  std::optional<Event> passed;
  gboolean taken = self->captureKey(controller, keyval, keycode, state, passed);
  // Recorded even when passed is empty, so that the event is recognised if it comes back;
  // onKeyDeclined then leaves it alone.
  if (!taken) self->letThrough_.letGo(current, LetGo{std::move(passed), false});
  return taken;
}

gboolean WindowCanvas::captureKey(GtkEventControllerKey* controller, guint keyval, guint keycode,
                                  GdkModifierType state, std::optional<Event>& passed) {
  std::shared_ptr<Window> window = window_.lock();
  // Told before keyEventOf can refuse the key, so a modifier pressed while a popover has the focus
  // still reaches the kit, and the flags change ahead of the key down.
  if (window && isModifierKey(keyval)) modifierKeyChanged(*window, keyval, keycode, state, true);
  std::optional<Event> event = keyEventOf(controller, EventType::kKeyDown, keyval, keycode, state);
  if (!window || !event) return FALSE;
  NativeChild* focused = focusedNative();
  if (holdsKeysOf(focused)) {
    // While keys are being held, a press joins the end of the queue and is taken from GTK, which
    // keeps the typing order. A press that ends the holding first lets the queue go, then is
    // routed itself.
    if (!endsHolding(*event, keyval)) {
      held_->keys.push_back(*event);
      return TRUE;
    }
    releaseHeldKeys();
    // Asked again because releasing the keys may move the focus, and the earlier pointer would
    // then name the wrong widget.
    focused = focusedNative();
  }
  if (NativeChild* native = focused) {
    switch (keyRouteOf(*event, native->keys())) {
      case KeyRoute::kWidgetFirst:
        // FALSE sends the press on to the widget, and the copy in passed is what onKeyDeclined
        // delivers should the widget not take it.
        passed = *event;
        return FALSE;
      case KeyRoute::kKit:
        break;
    }
  }
  deliver(*window, *event);
  return TRUE;
}

gboolean WindowCanvas::onKeyDeclined(GtkEventControllerKey* controller, guint, guint, GdkModifierType,
                                     WindowCanvas* self) {
  GdkEvent* current = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
  // Taking the record out means one press is delivered from here at most once.
  std::optional<LetGo> declined = self->letThrough_.take(current);
  std::shared_ptr<Window> window = self->window_.lock();
  if (!window || !declined || !declined->passed) return FALSE;
  // A press handed back carries the modifiers of its time; one declined in the same dispatch (a
  // text field), those held now: told first if they changed.
  if (declined->cameBack) {
    self->deliverLate(*window, *declined->passed);
  } else {
    self->deliver(*window, *declined->passed);
  }
  return TRUE;
}

void WindowCanvas::onKeyReleased(GtkEventControllerKey* controller, guint keyval, guint keycode,
                                 GdkModifierType state, WindowCanvas* self) {
  std::shared_ptr<Window> window = self->window_.lock();
  // Runs before keyEventOf erases the key from keysDown_; modifierKeyChanged leaves this keycode
  // out by itself.
  if (window && isModifierKey(keyval)) self->modifierKeyChanged(*window, keyval, keycode, state, false);
  std::optional<Event> event = self->keyEventOf(controller, EventType::kKeyUp, keyval, keycode, state);
  if (!window || !event) return;
  // A key held goes up after it goes down.
  if (self->holdsKeysOf(self->focusedNative())) {
    self->held_->keys.push_back(*event);
    return;
  }
  self->deliver(*window, *event);
}

// GDK's state on a modifier's own press or release is that from before the key, so the flags after
// it are worked out here. The other keys down count too: with both Shift keys held, letting one go
// must not end Shift.
void WindowCanvas::modifierKeyChanged(Window& window, guint keyval, guint keycode, GdkModifierType state,
                                      bool pressed) {
  std::vector<guint> othersHeld;
  for (const HeldKey& held : keysDown_) {
    if (held.keycode != keycode) othersHeld.push_back(held.keyval);
  }
  uint64_t flags = modifierFlags(stateAfterModifierKey(keyval, state, pressed, othersHeld));
  // Unchanged flags are not told again; onModifiers makes the same comparison, so both may hear of
  // one key.
  if (flags != reportedFlags_) deliver(window, Event::flagsChanged(flags, g_get_monotonic_time() / 1e6));
}

void WindowCanvas::onKeyFocusLeft(GtkEventControllerFocus*, WindowCanvas* self) {
  // The keys passed to a native widget stay: one it declines comes back to the window, keyboard or
  // not, and goes to the kit.
  self->keysDown_.clear();
  // Logged before releaseHeldKeys, while the presses and keys being waited on can still be
  // described.
  if (const HeldKeys* held = self->held_.get();
      held && !held->presses.empty() && !held->keys.empty() && !held->page.expired()) {
    Log::info("the keyboard left the window while an editable page's press was awaited: " + held->goingNow());
  }
  // The keys typed before the keyboard left were the page's.
  self->releaseHeldKeys();
  // The releases of the keys held go elsewhere now.
  std::shared_ptr<Window> window = self->window_.lock();
  // With Alt down as the keyboard leaves, its release is not heard here, and the kit would go on
  // believing Alt is held.
  if (window && self->reportedFlags_ != 0) {
    self->deliver(*window, Event::flagsChanged(0, g_get_monotonic_time() / 1e6));
  }
}

gboolean WindowCanvas::onModifiers(GtkEventControllerKey* controller, GdkModifierType state,
                                   WindowCanvas* self) {
  std::shared_ptr<Window> window = self->window_.lock();
  // A declined press coming back carries the modifiers of its time.
  GdkEvent* current = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
  if (self->letThrough_.find(current) != nullptr) return FALSE;
  // Here the state is complete as given, so it is compared directly, without the working out that
  // modifierKeyChanged needs.
  if (window && modifierFlags(state) != self->reportedFlags_) {
    self->deliver(*window, Event::flagsChanged(modifierFlags(state), g_get_monotonic_time() / 1e6));
  }
  return FALSE;
}

}  // namespace kui::gtk
