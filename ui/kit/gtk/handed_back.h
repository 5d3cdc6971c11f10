// The key presses a handler let go on lately, each by its GDK event, with a note of the handler's
// own: the web engine hands a press its page declines back through the window, the same event,
// later than the keys that followed it, so that a handler that meets an event again knows it for
// one handed back. (Two presses may share their time and key code: the event itself tells them
// apart; the reference kept stops its address from being reused.) The oldest are forgotten past
// kHandedBackKept: a press the page takes never comes back, and one that comes back later than that
// is met as a new one. Every handler keeps as many, so that they tell a press handed back alike.
//
// Threads: the main thread.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <deque>
#include <optional>
#include <utility>
#include <variant>

#include "ui/kit/gtk/gobject_ref.h"

namespace kui::gtk {

// How many presses the handlers keep: far more than are typed ahead of a busy page's answer.
inline constexpr size_t kHandedBackKept = 256;

template <typename Note = std::monostate>
class HandedBack {
 public:
  void letGo(GdkEvent* event, Note note = {}) {
    if (event == nullptr) return;
    if (events_.size() == kHandedBackKept) events_.pop_front();
    events_.push_back({EventRef(event), std::move(note)});
  }
  // The note of `event` when it is one let go before, null otherwise; it stays.
  Note* find(GdkEvent* event) {
    if (event == nullptr) return nullptr;
    for (Entry& entry : events_) {
      if (entry.event.get() == event) return &entry.note;
    }
    return nullptr;
  }
  // The note of `event`, taken out, when it is one let go before.
  std::optional<Note> take(GdkEvent* event) {
    if (event == nullptr) return std::nullopt;
    for (auto it = events_.begin(); it != events_.end(); ++it) {
      if (it->event.get() != event) continue;
      Note note = std::move(it->note);
      events_.erase(it);
      return note;
    }
    return std::nullopt;
  }
  void clear() { events_.clear(); }

 private:
  using EventRef = BoxedRef<GdkEvent, gdk_event_ref, gdk_event_unref>;
  struct Entry {
    EventRef event;
    Note note;
  };
  std::deque<Entry> events_;
};

}  // namespace kui::gtk
