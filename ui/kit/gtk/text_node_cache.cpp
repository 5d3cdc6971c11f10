/*
 * Lays a line out with Pango the first time it is asked for, records it into a render node through
 * a snapshot of its own, and keeps node and baseline, so that a repeated line returns before any
 * layout is made.
 */
#include "ui/kit/gtk/text_node_cache.h"

#include "ui/kit/gtk/cairo_draw_context.h"
#include "ui/kit/gtk/fonts.h"
#include "ui/kit/gtk/pango_text_measurer.h"
#include "ui/kit/internal/text_layout_cache.h"

namespace kui::gtk {

TextNodeCache::TextNodeCache(size_t capacity)
    : pango_(GObjectRef<PangoContext>::adopt(pango_font_map_create_context(fontMap()))), lines_(capacity) {
  configureContext(pango_.get());
}

TextNodeCache::Line TextNodeCache::line(const AttributedText& shown) {
  const size_t hash = hashOf(shown);
  if (const Line* kept = lines_.find(hash, shown)) return *kept;
  GObjectRef<PangoLayout> layout = CairoDrawContext::lineLayout(pango_.get(), shown);
  Line made;
  // Pango counts in 1/1024 of a unit: 12288 becomes 12.0.
  made.baseline = pango_layout_get_baseline(layout.get()) / static_cast<double>(PANGO_SCALE);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  const GdkRGBA black{0, 0, 0, 1};  // every run carries its own colour
  gtk_snapshot_append_layout(snapshot, layout.get(), &black);
  // This call consumes the snapshot, which therefore needs no unref.
  made.node = NodeRef::adopt(gtk_snapshot_free_to_node(snapshot));
  lines_.insert(hash, shown, made);
  return made;
}

}  // namespace kui::gtk
