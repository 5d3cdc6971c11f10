/*
 * Measures text with Pango and keeps the results: metrics and character advances in one table per
 * font, finished layouts in a separate cache. The tables fill on demand under mutex_, which also
 * keeps this object's PangoContext to one measuring thread at a time. Layouts come from the cache
 * or, when it has none, from the CharacterMeasurer base.
 */
#include "ui/kit/gtk/pango_text_measurer.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <limits>
#include <functional>

#include "ui/kit/gtk/fonts.h"
#include "ui/kit/utf16.h"

namespace kui::gtk {

namespace {

// Texts whose layouts are kept: the labels of a few full windows.
constexpr size_t kKeptLayouts = 2048;

// Combining marks add nothing to the character they sit on: "e" followed by U+0301 is as wide as
// "e". A tab is left to be measured.
bool takesNoWidth(char32_t c) {
  if (c < 0x20 && c != '\t') return true;  // control characters and hard breaks
  switch (g_unichar_type(static_cast<gunichar>(c))) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_FORMAT:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Rounding and hinting would snap advances to whole pixels, and the errors would add up along a
// line. A context that draws text measured here needs the same settings, or glyphs drift from
// their measured places.
void configureContext(PangoContext* context) {
  pango_context_set_round_glyph_positions(context, FALSE);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
}

PangoTextMeasurer::PangoTextMeasurer()
    : context_(GObjectRef<PangoContext>::adopt(pango_font_map_create_context(fontMap()))), layouts_(kKeptLayouts) {
  configureContext(context_.get());
}

// Equal fonts must hash alike, so only fields that Font's equality compares belong here.
size_t PangoTextMeasurer::FontHash::operator()(const Font& font) const {
  size_t hash = std::hash<std::string>()(font.family);
  for (size_t part : {std::hash<double>()(font.size), std::hash<int>()(font.weight), std::hash<uint32_t>()(font.traits)}) {
    hash = hash * 31 + part;
  }
  return hash;
}

// The caller holds mutex_. NaN marks an advance not yet measured, because 0 is a possible width.
PangoTextMeasurer::FontMeasures& PangoTextMeasurer::measuresOf(const Font& font) const {
  auto [it, inserted] = measures_.try_emplace(font);
  if (inserted) it->second.ascii.fill(std::numeric_limits<double>::quiet_NaN());
  return it->second;
}

FontMetrics PangoTextMeasurer::metrics(const Font& font) const {
  std::lock_guard<std::mutex> lock(mutex_);
  FontMeasures& measures = measuresOf(font);
  if (!measures.metrics) {
    FontDescription description = fontDescription(font);
    PangoFontMetrics* pango = pango_context_get_metrics(context_.get(), description.get(), nullptr);
    double ascent = pango_font_metrics_get_ascent(pango) / static_cast<double>(PANGO_SCALE);
    double descent = pango_font_metrics_get_descent(pango) / static_cast<double>(PANGO_SCALE);
    double height = pango_font_metrics_get_height(pango) / static_cast<double>(PANGO_SCALE);
    pango_font_metrics_unref(pango);
    // Pango's height can be 0 when the font gives none, so ascent plus descent is the least: 11
    // and 3 with height 0 give 14. The descent is stored negative, as a distance below the
    // baseline.
    measures.metrics = FontMetrics{ascent, -descent, std::max(height, ascent + descent)};
  }
  return *measures.metrics;
}

// No lock is taken here: metrics() and characterAdvance() lock the non-recursive mutex_
// themselves, so a layout measuring through them must not hold it already. The base is named
// explicitly, as an unqualified call would come back here.
TextLayout PangoTextMeasurer::layout(const AttributedText& text, const TextLayoutOptions& options) const {
  return layouts_.layout(text, options, [&] { return CharacterMeasurer::layout(text, options); });
}

double PangoTextMeasurer::characterAdvance(char32_t character, const Font& font) const {
  if (takesNoWidth(character)) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  FontMeasures& measures = measuresOf(font);
  // ASCII has a fixed slot per character, "A" being slot 65; other characters go through a map.
  if (character < 128) {
    double& slot = measures.ascii[character];
    if (std::isnan(slot)) slot = measureAdvance(character, font);
    return slot;
  }
  auto found = measures.others.find(character);
  if (found != measures.others.end()) return found->second;
  double advance = measureAdvance(character, font);
  measures.others.emplace(character, advance);
  return advance;
}

// Runs with mutex_ held by characterAdvance(). The logical width is used, not the ink, so that a
// space has one; Pango's units are divided out, 8704 over 1024 giving 8.5.
double PangoTextMeasurer::measureAdvance(char32_t character, const Font& font) const {
  GObjectRef<PangoLayout> layout = GObjectRef<PangoLayout>::adopt(pango_layout_new(context_.get()));
  FontDescription description = fontDescription(font);
  pango_layout_set_font_description(layout.get(), description.get());
  std::string text = utf8Encode(character);
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  return logical.width / static_cast<double>(PANGO_SCALE);
}

}  // namespace kui::gtk
