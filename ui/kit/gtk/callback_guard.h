// The catch at the edge where GTK calls the kit. GTK reaches the kit through C function pointers
// (signal handlers, widget class methods, tick callbacks, sources); an exception that leaves one
// would unwind through GTK's C frames, which cannot carry it, and the process would end in
// std::terminate with no word of what went wrong. Every such entry point of this backend runs its
// body through guard() or guardOrAbort(), which catch everything and log the exception's type and
// what() under the boundary's name; guard() then goes on, guardOrAbort() stops the process.
//
// Which one each boundary uses, and why:
//
//   Input (pointer, keys, scroll, drag and drop, focus, the scale factor, menu actions, dialog,
//   menu and popover answers, clipboard and network changes and reads, links handed over by
//   another run and its requests to come forward, native text edits, and the web views' signals,
//   results, resources and local files) goes on. An event is one unit of work: a handler that throws has
//   done part of one user action, as one that returns early does, and the next event starts from
//   whatever state the views are in. The trampoline's fallback decides what GTK hears: a pointer,
//   scroll or key event counts as handled, so that GTK does not hand it to a second handler; a
//   context menu is not shown; a navigation whose delegate threw is refused, and a download whose
//   delegate threw is cancelled rather than left waiting for an answer that will not come.
//
//   Draw (the canvas's snapshot) goes on. Drawing changes no model state; the failed tile's
//   snapshot is freed and the tile left empty until something in it changes. The layers the throw
//   kept from being drawn count as drawn, so that no frame draws the failing view again unasked.
//
//   Layout (measure, allocate, and the frame tick that runs animations and lays the window out)
//   goes on. A layout pass that stops half way leaves frames that the next pass sets again; the
//   canvas still allocates its native children, which GTK requires of every allocation.
//
//   The run loop's source (every timer and every block posted to the main queue, among them all
//   results of the core) aborts. The loop already logs and survives a throw from the work it runs;
//   what reaches this boundary comes from the loop's own bookkeeping (allocation, locks, the turn
//   observer). After it the queue's order and the source's next wake-up are unknown: the program
//   could go on with completions that never run and a main queue that never turns again, losing
//   the user's work in silence. Stopping with the message is better.
//
// Thread: the main thread, where GTK calls; a local file is opened under guard() on GIO's pool.
#pragma once

#include <type_traits>

namespace kui::gtk {

// Logs the exception being handled at error level, as thrown from `boundary`. Only inside a
// catch handler.
void logEscapedException(const char* boundary) noexcept;
// Logs it as above, then aborts. Only inside a catch handler.
[[noreturn]] void abortOnEscapedException(const char* boundary) noexcept;

// Runs `body`; when it throws, logs and returns `fallback` (nothing for a void body).
template <class Body, class Result = std::invoke_result_t<Body&>>
Result guard(const char* boundary, Result fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    logEscapedException(boundary);
    return fallback;
  }
}

template <class Body>
void guard(const char* boundary, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    logEscapedException(boundary);
  }
}

// Runs `body`; when it throws, logs and aborts.
template <class Body>
auto guardOrAbort(const char* boundary, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    abortOnEscapedException(boundary);
  }
}

// The name of the template argument `Fn` in the signature of a Guarded<Fn, ...> function, kept
// for the life of the process; the whole signature when it cannot be found.
const char* boundaryNameOf(const char* signature) noexcept;

// The fallback of a trampoline that gives GTK its result type's zero (FALSE, nullptr).
struct Zero {};

// A trampoline that GTK may call in place of the plain function `Fn`: it runs Fn under guard()
// with Fn's name as the boundary, and on a throw returns `kFallback` converted to Fn's result.
// Connected as G_CALLBACK(&Guarded<&WindowCanvas::onKeyCaptured, TRUE>::call).
template <auto Fn, auto kFallback = Zero{}>
struct Guarded;

template <class R, class... Args, R (*Fn)(Args...), auto kFallback>
struct Guarded<Fn, kFallback> {
  static R call(Args... args) noexcept {
    // Read from this function's own signature, which names its template argument.
    static const char* const boundary = boundaryNameOf(__PRETTY_FUNCTION__);
    if constexpr (std::is_void_v<R>) {
      guard(boundary, [&] { Fn(args...); });
    } else if constexpr (std::is_same_v<std::remove_cvref_t<decltype(kFallback)>, Zero>) {
      return guard(boundary, R{}, [&] { return Fn(args...); });
    } else {
      return guard(boundary, static_cast<R>(kFallback), [&] { return Fn(args...); });
    }
  }
};

}  // namespace kui::gtk
