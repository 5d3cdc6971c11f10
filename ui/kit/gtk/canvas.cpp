/*
 * Implements three GTK widget types: a canvas, the invisible child that lies over it, and a
 * clipping box. GTK enters through the functions that each class_init installs; the canvas's look
 * up its client, do without it when it is null, and run its calls under guard() so that a throw
 * does not reach GTK's C frames. The rest of each function still runs after a throw, so children
 * are drawn and allocated whatever the client did. The client pointer is the state shared by these
 * calls, and the cover's place as last child is what puts it first in line for the pointer.
 */
#include "ui/kit/gtk/canvas.h"

#include "ui/kit/gtk/callback_guard.h"

namespace kui::gtk {

namespace {

// `parent` has to stay the first field, since GObject casts the same address to GtkWidget.
// `client` is borrowed: nothing here frees it.
struct KuiCanvas {
  GtkWidget parent;
  CanvasClient* client;
  GtkWidget* cover;  // the child of the pointer, the last child
};

struct KuiCanvasClass {
  GtkWidgetClass parent;
};

// The macro declares and calls kui_canvas_init and kui_canvas_class_init by exactly these names,
// and defines kui_canvas_parent_class, which dispose chains up to.
G_DEFINE_TYPE(KuiCanvas, kui_canvas, GTK_TYPE_WIDGET)

KuiCanvas* asCanvas(GtkWidget* widget) { return G_TYPE_CHECK_INSTANCE_CAST(widget, kui_canvas_get_type(), KuiCanvas); }

// The canvas's child of the pointer: it draws nothing, lies over the whole canvas, and GTK finds
// it under the pointer where the canvas's client says its drawing covers the other children.
struct KuiCover {
  GtkWidget parent;
};

struct KuiCoverClass {
  GtkWidgetClass parent;
};

G_DEFINE_TYPE(KuiCover, kui_cover, GTK_TYPE_WIDGET)

gboolean kuiCoverContains(GtkWidget* widget, double x, double y) {
  GtkWidget* canvas = gtk_widget_get_parent(widget);
  CanvasClient* client = canvas != nullptr ? asCanvas(canvas)->client : nullptr;
  // Allocated at the canvas's origin, the cover has the canvas's coordinates.
  return client != nullptr && guard("canvas cover", false, [&] { return client->canvasCovers(x, y); });
}

void kui_cover_class_init(KuiCoverClass* klass) {
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->contains = kuiCoverContains;
  gtk_widget_class_set_css_name(widget, "kui-cover");
}

void kui_cover_init(KuiCover*) {}

// GObject may run dispose more than once; a second run finds no children and only chains up.
// Children must be unparented here, as GTK does not do it for a widget's own subclass.
void kuiCanvasDispose(GObject* object) {
  GtkWidget* widget = GTK_WIDGET(object);
  // Cleared before the loop, which drops the canvas's reference to the cover and may free it.
  asCanvas(widget)->cover = nullptr;
  while (GtkWidget* child = gtk_widget_get_first_child(widget)) gtk_widget_unparent(child);
  G_OBJECT_CLASS(kui_canvas_parent_class)->dispose(object);
}

void kuiCanvasSnapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  CanvasClient* client = asCanvas(widget)->client;
  if (client) guard("canvas snapshot", [&] { client->canvasSnapshot(widget, snapshot); });
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    // Natives such as popovers have a surface of their own and render themselves there.
    if (!GTK_IS_NATIVE(child)) gtk_widget_snapshot_child(widget, child, snapshot);
  }
  if (client) guard("canvas snapshot over its children", [&] { client->canvasSnapshotOver(widget, snapshot); });
}

void kuiCanvasMeasure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural, int*, int*) {
  *minimum = *natural = 0;
  CanvasClient* client = asCanvas(widget)->client;
  // The body returns true, so false can only mean a throw. If the client had set minimum to 300
  // and thrown before natural, the reset avoids handing GTK a minimum above the natural size.
  if (client && !guard("canvas measure", false, [&] {
        client->canvasMeasure(orientation, minimum, natural);
        return true;
      })) {
    *minimum = *natural = 0;
  }
}

void kuiCanvasSizeAllocate(GtkWidget* widget, int width, int height, int) {
  if (CanvasClient* client = asCanvas(widget)->client) {
    guard("canvas allocation", [&] { client->canvasAllocate(widget, width, height); });
  }
  if (GtkWidget* cover = asCanvas(widget)->cover) {
    int minimum = 0, natural = 0;
    // GTK allocates only what it has measured.
    gtk_widget_measure(cover, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    gtk_widget_measure(cover, GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, nullptr, nullptr);
    const GtkAllocation whole{0, 0, width, height};
    gtk_widget_size_allocate(cover, &whole, -1);
  }
  // Popovers attached to the canvas are placed by it, as GTK asks of their parents.
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_POPOVER(child)) gtk_popover_present(GTK_POPOVER(child));
  }
}

