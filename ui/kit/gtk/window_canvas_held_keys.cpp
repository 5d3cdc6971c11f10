// The keys typed after a press on an editable page, held until the page has handled the press
// (window_canvas.h says why, and what ends the wait when). One holding at a time: held_, null while
// the canvas is idle, shared with the page's answers, which find it gone once it ends.
//
//                  press on an editable page that has the keyboard (onNativePress)
//        idle ---------------------------------------------------------> holding <--+
//         ^                                                                 |   |   | press: one more
//         |                                              kHeldKeysBound     |   +---+ report awaited,
//         |                                              after the last     |           the bound again
//         |                                              press: ask         v
//         |                       answer of some events,  +------------- asking --press--> holding
//         |                       or a first of none:     |               ^  |        (answers void)
//         |                       ask again; the cap      +---------------+  |
//         |                       come late: once a press, again             |
//         |                                                                  |
//         |                the report of the last press (holding or asking)  |
//         |                a second answer of none in a row, or the cap      |
//         |                the keyboard leaving the window, a key the input  |
//         |                method takes, a press on another page (either)    |
//         |  last kept key                                                   v
//         +------------------------------------------------------------- releasing
//                                                                     |
//                                  a press on the page meanwhile: the |
//                                  keys not gone yet wait for it      +--> holding
//
//        any state --the page gone--> idle, its kept keys dropped (logged)
//        releasing --the window gone--> idle, the keys not gone yet dropped
//
// Holding, asking and releasing keep the key downs and ups that would go to the page, in order;
// releasing hands them on one at a time.
#include "ui/kit/gtk/window_canvas.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/gtk/gtk_web_view.h"
#include "ui/kit/gtk/key_translation.h"
#include "ui/kit/internal/native_keys.h"
#include "ui/kit/key_bindings.h"
#include "ui/kit/log.h"
#include "ui/kit/view.h"

