// Lines of text made into GTK render nodes, kept across frames. Shaping a line with Pango and
// building its text nodes is most of what drawing a label costs, and a window redrawn frame after
// frame shows the same lines again: a kept line is appended as the node it was, which GTK's
// comparison of frames also finds unchanged at once.
//
// A line is keyed by the text it shows with its attributes (fonts, colours); the last `capacity`
// lines asked for are kept, the least recently used going first.
//
// Threads: the main thread, while views draw.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>

#include "ui/kit/attributed_text.h"
#include "ui/kit/gtk/gobject_ref.h"
#include "ui/kit/internal/bounded_cache.h"

namespace kui::gtk {

class TextNodeCache {
 public:
  using NodeRef = BoxedRef<GskRenderNode, gsk_render_node_ref, gsk_render_node_unref>;
  struct Line {
    NodeRef node;         // from the line's top left; null when nothing shows (spaces)
    double baseline = 0;  // from the line's top
  };

  explicit TextNodeCache(size_t capacity);
  TextNodeCache(const TextNodeCache&) = delete;
  TextNodeCache& operator=(const TextNodeCache&) = delete;

  // The nodes of one line of shown text, drawn as the cairo backend draws it.
  Line line(const AttributedText& shown);

 private:
  GObjectRef<PangoContext> pango_;
  BoundedCache<AttributedText, Line> lines_;
};

}  // namespace kui::gtk
