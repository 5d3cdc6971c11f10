/*
 * Keeps a GTK widget lined up with a kit view inside a canvas, by way of a clip box between the
 * two. Geometry takes two steps: place() records the rectangles and reports a change, then
 * allocate() turns them into whole-pixel allocations. Focus asked for before the widget is mapped
 * waits in a flag that the map signal consumes. Another canvas may take the widget while this
 * child still exists, so the destructor and the map handler compare the widget's parent with box_
 * before they act.
 */
#include "ui/kit/gtk/native_child.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/gtk/canvas.h"
#include "ui/kit/gtk/fonts.h"
#include "ui/kit/gtk/gtk_web_view.h"
#include "ui/kit/gtk/native_text.h"

namespace kui::gtk {

namespace {

// Rounds outward, so a fractional rectangle is covered whole. The size comes from the rounded
// edges, not from rounding the width: x 10.6 with width 20 ends at 30.6, which gives x 10 and
// width 21, where a plain 20 would stop short at 30.
GdkRectangle pixels(const Rect& r) {
  int x = static_cast<int>(std::floor(r.minX()));
  int y = static_cast<int>(std::floor(r.minY()));
  return {x, y, static_cast<int>(std::ceil(r.maxX())) - x, static_cast<int>(std::ceil(r.maxY())) - y};
}

// CSS takes colour components up to 255 but alpha as a fraction, so only the first three are
// scaled: 0.5 becomes 128.
std::string css(const Color& color) {
  std::ostringstream out;
  out << "rgba(" << std::lround(color.red * 255) << "," << std::lround(color.green * 255) << ","
      << std::lround(color.blue * 255) << "," << color.alpha << ")";
  return out.str();
}

// A view that moved to another window is still held by its old canvas's child until that canvas
// next looks at it, which may come after the new canvas's: the new one takes the widget then.
GtkWidget* released(GtkWidget* widget) {
  if (gtk_widget_get_parent(widget) != nullptr) gtk_widget_unparent(widget);
  return widget;
}

}  // namespace

// widget_ is declared before box_ and so takes its reference first: released() may unparent the
// widget, which drops a reference the old parent held.
NativeChild::NativeChild(GtkWidget* canvas, const std::shared_ptr<View>& view, GtkWidget* widget)
    : canvas_(canvas),
      view_(view),
      widget_(GObjectRef<GtkWidget>::retain(widget)),
      box_(clipBoxNew(released(widget))),
      focus_(gtk_event_controller_focus_new()) {
  canvasAddChild(canvas_, box_);
  // The widget owns the controller once it is added, so focus_ is a plain pointer that is valid
  // only until the destructor removes it.
  g_signal_connect(focus_, "enter", G_CALLBACK((&Guarded<&NativeChild::focusEntered>::call)), this);
  gtk_widget_add_controller(widget, focus_);
  signals_.connect(widget, "map", G_CALLBACK((&Guarded<&NativeChild::mapped>::call)), this);
}

NativeChild::~NativeChild() {
  // The widget can live on in another canvas, so the controller, whose callback carries `this`,
  // has to come off explicitly.
  gtk_widget_remove_controller(widget_.get(), focus_);
  // The widget leaves its box here rather than when the box is disposed, which waits for whoever
  // else holds the box; a widget another canvas took already stays where it is.
  if (gtk_widget_get_parent(widget_.get()) == box_) gtk_widget_unparent(widget_.get());
  gtk_widget_unparent(box_);
}

void NativeChild::focusEntered(GtkEventControllerFocus*, NativeChild* self) {
  if (self->focusHandler_) self->focusHandler_();
}

bool NativeChild::place(const Rect& frame, const Rect& visible) {
  if (frame == frame_ && visible == visible_) return false;
  frame_ = frame;
  visible_ = visible;
  return true;
}

void NativeChild::allocate() {
  // The child's place is relative to the box. A frame at y -30 of height 100 that shows from y 0
  // for 70 gives a box at 0 of height 70 and a child at -30 of height 100, so its top 30 pixels
  // are cut.
  GdkRectangle box = pixels(visible_);
  GdkRectangle full = pixels(frame_);
  bool shows = box.width > 0 && box.height > 0;
  // Visibility is settled before the allocation, because GTK ignores an allocation given to a
  // hidden widget.
  gtk_widget_set_visible(box_, shows);
  clipBoxPlaceChild(box_, {full.x - box.x, full.y - box.y, full.width, full.height});
  gtk_widget_size_allocate(box_, &box, -1);
  if (!shows) allocateAlone(widget_.get(), frame_.size);
}

// Focus on an inner widget counts too: a GtkPasswordEntry passes it to the GtkText inside. A
// widget in no window has no root, which answers false.
bool NativeChild::hasFocus() const {
  GtkRoot* root = gtk_widget_get_root(widget_.get());
  GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
  return focus != nullptr && (focus == widget_.get() || gtk_widget_is_ancestor(focus, widget_.get()));
}

void NativeChild::grabFocus() {
  // Assigning the flag in both cases also clears an older request when the widget is mapped
  // already.
  focusOnMap_ = !gtk_widget_get_mapped(widget_.get());
  if (!focusOnMap_) gtk_widget_grab_focus(widget_.get());
}

void NativeChild::mapped(GtkWidget*, NativeChild* self) {
  // The flag is cleared whatever follows, so one request serves one mapping; otherwise a box
  // hidden and shown again by scrolling would take the focus back.
  bool wanted = self->focusOnMap_;
  self->focusOnMap_ = false;
  // A widget another canvas took meanwhile maps in that canvas's window, whose focus is not ours.
  if (wanted && gtk_widget_get_parent(self->widget_.get()) == self->box_) {
    gtk_widget_grab_focus(self->widget_.get());
  }
}

void allocateAlone(GtkWidget* widget, Size size) {
  GtkAllocation whole{0, 0, std::max(0, static_cast<int>(std::ceil(size.width))),
                      std::max(0, static_cast<int>(std::ceil(size.height)))};
  int minimum = 0, natural = 0;
  // GTK allocates only what it has measured.
  gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
  // The height is measured for the very width allocated below, since wrapped content needs a
  // different height at each width.
  gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, whole.width, &minimum, &natural, nullptr, nullptr);
  gtk_widget_size_allocate(widget, &whole, -1);
}