namespace kui::gtk {

gboolean WindowCanvas::onNativePress(GtkEventControllerLegacy*, GdkEvent* event, WindowCanvas* self) {
  std::shared_ptr<Window> window = self->window_.lock();
  if (!window || gdk_event_get_event_type(event) != GDK_BUTTON_PRESS) return FALSE;
  const Point point = self->canvasPoint(event);
  NativeChild* native = self->nativeAt(point);
  // An editable page takes GTK's focus only once its web process has handled the press, and the
  // keys typed meanwhile would go to the window, out of the page's reach: it has the keyboard
  // before it sees the press, as a text field has. The press goes on to it. A view the kit finds
  // there instead (one that keeps the keyboard while its page loads) decides for itself.
  if (native == nullptr || native->keys() != NativeKeys::kEveryKey) return FALSE;
  std::shared_ptr<View> view = native->view();
  if (!view || !window->rootView() || window->rootView()->hitTest(point) != view.get()) return FALSE;
  if (!native->hasFocus() && window->makeFirstResponder(view.get()) && !native->hasFocus()) {
    native->grabFocus();
  }
  if (native->hasFocus()) {
    // The engine names the press to the page by its point in the window's surface.
    Point inSurface;
    gdk_event_get_position(event, &inSurface.x, &inSurface.y);
    self->holdKeysFor(view, inSurface);
  }
  return FALSE;
}

void WindowCanvas::holdKeysFor(const std::shared_ptr<View>& page, Point point) {
  auto web = std::dynamic_pointer_cast<GtkWebView>(page);
  if (!web) return;
  // A press on another page ends the holding for the first: its keys came before this press.
  if (held_ && held_->page.lock() != page) releaseHeldKeys();
  if (!held_) {
    held_ = std::make_shared<HeldKeys>();
    held_->page = page;
    held_->listener = web->whenPressHandled([this](Point reported) { pressReported(reported); });
  }
  // The engine handles a page's presses in order: the keys wait for the last one's report. An
  // answer to a question asked before this press says nothing of it.
  held_->presses.push_back(point);
  held_->lastPress = g_get_monotonic_time();
  ++held_->question;
  held_->answers = 0;
  held_->quietAnswers = 0;
  held_->capDeferred = false;
  if (held_->bound != 0) g_source_remove(held_->bound);
  held_->bound = g_timeout_add(kHeldKeysBound, &WindowCanvas::onHeldKeysBound, this);
}

void WindowCanvas::pressReported(Point point) {
  if (!held_) return;
  // The engine hands the page whole points; a report while releasing (none to wait for) changes
  // nothing.
  auto names = [point](Point pressed) {
    return std::abs(pressed.x - point.x) <= 1 && std::abs(pressed.y - point.y) <= 1;
  };
  auto found = std::find_if(held_->presses.begin(), held_->presses.end(), names);
  if (found == held_->presses.end()) return;
  held_->presses.erase(held_->presses.begin(), found + 1);
  if (held_->presses.empty()) releaseHeldKeys();
}

gboolean WindowCanvas::onHeldKeysBound(gpointer data) {
  auto* self = static_cast<WindowCanvas*>(data);
  guard("held keys' bound", [self] {
    if (!self->held_) return;
    // Counted from now, not from the press: with this loop held up past the bound, a cap counted
    // from the press would leave the page little time or none to answer, and let the keys go
    // before the engine had sent it the press.
    self->armCap();
    self->askPage();
  });
  return G_SOURCE_REMOVE;
}

void WindowCanvas::armCap() {
  held_->capDue = g_get_monotonic_time() + gint64{kHeldKeysCap - kHeldKeysBound} * 1000;
  held_->bound = g_timeout_add(kHeldKeysCap - kHeldKeysBound, &WindowCanvas::onHeldKeysCap, this);
}

gboolean WindowCanvas::onHeldKeysCap(gpointer data) {
  auto* self = static_cast<WindowCanvas*>(data);
  guard("held keys' cap", [self] {
    if (!self->held_) return;
    self->held_->bound = 0;
    // Come late, the cap found this loop held up, the page's answers waiting behind it: the page
    // gets its time once more, once a press, so that the wait stays bounded.
    const gint64 late = g_get_monotonic_time() - self->held_->capDue;
    if (!self->held_->capDeferred && late > gint64{kHeldKeysBound} * 1000) {
      self->held_->capDeferred = true;
      self->armCap();
      return;
    }
    // The pointer kept moving over the page, or the page stayed busy.
    Log::info("an editable page did not report a press nor catch up within " + std::to_string(kHeldKeysCap) +
              " ms (" + std::to_string(self->held_->sinceLastPress()) + " ms after it, " +
              std::to_string(self->held_->answers) + " answers" +
              (self->held_->capDeferred ? ", put off once" : "") + "): " + self->held_->goingNow());
    self->releaseHeldKeys();
  });
  return G_SOURCE_REMOVE;
}

void WindowCanvas::askPage() {
  auto web = std::dynamic_pointer_cast<GtkWebView>(held_->page.lock());
  if (!web) {
    releaseHeldKeys();  // drops the keys of the page that went
    return;
  }
  const uint64_t question = ++held_->question;
  web->whenPageAnswers([this, holding = std::weak_ptr<HeldKeys>(held_), question](int events) {
    // A holding still alive is this canvas's, alive too.
    if (std::shared_ptr<HeldKeys> held = holding.lock(); held && held->question == question) {
      pageAnswered(events);
    }
  });
}

void WindowCanvas::pageAnswered(int events) {
  // The page acknowledges the last event it handled at the update its answer waited for, and the
  // engine sends the next one after: only the answer after that one tells that no more came.
  ++held_->answers;
  held_->quietAnswers = events > 0 ? 0 : held_->quietAnswers + 1;
  if (held_->quietAnswers < 2) {
    askPage();
    return;
  }
  // A press that raises no mousedown (the page's scroll bar) is never reported: not worth a
  // warning each time.
  Log::info("an editable page did not report a press within " + std::to_string(kHeldKeysBound) +
            " ms and has caught up " + std::to_string(held_->sinceLastPress()) + " ms after it: " +
            held_->goingNow());
  releaseHeldKeys();
}

bool WindowCanvas::holdsKeysOf(NativeChild* focused) {
  if (!held_) return false;
  std::shared_ptr<View> page = held_->page.lock();
  // The keys of a page that has gone go nowhere; those typed since go their usual way.
  if (!page) releaseHeldKeys();
  return page && focused != nullptr && focused->view() == page;
}

void WindowCanvas::releaseHeldKeys() {
  if (!held_) return;
  if (held_->bound != 0) g_source_remove(held_->bound);
  held_->bound = 0;
  held_->presses.clear();
  ++held_->question;
  std::shared_ptr<View> page = held_->page.lock();
  if (!page) {
    if (!held_->keys.empty()) {
      Log::info("an editable page went while holding its keys: " + std::to_string(held_->keys.size()) +
                " key events are dropped");
    }
    held_.reset();
    return;
  }
  // One key at a time, the holding kept meanwhile: a key can run a nested loop (an alert it
  // opens), and the keys typed there, and a press on the page, come after the keys still held.
  while (held_ && held_->presses.empty() && !held_->keys.empty()) {
    const Event key = held_->keys.front();
    held_->keys.erase(held_->keys.begin());
    // Each key may change the window: it is looked at again for every key.
    std::shared_ptr<Window> window = window_.lock();
    if (!window) break;
    if (key.type == EventType::kKeyDown && page->window() == window.get() &&
        window->firstResponder() == page.get() && !Window::meetsKeyEquivalentsFirst(key) &&
        !isWindowsKey(key)) {
      // The modifiers held now were reported as they changed: the key's own are those of its time,
      // while the page reads it.
      Event::setCurrentModifierFlags(key.modifierFlags & kDeviceIndependentModifierMask);
      page->interpretKeyEvents(key);
      Event::setCurrentModifierFlags(reportedFlags_);
      afterKit();
    } else {
      deliverLate(*window, key);
    }
  }
  // A press made meanwhile holds the rest; a nested release may have ended the holding already.
  if (!held_ || !held_->presses.empty() || held_->page.lock() != page) return;
  if (auto web = std::dynamic_pointer_cast<GtkWebView>(page)) web->forgetPressListener(held_->listener);
  held_.reset();
}

bool WindowCanvas::isWindowsKey(const Event& key) {
  // The key loop's and Escape's keys go on to the window, as when the page declines them.
  const std::optional<std::string> command = keyBindingForEvent(key).command;
  return command == "insertTab" || command == "insertBacktab" || command == "cancelOperation";
}

bool WindowCanvas::endsHolding(const Event& key, guint keyval) {
  // A key that types nothing and asks for no command (a dead key, the start of a composed
  // sequence) is the input method's, which a handed-over key skips: the page takes it, and what
  // follows, itself.
  if (key.type != EventType::kKeyDown || isModifierKey(keyval) || Window::meetsKeyEquivalentsFirst(key)) {
    return false;
  }
  const KeyBinding binding = keyBindingForEvent(key);
  return !binding.command && binding.text.empty();
}

}  // namespace kui::gtk
