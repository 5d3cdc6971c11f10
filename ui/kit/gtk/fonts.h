// The backend's fonts. Our fontconfig file (kestrun-fonts.conf, built into the program) maps the
// families the application and its pages name ("Helvetica Neue" above all) to the Liberation fonts,
// so that text lays out alike on every machine that has the fonts-liberation2 package.
//
// fontMap() is the Pango font map that lays out and draws every text of the process: our file
// over the system's configuration. installFonts() also writes the file where other processes can
// read it and points FONTCONFIG_FILE at it (unless the variable is already set), so that the web
// engine's processes, started later, resolve the same families; and makes the map the default
// one, which GTK's own widgets use.
//
// Threads: fontMap() on any thread (made once); installFonts() on the main thread before other
// threads start, as it sets an environment variable.
#pragma once

#include <gio/gio.h>
#include <pango/pango.h>

#include <memory>
#include <string>

#include "ui/kit/font.h"

namespace kui::gtk {

PangoFontMap* fontMap();
// False (logged) when the file could not be written; the process's own text is set all the same.
bool installFonts();
// The text of our fontconfig file.
const std::string& fontConfiguration();
// Takes our fontconfig file out of the environment `context` gives the programs it starts, when
// installFonts() put it in the process's: a browser a link starts draws with the user's fonts, and
// keeps that environment for every window it opens after. A FONTCONFIG_FILE the user set stays.
// Main thread.
void leaveOutOurFonts(GAppLaunchContext* context);

struct FontDescriptionDeleter {
  void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};
using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionDeleter>;

// The family, the size in points (drawn one point to one unit of the surface), the weight on the
// 0-15 scale with the bold, unbold and italic traits.
FontDescription fontDescription(const Font& font);
// Pango's weight for a weight of the 0-15 scale (5 regular 400, 9 bold 700).
int pangoWeight(int weight);

}  // namespace kui::gtk