std::unique_ptr<NativeChild> makeNativeChild(GtkWidget* canvas, const std::shared_ptr<View>& view) {
  if (auto web = std::dynamic_pointer_cast<GtkWebView>(view)) return web->makeNativeChild(canvas);
  return makeTextChild(canvas, view);
}

void styleWidget(GtkWidget* widget, const Font& font, const Color& text, const Color& background) {
  std::ostringstream rules;
  // The description serves only for its weight: Pango's numbers agree with CSS's, 700 being bold
  // in both.
  FontDescription description = fontDescription(font);
  rules << "* { font-family: \"" << (font.family.empty() ? "Helvetica Neue" : font.family) << "\"; font-size: "
        << font.size << "px; font-weight: " << pango_font_description_get_weight(description.get())
        << "; font-style: " << (font.isItalic() ? "italic" : "normal") << "; color: " << css(text)
        << "; background-color: " << css(background) << "; background-image: none; border: none; "
        << "box-shadow: none; outline: none; padding: 0; margin: 0; min-height: 0; min-width: 0; }";
  GtkCssProvider* provider = gtk_css_provider_new();
  std::string text_rules = rules.str();
  gtk_css_provider_load_from_data(provider, text_rules.data(), static_cast<gssize>(text_rules.size()));
  // GTK deprecates style contexts, hence the silenced warnings. The provider is added to this one
  // widget because its `*` rule would restyle everything if it were added to the display.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_object_unref(provider);
}

}  // namespace kui::gtk
