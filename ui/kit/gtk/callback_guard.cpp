#include "ui/kit/gtk/callback_guard.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/kit/log.h"

namespace kui::gtk {

namespace {

std::string escapeMessage(const char* boundary) {
  return std::string("uncaught exception in ") + boundary + ": " + describeCurrentException();
}

}  // namespace

void logEscapedException(const char* boundary) noexcept {
  try {
    Log::error(escapeMessage(boundary));
  } catch (...) {
    // The log itself failed (no memory): the program goes on without the line.
  }
}

void abortOnEscapedException(const char* boundary) noexcept {
  try {
    std::string message = escapeMessage(boundary);
    Log::error(message);
    // Also straight to standard error: the program's sink may buffer, and nothing runs after this.
    std::fprintf(stderr, "%s; aborting\n", message.c_str());
  } catch (...) {
    std::fprintf(stderr, "uncaught exception in %s; aborting\n", boundary);
  }
  std::abort();
}

const char* boundaryNameOf(const char* signature) noexcept {
  // GCC writes "[with ...; R (* Fn)(Args ...) = kui::gtk::X::f; ...]",
  // Clang "[... Fn = &kui::gtk::X::f, ...]".
  std::string_view text(signature);
  size_t start = text.find("(* Fn)");
  if (start != std::string_view::npos) {
    start = text.find(" = ", start);
    if (start != std::string_view::npos) start += 3;
  } else {
    start = text.find("Fn = ");
    if (start != std::string_view::npos) start += 5;
  }
  if (start == std::string_view::npos) return signature;
  if (start < text.size() && text[start] == '&') ++start;
  size_t end = text.find_first_of(";,]", start);
  if (end == std::string_view::npos) return signature;
  // Held by the trampoline's static for the life of the process.
  return g_strndup(text.data() + start, end - start);
}

}  // namespace kui::gtk
