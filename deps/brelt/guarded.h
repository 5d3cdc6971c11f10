// The catch where libuv calls the library: the loop's closures, timers and pool work, and a
// socket's completions, reach it through C function pointers, and an exception that left one would
// unwind through libuv's C frames and end the process with no word of what went wrong. run_guarded
// runs such a body, logs what escapes it under the boundary's name ("brelt::guard: <boundary>:
// <what>") and goes on: a closure is one unit of the loop's work, and the next one starts from
// whatever state it left.
//
// Thread: whichever thread libuv calls on.
#pragma once

#include <exception>
#include <string>

#include "brelt/log.h"

namespace brelt {

// Logs the exception being handled as thrown from `boundary`. Only inside a catch handler.
inline void log_escaped_exception(const char* boundary) noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& error) {
      log_error("guard", std::string(boundary) + ": " + error.what());
    } catch (...) {
      log_error("guard", std::string(boundary) + ": an exception of unknown type");
    }
  } catch (...) {
    // Not even the line could be made (no memory): nothing more to do.
  }
}

template <class Body>
void run_guarded(const char* boundary, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    log_escaped_exception(boundary);
  }
}

}  // namespace brelt
