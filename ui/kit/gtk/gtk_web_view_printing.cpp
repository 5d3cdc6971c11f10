// The web view's printing: through the print dialog, or into the print destination's PDF file.
#include "ui/kit/gtk/gtk_web_view.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/gtk/gtk_web_view_parts.h"
#include "ui/kit/gtk/web_engine.h"
#include "ui/kit/log.h"
#include "ui/kit/main_queue.h"

namespace kui::gtk {

namespace {

// Tells the end of a print through the main queue, unless the view has gone by then: the caller
// may let go of the view when it hears it.
void printEnded(std::weak_ptr<View> view, std::function<void()> finished) {
  if (!finished) return;
  MainQueue::post([view = std::move(view), finished = std::move(finished)] {
    if (view.lock()) finished();
  });
}

}  // namespace

void GtkWebView::print(std::function<void()> finished) {
  // The dialog turns a main loop of its own until the user closes it, in which the caller may let
  // go of the view.
  std::shared_ptr<View> keep = shared_from_this();
  auto operation = GObjectRef<WebKitPrintOperation>::adopt(webkit_print_operation_new(webView()));
  WebEngine::shared().restorePrintSettings(operation.get());
  // Listening before the dialog opens: the operation may finish before the dialog returns.
  printJobs_.push_back(std::make_unique<PrintJob>(PrintJob{operation, std::move(finished), this}));
  g_signal_connect(operation.get(), "failed",
                   G_CALLBACK(+[](WebKitPrintOperation*, GError* error, PrintJob*) {
                     guard("a print's failure",
                           [error] { Log::error(std::string("printing failed: ") + error->message); });
                   }),
                   printJobs_.back().get());
  // "failed" is followed by "finished".
  g_signal_connect(operation.get(), "finished", G_CALLBACK(+[](WebKitPrintOperation* op, PrintJob* self) {
                     g_signal_handlers_disconnect_by_data(op, self);
                     GtkWebView* view = self->view;
                     guard("the end of printing",
                           [&] { printEnded(view->weak_from_this(), std::move(self->finished)); });
                     std::erase_if(view->printJobs_, [self](const std::unique_ptr<PrintJob>& j) { return j.get() == self; });
                   }),
                   printJobs_.back().get());
  if (std::optional<std::string> file = printDestination()) {
    if (!printToFile(operation.get(), *file)) endUnprintedJob(operation.get());
    return;
  }
  // An off-screen view has no window: the dialog belongs to the key window then, modal to it.
  GtkRoot* root = gtk_widget_get_root(widget_.get());
  GtkWindow* parent = GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
  if (parent == nullptr) {
    if (std::shared_ptr<GtkPresenter> shown = presenter()) parent = shown->parentFor(nullptr);
  }
  WebKitPrintOperationResponse response = webkit_print_operation_run_dialog(operation.get(), parent);
  if (response == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
    WebEngine::shared().keepPrintSettings(operation.get());
    return;
  }
  endUnprintedJob(operation.get());
}

void GtkWebView::endUnprintedJob(WebKitPrintOperation* operation) {
  // Nothing printed: the operation does not finish by itself.
  auto open = std::find_if(printJobs_.begin(), printJobs_.end(),
                           [&](const std::unique_ptr<PrintJob>& j) { return j->operation.get() == operation; });
  if (open == printJobs_.end()) return;
  g_signal_handlers_disconnect_by_data(operation, open->get());
  printEnded(weak_from_this(), std::move((*open)->finished));
  printJobs_.erase(open);
}

bool GtkWebView::printToFile(WebKitPrintOperation* operation, const std::string& path) {
  // Without a URI GTK's file printer writes its default file in the working folder, replacing
  // whatever is there: a path that names no file prints nothing.
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) {
    Log::error("printing failed: \"" + path + "\" is not an absolute file path");
    return false;
  }
  // The settings the user chose last, sent to GTK's own file printer, whose name is its translated
  // one, as the engine looks printers up by name.
  GtkPrintSettings* kept = webkit_print_operation_get_print_settings(operation);
  auto settings = GObjectRef<GtkPrintSettings>::adopt(kept ? gtk_print_settings_copy(kept) : gtk_print_settings_new());
  gtk_print_settings_set_printer(settings.get(), g_dgettext("gtk40", "Print to File"));
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  webkit_print_operation_set_print_settings(operation, settings.get());
  webkit_print_operation_print(operation);
  return true;
}

}  // namespace kui::gtk
