#include "ui/kit/gtk/gl_off.h"

#include <EGL/egl.h>
#include <glib.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace kui::gtk {

namespace {

constexpr char kVendorFiles[] = "__EGL_VENDOR_LIBRARY_FILENAMES";

// GDK's debug keys, separated as GLib's debug strings are.
bool gdkGlDisabled() {
  const char* keys = g_getenv("GDK_DEBUG");
  if (keys == nullptr) return false;
  std::string_view rest(keys);
  for (;;) {
    const size_t end = rest.find_first_of(":;, \t");
    if (rest.substr(0, end) == "gl-disable") return true;
    if (end == std::string_view::npos) return false;
    rest.remove_prefix(end + 1);
  }
}

// As the engine reads its variable: set to anything but "0".
bool compositingOff() {
  const char* value = g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  return value != nullptr && std::string_view(value) != "0";
}

}  // namespace

bool keepEglOutWhereGlIsOff() {
  if (!gdkGlDisabled() || !compositingOff()) return false;
  const char* before = g_getenv(kVendorFiles);
  const std::optional<std::string> kept = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
  if (!g_setenv(kVendorFiles, "", TRUE)) return false;
  // The first call of any kind reads the vendors; with none, every display answers EGL_NO_DISPLAY.
  eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!kept) {
    g_unsetenv(kVendorFiles);
  } else if (!g_setenv(kVendorFiles, kept->c_str(), TRUE)) {
    std::fprintf(stderr, "kui: cannot restore %s; the web engine's processes may find no GL driver\n", kVendorFiles);
  }
  return true;
}

}  // namespace kui::gtk
