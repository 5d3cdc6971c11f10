/*
 * Builds one Pango font map from the embedded fontconfig text and turns Font values into Pango
 * descriptions. installFonts() makes that map the default and hands the same text to child
 * processes through a file in the user's cache folder and FONTCONFIG_FILE. leaveOutOurFonts()
 * takes the variable out again for a launched program, but only when installFonts() set it.
 */
#include "ui/kit/gtk/fonts.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cstdlib>

#include "ui/kit/gtk/gobject_ref.h"
#include "ui/kit/log.h"

namespace kui::gtk {

namespace {

bool setOurs = false;  // whether installFonts() set FONTCONFIG_FILE; main thread

// The file, generated from kestrun-fonts.conf by the build.
const char kConfiguration[] =
#include "ui/kit/gtk/kestrun_fonts_conf.inc"
    ;

FcConfig* makeConfiguration() {
  FcConfig* config = FcConfigCreate();
  if (config == nullptr) return nullptr;
  if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kConfiguration), FcTrue) ||
      !FcConfigBuildFonts(config)) {
    Log::error("the font configuration could not be loaded: the system's fonts are used as they are");
    FcConfigDestroy(config);
    return nullptr;
  }
  return config;
}

}  // namespace

const std::string& fontConfiguration() {
  static const std::string text(kConfiguration);
  return text;
}

// A function-local static, so the map is built once even when threads race to the first call.
PangoFontMap* fontMap() {
  static PangoFontMap* const map = [] {
    PangoFontMap* made = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (FcConfig* config = makeConfiguration()) {
      pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(made), config);
      FcConfigDestroy(config);  // the map keeps its own reference
    }
    return made;
  }();
  return map;
}

bool installFonts() {
  pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(fontMap()));
  // A value already there wins: nothing is written, and setOurs stays false.
  if (g_getenv("FONTCONFIG_FILE") != nullptr) return true;
  GCharPtr folder(g_build_filename(g_get_user_cache_dir(), "kestrun", nullptr));
  GCharPtr path(g_build_filename(folder.get(), "fonts.conf", nullptr));
  GError* error = nullptr;
  if (g_mkdir_with_parents(folder.get(), 0700) != 0 ||
      !g_file_set_contents(path.get(), kConfiguration, -1, &error)) {
    // A null error means the folder could not be made, and errno tells why.
    Log::error(std::string("the font configuration could not be written for the web engine: ") +
               (error ? error->message : g_strerror(errno)));
    if (error) g_error_free(error);
    return false;
  }
  g_setenv("FONTCONFIG_FILE", path.get(), TRUE);
  setOurs = true;
  return true;
}

void leaveOutOurFonts(GAppLaunchContext* context) {
  if (setOurs) g_app_launch_context_unsetenv(context, "FONTCONFIG_FILE");
}

// Weights outside the table are clamped: 20 reads entry 15 (900), -3 reads entry 0 (100).
int pangoWeight(int weight) {
  static constexpr int kWeights[16] = {100, 100, 200, 300, 350, 400, 500, 600,
                                       600, 700, 800, 900, 900, 900, 900, 900};
  return kWeights[std::clamp(weight, 0, 15)];
}

FontDescription fontDescription(const Font& font) {
  FontDescription description(pango_font_description_new());
  pango_font_description_set_family(description.get(), font.family.empty() ? "Helvetica Neue" : font.family.c_str());
  // Pango's unit is 1/1024, so size 12 becomes 12288. The floor of 0.1 keeps zero and negative
  // sizes out.
  pango_font_description_set_absolute_size(description.get(), std::max(font.size, 0.1) * PANGO_SCALE);
  int weight = pangoWeight(font.weight);
  // With both traits set, bold lifts 400 to 700 and unbold then brings it back to 400.
  if ((font.traits & kBoldFontMask) != 0) weight = std::max(weight, 700);
  if ((font.traits & kUnboldFontMask) != 0) weight = std::min(weight, 400);
  pango_font_description_set_weight(description.get(), static_cast<PangoWeight>(weight));
  pango_font_description_set_style(description.get(), font.isItalic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return description;
}

}  // namespace kui::gtk
