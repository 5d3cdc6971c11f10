// The drawing widget of a window: one GTK widget per kit window, on which the window's view tree
// is drawn (by its client, window_canvas.h) and over which the native widgets of editing and web
// content lie as its children. The widget itself only hands GTK's calls to its client: drawing
// (snapshot), its size (measure) and the placing of its children (size_allocate). Its children are
// drawn over what the client draws, in the order they were added, and the client draws over them
// last (the kit's views that lie over native widgets, native_covers.h); popovers attached to it
// are placed when it is.
//
// The pointer: GTK gives a press or a move to the topmost child under it. Over them all lies a
// child of the canvas's own that draws nothing and is there only for the pointer: it takes the
// points the client says its drawing over the children covers, so that those reach the canvas's
// own handlers, not the native widget below. Children added with canvasAddChild go under it.
//
// Threads: main thread only.
#pragma once

#include <gtk/gtk.h>

namespace kui::gtk {

class CanvasClient {
 public:
  virtual void canvasSnapshot(GtkWidget* canvas, GtkSnapshot* snapshot) = 0;
  // The smallest and the natural length along an orientation.
  virtual void canvasMeasure(GtkOrientation orientation, int* minimum, int* natural) = 0;
  virtual void canvasAllocate(GtkWidget* canvas, int width, int height) = 0;
  // Draws over the children.
  virtual void canvasSnapshotOver(GtkWidget* canvas, GtkSnapshot* snapshot) = 0;
  // Whether the drawing over the children takes the pointer at a point of the canvas.
  virtual bool canvasCovers(double x, double y) = 0;

 protected:
  ~CanvasClient() = default;
};

// A new canvas (floating reference) that calls `client`; the client clears itself
// (setCanvasClient(canvas, nullptr)) before it goes.
GtkWidget* canvasNew(CanvasClient* client);
void setCanvasClient(GtkWidget* canvas, CanvasClient* client);
// Makes `child` a child of the canvas, over the children before it and under the canvas's own
// child of the pointer.
void canvasAddChild(GtkWidget* canvas, GtkWidget* child);

// A box that shows part of one child: the child keeps its own size and place, and what lies
// outside the box is cut away, for drawing and for the pointer alike. The native widget of a view
// that is partly scrolled out of sight stands in one, sized to the part that shows.
GtkWidget* clipBoxNew(GtkWidget* child);
// Where the child stands, in the box's coordinates.
void clipBoxPlaceChild(GtkWidget* box, const GdkRectangle& childRect);

}  // namespace kui::gtk
