// What the page has done with the input it was given: the presses it reports, its answers on the
// pointer's events, and the keys in flight that whenKeysHandled waits for.
#include "ui/kit/gtk/gtk_web_view.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/gtk/gtk_web_view_parts.h"
#include "ui/kit/log.h"

namespace kui::gtk {

uint64_t GtkWebView::whenPressHandled(std::function<void(Point)> handled) {
  pressHandled_ = std::move(handled);
  return ++pressListener_;
}

void GtkWebView::forgetPressListener(uint64_t listener) {
  if (listener == pressListener_) pressHandled_ = nullptr;
}

void GtkWebView::whenPageAnswers(std::function<void(int)> answered) {
  // A script goes to the page's process after the input the engine sent before it. The page tells
  // the engine it has handled a pointer's event only at its next rendering update, and the engine
  // sends the next event then: the answer waits for that update, and the tasks it queued, to pass.
  static constexpr const char* kAfterNextUpdate =
      "return new Promise(function (done) {"
      "  requestAnimationFrame(function () {"
      "    setTimeout(function () { done(kuiTakePointerEvents()); }, 0);"
      "  });"
      "});";
  askPage(kAfterNextUpdate, std::move(answered));
}

void GtkWebView::askPage(const char* script, std::function<void(int)> answered) {
  auto* pending = new std::function<void(int)>(std::move(answered));
  webkit_web_view_call_async_javascript_function(
      webView(), script, -1, nullptr, worldName(kWorld), nullptr, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(int)>> answered(static_cast<std::function<void(int)>*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        guard("a page's answer", [&] {
          const WebResult answer = resultOf(value, error);
          (*answered)(answer.ok() && answer.value.is_number() ? static_cast<int>(answer.value.number_value()) : 0);
        });
      },
      pending);
}

void GtkWebView::whenKeysHandled(std::function<void()> then) {
  if (keysInFlight() == 0) {
    then();
    return;
  }
  if (keysHandled_.empty()) keysWaitStarted_ = g_get_monotonic_time();
  keysHandled_.push_back({keysCounted_, std::move(then)});
  if (keysBound_ == 0) restartKeysBound();
}

void GtkWebView::keyReported() {
  // Reports come in the order the keys went: the late ones of keys the bound wrote off come first.
  if (keysWrittenOff_ > 0) {
    --keysWrittenOff_;
  } else if (keysInFlight() > 0) {
    ++keysTakenOff_;
  }
  runCaughtUpWork();
}

void GtkWebView::runCaughtUpWork() {
  // The work may wait for keys again, or let go of the view: it stops when the view goes.
  std::weak_ptr<View> weak = weak_from_this();
  while (!keysHandled_.empty() && keysHandled_.front().until <= keysTakenOff_) {
    std::function<void()> then = std::move(keysHandled_.front().then);
    keysHandled_.pop_front();
    guard("work waiting for keys", [&] { then(); });
    if (weak.expired()) return;
  }
  restartKeysBound();
}

void GtkWebView::restartKeysBound() {
  // From the last report, so that only a page that stopped reporting is asked; the answer of a
  // question out no longer counts.
  if (keysBound_ != 0) g_source_remove(keysBound_);
  keysProbe_ = 0;
  keysQuietAnswers_ = 0;
  keysBound_ = keysHandled_.empty() ? 0 : g_timeout_add(kKeysHandledBound, &GtkWebView::onKeysHandledBound, this);
}

void GtkWebView::probeKeys() {
  // Not after the next rendering update, as whenPageAnswers: a page out of sight has none.
  static constexpr const char* kKeysHeard = "return kuiTakeKeyEvents();";
  const uint64_t probe = keysProbe_ = ++keysProbes_;
  keysBound_ = g_timeout_add(kKeysHungBound, &GtkWebView::onKeysHandledBound, this);
  // A document without the view's scripts has heard nothing the view waits for: it answers 0, as
  // a view gone does (its question cancelled), and then nothing is left to tell.
  askPage(kKeysHeard, [this, weak = weak_from_this(), probe](int heard) {
    if (!weak.expired()) keysProbeAnswered(probe, heard);
  });
}

void GtkWebView::keysProbeAnswered(uint64_t probe, int heard) {
  // A report, a load, the process's end or the end of the wait came since it was asked.
  if (probe != keysProbe_) return;
  if (keysBound_ != 0) g_source_remove(keysBound_);
  keysBound_ = 0;
  keysProbe_ = 0;
  keysQuietAnswers_ = heard == 0 ? keysQuietAnswers_ + 1 : 0;
  if (keysQuietAnswers_ < 2) {
    probeKeys();
    return;
  }
  // The page heard none of the keys in flight: no report of theirs will come.
  writeOffKeys("no report within " + std::to_string(kKeysHandledBound) +
                   " ms, and the page answered twice in a row having heard no key",
               false);
}

void GtkWebView::writeOffKeys(const std::string& why, bool reportsMayCome) {
  // The time waited tells a loop held up (the bound's timer come late) from a slow page.
  const gint64 waitedMs = (g_get_monotonic_time() - keysWaitStarted_) / 1000;
  Log::info("a page did not report " + std::to_string(keysInFlight()) + " keys in time (" + why + ", " +
            std::to_string(waitedMs) + " ms since the first waiting work): they count as handled");
  // Late reports must not take off keys given after; counting reports that never come would make
  // each later report pay for the one before it, and every later wait run to its bound.
  if (reportsMayCome) keysWrittenOff_ += keysInFlight();
  keysTakenOff_ = keysCounted_;
  runCaughtUpWork();
}

void GtkWebView::forgetKeysInFlight() {
  keysGiven_.clear();
  keysWrittenOff_ = 0;
  keysTakenOff_ = keysCounted_;
  runCaughtUpWork();
}

gboolean GtkWebView::keyGiven(GtkEventControllerKey* controller, guint, guint, GdkModifierType,
                              GtkWebView* self) {
  GdkEvent* current = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
  if (current == nullptr || self->keysGiven_.find(current) != nullptr) return FALSE;
  self->keysGiven_.letGo(current);
  ++self->keysCounted_;
  return FALSE;
}

gboolean GtkWebView::onKeysHandledBound(gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  guard("keys' bound", [self] {
    self->keysBound_ = 0;
    if (self->keysProbe_ == 0) {
      self->probeKeys();
    } else {
      // The question's answer, should it come while the work runs, no longer counts.
      self->keysProbe_ = 0;
      self->writeOffKeys("no report within " + std::to_string(kKeysHandledBound) + " ms, and no answer within " +
                             std::to_string(kKeysHungBound) + " ms of asking the page",
                         true);
    }
  });
  return G_SOURCE_REMOVE;
}

}  // namespace kui::gtk
