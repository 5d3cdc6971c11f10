// The window canvas's drawing: the tiles recorded again where the tree changed, handed to GTK
// with the others' nodes unchanged, and the kit's views drawn over the native widgets.
#include "ui/kit/gtk/window_canvas.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/gtk/snapshot_draw_context.h"
#include "ui/kit/layer.h"
#include "ui/kit/view.h"

namespace kui::gtk {

namespace {

void markTreeDisplayed(Layer& layer) {
  layer.markDisplayed();
  for (const std::shared_ptr<Layer>& sub : layer.sublayers()) markTreeDisplayed(*sub);
}

// The size of a tile, in points. Smaller tiles redraw less around a small change; larger ones
// walk the tree, lay out and draw a line of text that crosses them fewer times when much changes.
// Rows of a list are wide and low, and so are the tiles.
constexpr int kTileWidth = 512;
constexpr int kTileHeight = 128;

}  // namespace

void WindowCanvas::canvasSnapshot(GtkWidget* canvas, GtkSnapshot* snapshot) {
  std::shared_ptr<Window> window = window_.lock();
  int width = gtk_widget_get_width(canvas);
  int height = gtk_widget_get_height(canvas);
  if (!window || width <= 0 || height <= 0) return;
  repaint(*window, width, height);
  for (const NodeRef& tile : tiles_) gtk_snapshot_append_node(snapshot, tile.get());
  ++framesDrawn_;
}

void WindowCanvas::repaint(Window& window, int width, int height) {
  if (tilesWidth_ != width || tilesHeight_ != height) {
    tileColumns_ = (width + kTileWidth - 1) / kTileWidth;
    int tileRows = (height + kTileHeight - 1) / kTileHeight;
    tiles_.assign(static_cast<size_t>(tileColumns_) * tileRows, NodeRef());
    tilesWidth_ = width;
    tilesHeight_ = height;
    damage_.invalidate();
  }
  // Changes since the last frame's look at the tree are found now, before drawing marks the
  // layers drawn.
  if (window.rootView()) {
    DamageTracker::Result damage = damage_.update(window.rootView()->layerPointer(), Rect(0, 0, width, height));
    dirty_.insert(dirty_.end(), damage.dirty.begin(), damage.dirty.end());
  }
  std::vector<bool> stale(tiles_.size(), false);
  for (const Rect& rect : dirty_) {
    Rect shown = rect.intersection(Rect(0, 0, width, height));
    if (shown.isEmpty()) continue;
    int column0 = static_cast<int>(shown.minX()) / kTileWidth;
    int column1 = (static_cast<int>(std::ceil(shown.maxX())) - 1) / kTileWidth;
    int row0 = static_cast<int>(shown.minY()) / kTileHeight;
    int row1 = (static_cast<int>(std::ceil(shown.maxY())) - 1) / kTileHeight;
    for (int row = row0; row <= row1; ++row) {
      for (int column = column0; column <= column1; ++column) stale[static_cast<size_t>(row) * tileColumns_ + column] = true;
    }
  }
  dirty_.clear();
  bool threw = false;
  for (size_t index = 0; index < tiles_.size(); ++index) {
    if (!stale[index] && tiles_[index]) continue;
    int column = static_cast<int>(index) % tileColumns_, row = static_cast<int>(index) / tileColumns_;
    NodeRef drawn =
        guard("drawing a tile", NodeRef(), [&] { return NodeRef::adopt(recordTile(window, column, row)); });
    if (!drawn) {
      // Left empty until something in it changes: drawn again at once, it would throw again.
      threw = true;
      drawn = NodeRef::adopt(gsk_container_node_new(nullptr, 0));
    }
    tiles_[index] = std::move(drawn);
  }
  // The throw ended a walk of the tree part way, and the layers it did not reach still ask to be
  // drawn: every later frame, one for each turn of the run loop, would draw the failing view again.
  if (threw && window.rootView()) markTreeDisplayed(window.rootView()->layer());
}

GskRenderNode* WindowCanvas::recordTile(Window& window, int column, int row) {
  int x = column * kTileWidth, y = row * kTileHeight;
  Rect tile(x, y, std::min(kTileWidth, tilesWidth_ - x), std::min(kTileHeight, tilesHeight_ - y));
  graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(tile.minX()), static_cast<float>(tile.minY()),
                                              static_cast<float>(tile.width()), static_cast<float>(tile.height()));
  // The clip is closed and the snapshot freed however the drawing ends: a view may throw.
  struct Recording {
    GtkSnapshot* snapshot = gtk_snapshot_new();
    GskRenderNode* finish() {
      gtk_snapshot_pop(snapshot);
      return gtk_snapshot_free_to_node(std::exchange(snapshot, nullptr));
    }
    ~Recording() {
      if (snapshot == nullptr) return;
      if (GskRenderNode* node = finish()) gsk_render_node_unref(node);
    }
  } recording;
  gtk_snapshot_push_clip(recording.snapshot, &bounds);
  const Color& background = window.backgroundColor();
  GdkRGBA fill{static_cast<float>(background.red), static_cast<float>(background.green),
               static_cast<float>(background.blue), static_cast<float>(background.alpha)};
  gtk_snapshot_append_color(recording.snapshot, &fill, &bounds);
  {
    SnapshotDrawContext context(recording.snapshot, tile, images_, TextMeasurer::current(), &lines_);
    window.display(context);
  }
  return recording.finish();
}

void WindowCanvas::canvasSnapshotOver(GtkWidget*, GtkSnapshot* snapshot) {
  std::shared_ptr<Window> window = window_.lock();
  if (!window || !window->rootView() || covers_.empty()) return;
  SnapshotDrawContext context(snapshot, Rect(0, 0, tilesWidth_, tilesHeight_), images_, TextMeasurer::current(),
                              &lines_);
  drawCovers(covers_, *window->rootView(), context);
}

bool WindowCanvas::canvasCovers(double x, double y) {
  std::shared_ptr<Window> window = window_.lock();
  return window && window->rootView() && covers(covers_, *window->rootView(), {x, y});
}

}  // namespace kui::gtk