void kui_canvas_class_init(KuiCanvasClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = kuiCanvasDispose;
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->snapshot = kuiCanvasSnapshot;
  widget->measure = kuiCanvasMeasure;
  widget->size_allocate = kuiCanvasSizeAllocate;
  gtk_widget_class_set_css_name(widget, "kui-canvas");
}

void kui_canvas_init(KuiCanvas* canvas) {
  canvas->client = nullptr;
  canvas->cover = GTK_WIDGET(g_object_new(kui_cover_get_type(), nullptr));
  // Takes over the cover's floating reference. Being set here, the cover is in place before
  // canvasAddChild can run.
  gtk_widget_set_parent(canvas->cover, GTK_WIDGET(canvas));
  gtk_widget_set_focusable(GTK_WIDGET(canvas), TRUE);
  gtk_widget_set_overflow(GTK_WIDGET(canvas), GTK_OVERFLOW_HIDDEN);
}

struct KuiClipBox {
  GtkWidget parent;
  // Kept between allocations, because GTK passes the box's allocation only the box's own size.
  GdkRectangle childRect;
};

struct KuiClipBoxClass {
  GtkWidgetClass parent;
};

G_DEFINE_TYPE(KuiClipBox, kui_clip_box, GTK_TYPE_WIDGET)

KuiClipBox* asClipBox(GtkWidget* widget) {
  return G_TYPE_CHECK_INSTANCE_CAST(widget, kui_clip_box_get_type(), KuiClipBox);
}

void kuiClipBoxDispose(GObject* object) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object))) gtk_widget_unparent(child);
  G_OBJECT_CLASS(kui_clip_box_parent_class)->dispose(object);
}

void kuiClipBoxMeasure(GtkWidget*, GtkOrientation, int, int* minimum, int* natural, int*, int*) {
  *minimum = *natural = 0;
}

// The box's own size is ignored. With childRect {0, -40, 200, 100} in a box 200 by 60, the child
// keeps its height of 100 and its rows 40 to 100 show.
void kuiClipBoxSizeAllocate(GtkWidget* widget, int, int, int) {
  if (GtkWidget* child = gtk_widget_get_first_child(widget)) {
    gtk_widget_size_allocate(child, &asClipBox(widget)->childRect, -1);
  }
}

void kui_clip_box_class_init(KuiClipBoxClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = kuiClipBoxDispose;
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->measure = kuiClipBoxMeasure;
  widget->size_allocate = kuiClipBoxSizeAllocate;
  gtk_widget_class_set_css_name(widget, "kui-clip");
}

void kui_clip_box_init(KuiClipBox* box) {
  box->childRect = {0, 0, 0, 0};
  gtk_widget_set_overflow(GTK_WIDGET(box), GTK_OVERFLOW_HIDDEN);
}

}  // namespace

GtkWidget* clipBoxNew(GtkWidget* child) {
  GtkWidget* box = GTK_WIDGET(g_object_new(kui_clip_box_get_type(), nullptr));
  gtk_widget_set_parent(child, box);
  return box;
}

void clipBoxPlaceChild(GtkWidget* box, const GdkRectangle& childRect) {
  KuiClipBox* clip = asClipBox(box);
  // An unchanged rectangle costs no new layout pass.
  if (gdk_rectangle_equal(&clip->childRect, &childRect)) return;
  clip->childRect = childRect;
  // The box's measured size does not depend on childRect, so a new allocation is enough; the child
  // moves when that runs.
  gtk_widget_queue_allocate(box);
}

GtkWidget* canvasNew(CanvasClient* client) {
  auto* canvas = static_cast<KuiCanvas*>(g_object_new(kui_canvas_get_type(), nullptr));
  canvas->client = client;
  return GTK_WIDGET(canvas);
}

void setCanvasClient(GtkWidget* canvas, CanvasClient* client) { asCanvas(canvas)->client = client; }

void canvasAddChild(GtkWidget* canvas, GtkWidget* child) {
  // Adding A and then B gives the order A, B, cover.
  gtk_widget_insert_before(child, canvas, asCanvas(canvas)->cover);
}

}  // namespace kui::gtk
