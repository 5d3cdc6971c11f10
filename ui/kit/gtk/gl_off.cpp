#include "ui/kit/gtk/gl_off.h"

#include <EGL/egl.h>
#include <glib.h>

#include <optional>
#include <string>
#include <string_view>

#include "ui/kit/log.h"

namespace kui::gtk {

namespace {

constexpr char kVendorFiles[] = "__EGL_VENDOR_LIBRARY_FILENAMES";

// GDK's debug keys, matched whole. "all" turns on every key that does not follow it, so a value
// with it is not read at all: GL is then taken to be on, and nothing is done.
bool gdkGlDisabled() {
  const char* keys = g_getenv("GDK_DEBUG");
  if (keys == nullptr) return false;
  bool disabled = false;
  std::string_view rest(keys);
  for (;;) {
    const size_t end = rest.find_first_of(":;, \t");
    const std::string_view key = rest.substr(0, end);
    if (key == "all") return false;
    disabled = disabled || key == "gl-disable";
    if (end == std::string_view::npos) return disabled;
    rest.remove_prefix(end + 1);
  }
}

// As the engine reads its variable: set to anything but "0".
bool compositingOff() {
  const char* value = g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  return value != nullptr && std::string_view(value) != "0";
}

}  // namespace

void keepEglOutWhereGlIsOff() {
  if (!gdkGlDisabled() || !compositingOff()) return;
  const char* before = g_getenv(kVendorFiles);
  std::optional<std::string> kept;
  if (before != nullptr) kept = before;
  if (!g_setenv(kVendorFiles, "", TRUE)) return;
  // This call reads the vendor list, which libglvnd reads once per process.
  eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  // Left empty, the variable would leave every web process without a display: it stops at once.
  if (kept && !g_setenv(kVendorFiles, kept->c_str(), TRUE)) {
    Log::error(std::string("the EGL vendor list could not be restored; it is left unset: ") + *kept);
    g_unsetenv(kVendorFiles);
  } else if (!kept) {
    g_unsetenv(kVendorFiles);
  }
}

}  // namespace kui::gtk
