// The program's text measurer: each character's advance and each font's vertical metrics are
// measured with Pango in the fonts of fonts.h, and lines follow the rules every measurer keeps
// (internal/character_layout.h). The cairo drawing context draws the lines it lays out
// (cairo_draw_context.h).
//
// Characters are measured alone: combining marks and format characters take no width, and a tab is
// as wide as Pango sets it from the start of a line. Text whose glyphs depend on their neighbours
// (Arabic, the Indic scripts) is drawn shaped, so its measured width is near, not exact.
//
// Measures are kept per font and character for the measurer's life: a label measured twice asks
// Pango once. Layouts of recent texts are kept too (internal/text_layout_cache.h): a window redrawn each
// frame lays out the same labels again.
//
// Threads: any thread; `mutex_` guards the Pango context and the measures (the layout cache has
// its own lock).
#pragma once

#include <pango/pango.h>

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "ui/kit/gtk/gobject_ref.h"
#include "ui/kit/internal/character_layout.h"
#include "ui/kit/internal/text_layout_cache.h"

namespace kui::gtk {

class PangoTextMeasurer : public CharacterMeasurer {
 public:
  PangoTextMeasurer();

  FontMetrics metrics(const Font& font) const override;
  TextLayout layout(const AttributedText& text, const TextLayoutOptions& options) const override;
  double characterAdvance(char32_t character, const Font& font) const override;

 private:
  struct FontMeasures {
    std::optional<FontMetrics> metrics;
    std::array<double, 128> ascii;  // NaN until measured
    std::unordered_map<char32_t, double> others;
  };

  // Fonts as keys: their fields are hashed as they stand (building a text key per character
  // cost more than the layout around it).
  struct FontHash {
    size_t operator()(const Font& font) const;
  };

  // The measures of the font; the caller holds mutex_.
  FontMeasures& measuresOf(const Font& font) const;
  double measureAdvance(char32_t character, const Font& font) const;

  mutable std::mutex mutex_;
  GObjectRef<PangoContext> context_;                                   // guarded by mutex_
  mutable std::unordered_map<Font, FontMeasures, FontHash> measures_;  // guarded by mutex_
  mutable TextLayoutCache layouts_;
};

// Makes a context lay text out as the measurer measures it: positions not rounded to whole units,
// metrics not hinted. The drawing context sets its own contexts the same way.
void configureContext(PangoContext* context);

}  // namespace kui::gtk
