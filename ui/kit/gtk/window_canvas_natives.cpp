// The window canvas's native widgets (native_child.h): made for the views that need them, placed
// at their views' frames, and GTK's focus kept on the kit's first responder.
#include "ui/kit/gtk/window_canvas.h"

#include <algorithm>

#include "ui/kit/view.h"

namespace kui::gtk {

namespace {

void collectViews(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<View>>& out) {
  if (view->isHidden()) return;
  out.push_back(view);
  for (const std::shared_ptr<View>& sub : view->subviews()) collectViews(sub, out);
}

}  // namespace

void WindowCanvas::syncNatives(Window& window) {
  bool changed = false;
  auto gone = std::remove_if(natives_.begin(), natives_.end(), [&](const std::unique_ptr<NativeChild>& child) {
    std::shared_ptr<View> view = child->view();
    bool leaves =
        !view || view->window() != &window || view->isHiddenOrHasHiddenAncestor() || !child->isWanted();
    if (leaves) takeFocusFrom(child->widget());
    return leaves;
  });
  if (gone != natives_.end()) {
    natives_.erase(gone, natives_.end());
    changed = true;
  }
  changed = addNatives(window) || changed;
  std::vector<ShownNative> shown;
  for (const std::unique_ptr<NativeChild>& child : natives_) {
    std::shared_ptr<View> view = child->view();
    Rect content = child->contentRect(*view);
    Rect frame = view->convertRectToView(content, nullptr);
    Rect visible = view->convertRectToView(view->visibleRect().intersection(content), nullptr);
    changed = child->place(frame, visible) || changed;
    shown.push_back({view, visible});
  }
  if (changed && !placing_) gtk_widget_queue_allocate(canvas_.get());
  // What covers the natives is drawn over them whenever the canvas draws; a change of the covers
  // alone (a native moved under a view that stayed) changes no tile.
  std::vector<NativeCover> covers = nativeCovers(shown);
  if (covers != covers_) {
    covers_ = std::move(covers);
    gtk_widget_queue_draw(canvas_.get());
  }
}

bool WindowCanvas::addNatives(Window& window) {
  std::vector<std::shared_ptr<View>> views;
  collectViews(window.rootView(), views);
  bool changed = false;
  for (const std::shared_ptr<View>& view : views) changed = addNative(view) || changed;
  return changed;
}

bool WindowCanvas::addNative(const std::shared_ptr<View>& view) {
  bool has = std::any_of(natives_.begin(), natives_.end(),
                         [&](const std::unique_ptr<NativeChild>& child) { return child->view() == view; });
  if (has) return false;
  std::unique_ptr<NativeChild> child = makeNativeChild(canvas_.get(), view);
  if (!child) return false;
  NativeChild* added = child.get();
  child->setFocusHandler([this, added] {
    std::shared_ptr<Window> w = window_.lock();
    std::shared_ptr<View> v = added->view();
    if (!w || !v || w->firstResponder() == v.get()) return;
    w->makeFirstResponder(v.get());
    if (callbacks_.activity) callbacks_.activity();
  });
  natives_.push_back(std::move(child));
  return true;
}

void WindowCanvas::syncFocus(Window& window) {
  Responder* first = window.firstResponder();
  NativeChild* wanted = nullptr;
  for (const std::unique_ptr<NativeChild>& child : natives_) {
    if (child->view().get() == first) {
      wanted = child.get();
    } else {
      child->cancelFocus();
    }
  }
  if (wanted != nullptr) {
    if (!wanted->hasFocus()) wanted->grabFocus();
  } else if (focusedNative() != nullptr) {
    gtk_widget_grab_focus(canvas_.get());
  }
}

bool WindowCanvas::takeFocusFrom(GtkWidget* leaving) {
  GtkRoot* root = gtk_widget_get_root(canvas_.get());
  if (root == nullptr || gtk_widget_get_root(leaving) != root) return false;
  GtkWidget* focus = gtk_root_get_focus(root);
  if (focus == nullptr || (focus != leaving && !gtk_widget_is_ancestor(focus, leaving))) return false;
  if (!gtk_widget_grab_focus(canvas_.get())) gtk_root_set_focus(root, nullptr);
  return true;
}

void WindowCanvas::firstResponderChanged() {
  std::shared_ptr<Window> window = window_.lock();
  if (!window || !window->rootView()) return;
  // Only the new first responder's widget is made now; the others wait for the frame, which also
  // takes away the widgets no longer wanted: the change may come from inside one of their own
  // handlers (a Tab in a field moves the keyboard on), or as views leave the window.
  auto* first = dynamic_cast<View*>(window->firstResponder());
  std::shared_ptr<View> view = first != nullptr ? first->weak_from_this().lock() : nullptr;
  if (view && view->window() == window.get() && !view->isHiddenOrHasHiddenAncestor() && addNative(view) &&
      !placing_) {
    gtk_widget_queue_allocate(canvas_.get());
  }
  syncFocus(*window);
  requestFrame();
}

NativeChild* WindowCanvas::focusedNative() const {
  for (const std::unique_ptr<NativeChild>& child : natives_) {
    if (child->hasFocus()) return child.get();
  }
  return nullptr;
}

NativeChild* WindowCanvas::nativeAt(Point point) const {
  GtkWidget* hit = gtk_widget_pick(canvas_.get(), point.x, point.y, GTK_PICK_DEFAULT);
  if (hit == nullptr || hit == canvas_.get()) return nullptr;
  for (const std::unique_ptr<NativeChild>& child : natives_) {
    if (hit == child->widget() || gtk_widget_is_ancestor(hit, child->widget())) return child.get();
  }
  return nullptr;
}

}  // namespace kui::gtk
