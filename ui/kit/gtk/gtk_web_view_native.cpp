// The web view's native widget in its window's canvas.
#include "ui/kit/gtk/gtk_web_view.h"

#include <memory>

#include "ui/kit/gtk/callback_guard.h"

namespace kui::gtk {

namespace {

// The web view's native widget: it gets the keys its view's page takes first, scrolls itself when
// its page is taller than its view, and hands files dropped on it to the delegate.
class WebNativeChild : public NativeChild {
 public:
  WebNativeChild(GtkWidget* canvas, const std::shared_ptr<GtkWebView>& view)
      : NativeChild(canvas, view, GTK_WIDGET(view->webView())), drop_(gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY)) {
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(drop_), GTK_PHASE_CAPTURE);
    g_signal_connect(drop_, "drop", G_CALLBACK((&Guarded<&WebNativeChild::dropped>::call)), this);
    gtk_widget_add_controller(widget(), GTK_EVENT_CONTROLLER(drop_));
  }
  ~WebNativeChild() override { gtk_widget_remove_controller(widget(), GTK_EVENT_CONTROLLER(drop_)); }

  bool isWanted() const override { return true; }
  NativeKeys keys() const override {
    std::shared_ptr<View> v = view();
    auto* web = dynamic_cast<GtkWebView*>(v.get());
    return web != nullptr ? web->keysTakenFirst() : NativeKeys::kPlainKeys;
  }
  bool scrollsItself() const override {
    std::shared_ptr<View> v = view();
    auto* web = dynamic_cast<GtkWebView*>(v.get());
    return web != nullptr && web->contentHeight() > web->bounds().height() + 0.5;
  }

 private:
  static gboolean dropped(GtkDropTarget*, const GValue* value, double x, double y, WebNativeChild* self) {
    std::shared_ptr<View> v = self->view();
    auto* web = dynamic_cast<GtkWebView*>(v.get());
    if (web == nullptr || web->delegate() == nullptr) return FALSE;
    DraggingInfo info;
    auto* files = static_cast<GdkFileList*>(g_value_get_boxed(value));
    GSList* list = gdk_file_list_get_files(files);
    for (GSList* item = list; item; item = item->next) {
      GCharPtr path(g_file_get_path(G_FILE(item->data)));
      if (path) info.payload.filePaths.emplace_back(path.get());
    }
    g_slist_free(list);
    info.locationInWindow = web->convertPointToView({x, y}, nullptr);
    return web->delegate()->performDrop(*web, info);
  }

  GtkDropTarget* drop_;  // on the widget while this child holds it
};

}  // namespace

std::unique_ptr<NativeChild> GtkWebView::makeNativeChild(GtkWidget* canvas) {
  return std::make_unique<WebNativeChild>(canvas, std::static_pointer_cast<GtkWebView>(shared_from_this()));
}

}  // namespace kui::gtk
