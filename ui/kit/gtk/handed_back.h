// The key presses a handler let go on lately, each by its GDK event: the web engine hands a press
// its page declines back through the window, the same event, later than the keys that followed it,
// so that a handler that meets an event again knows it for one handed back. (Two presses may share
// their time and key code: the event itself tells them apart; the reference kept stops its address
// from being reused.) The oldest are forgotten past `kept`: a press the page takes never comes back.
//
// Threads: the main thread.
#pragma once

#include <gtk/gtk.h>

#include <algorithm>
#include <cstddef>
#include <deque>

#include "ui/kit/gtk/gobject_ref.h"

namespace kui::gtk {

class HandedBack {
 public:
  explicit HandedBack(size_t kept) : kept_(kept) {}

  void letGo(GdkEvent* event) {
    if (event == nullptr) return;
    if (events_.size() == kept_) events_.pop_front();
    events_.emplace_back(event);
  }
  // Whether `event` is one let go before.
  bool comesBack(GdkEvent* event) const {
    auto same = [event](const EventRef& kept) { return kept.get() == event; };
    return event != nullptr && std::any_of(events_.begin(), events_.end(), same);
  }
  void clear() { events_.clear(); }

 private:
  using EventRef = BoxedRef<GdkEvent, gdk_event_ref, gdk_event_unref>;
  const size_t kept_;
  std::deque<EventRef> events_;
};

}  // namespace kui::gtk
