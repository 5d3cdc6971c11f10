/*
 * Connects WebKit's callbacks for the whole process to the views they concern. Scheme requests and
 * downloads lead to a native web view, which is looked up in the map that addView() and
 * removeView() keep; one without a known view is refused. Content rules take another path: they
 * are answered from memory, join a compilation under way or start one in the filter store, and the
 * callback comes later in each case.
 */
#include "ui/kit/gtk/web_engine.h"

#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/gtk/gtk_web_view.h"
#include "ui/kit/gtk/local_files.h"
#include "ui/kit/log.h"

namespace kui::gtk {

namespace {

// What a compilation carries to its callback, which deletes it. The text is a copy, because it is
// the key into both filters_ and compiling_ long after the caller's string may be gone.
struct Compile {
  WebEngine* engine;
  std::string json;
};

// Where the web processes load their extension from (local_files.h), read as each one starts.
const char* extensionFolder() {
  // The variable wins over the built-in folder. It has to stay the same while the program runs:
  // the constructor opens this folder to the sandbox once, while the extension's directory is
  // asked for again at each process start.
  const char* folder = g_getenv("KUI_WEB_PROCESS_EXTENSION_DIR");
  return folder != nullptr ? folder : KUI_WEB_PROCESS_EXTENSION_DIR;
}

}  // namespace

void addFontFileToSandbox(WebKitWebContext* context) {
  const char* fonts = g_getenv("FONTCONFIG_FILE");
  // The engine refuses, loudly, a folder or a path in the system's own trees (/proc, /sys, /dev).
  if (fonts == nullptr || !g_path_is_absolute(fonts) || !g_file_test(fonts, G_FILE_TEST_IS_REGULAR)) return;
  // The closing slash keeps the match to whole folder names: "/proc/self/x" is refused,
  // "/process/fonts.conf" is not.
  for (const char* refused : {"/proc/", "/sys/", "/dev/", "//"}) {
    if (g_str_has_prefix(fonts, refused)) return;
  }
  // TRUE makes the path read-only in the sandbox.
  webkit_web_context_add_path_to_sandbox(context, fonts, TRUE);
}

WebEngine& WebEngine::shared() {
  // Never deleted, since the signal and scheme handlers hold the engine as a raw pointer.
  static auto* const engine = new WebEngine;  // main thread; lives as long as the web process may call
  return *engine;
}

WebEngine::WebEngine() : context_(GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new())) {
  GCharPtr path(g_build_filename(g_get_user_cache_dir(), "kestrun", "content-rules", nullptr));
  storePath_ = path.get();
  store_ = GObjectRef<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(path.get()));
  watchDownloads(persistentSession());
  // The web processes run in a sandbox, which has only the folders named before the first
  // process starts: the extension's folder must be among them.
  webkit_web_context_add_path_to_sandbox(context_.get(), extensionFolder(), TRUE);
  addFontFileToSandbox(context_.get());
  g_signal_connect(context_.get(), "initialize-web-process-extensions",
                   G_CALLBACK(+[](WebKitWebContext* context, gpointer) {
                     webkit_web_context_set_web_process_extensions_directory(context, extensionFolder());
                   }),
                   nullptr);
  // Taken, so that no view registers a handler of its own for it.
  schemes_.insert(kLocalFileScheme);
  webkit_web_context_register_uri_scheme(context_.get(), kLocalFileScheme,
                                         &Guarded<&WebEngine::localFileRequested>::call, this, nullptr);
  // Only a local page (a file: document) may ask for one.
  webkit_security_manager_register_uri_scheme_as_local(webkit_web_context_get_security_manager(context_.get()),
                                                       kLocalFileScheme);
}

WebKitNetworkSession* WebEngine::persistentSession() const { return webkit_network_session_get_default(); }

void WebEngine::watchDownloads(WebKitNetworkSession* session) {
  // A session is connected once however often it is passed in; a second handler would hand every
  // download to its view twice.
  if (!watched_.insert(session).second) return;
  g_signal_connect(session, "download-started", G_CALLBACK((&Guarded<&WebEngine::downloadStarted>::call)),
                   this);
  // The set holds bare addresses. Without this erase, a later session allocated at the address of
  // a dead one would count as watched and its downloads would reach no view. The dying object is
  // used here as a key alone and not touched.
  g_object_weak_ref(
      G_OBJECT(session), [](gpointer engine, GObject* gone) {
        static_cast<WebEngine*>(engine)->watched_.erase(reinterpret_cast<WebKitNetworkSession*>(gone));
      },
      this);
}

GtkWebView* WebEngine::viewOf(WebKitWebView* native) const {
  auto found = views_.find(native);
  return found == views_.end() ? nullptr : found->second;
}

void WebEngine::registerScheme(const std::string& scheme) {
  // The context takes one handler per scheme, so later views share the first registration, and
  // schemeRequested() finds the right view for each request.
  if (!schemes_.insert(scheme).second) return;
  webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(),
                                         &Guarded<&WebEngine::schemeRequested>::call, this, nullptr);
}

void WebEngine::schemeRequested(WebKitURISchemeRequest* request, gpointer data) {
  auto* engine = static_cast<WebEngine*>(data);
  GtkWebView* view = engine->viewOf(webkit_uri_scheme_request_get_web_view(request));
  // A request must be finished even when its view is gone or declines it, or the page would wait
  // for an answer without end.
  if (view == nullptr || !view->answerScheme(request)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no handler for this request");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
}

void WebEngine::localFileRequested(WebKitURISchemeRequest* request, gpointer data) {
  GtkWebView* view = static_cast<WebEngine*>(data)->viewOf(webkit_uri_scheme_request_get_web_view(request));
  if (view != nullptr) {
    view->answerLocalFile(request);
    return;
  }
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no view asks for this file");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void WebEngine::downloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  auto* engine = static_cast<WebEngine*>(data);
  WebKitWebView* native = webkit_download_get_web_view(download);
  // A download need not come from a web view, so the native pointer may be null.
  GtkWebView* view = native ? engine->viewOf(native) : nullptr;
  if (view != nullptr) {
    view->downloadStarted(download);
  } else {
    webkit_download_cancel(download);  // no view asks for it: nothing may save it
  }
}

void WebEngine::compileRules(const std::string& json, std::function<void(WebKitUserContentFilter*)> done) {
  auto known = filters_.find(json);
  if (known != filters_.end()) {
    using Call = std::pair<std::function<void(WebKitUserContentFilter*)>, FilterRef>;
    // Even a list already compiled is answered from the main loop, so that callers see `done` run
    // after compileRules() has returned in this case too. The pair holds its own reference to the
    // filter until then.
    g_idle_add_once(
        [](gpointer data) {
          std::unique_ptr<Call> call(static_cast<Call*>(data));
          guard("compiled content rules", [&] { call->first(call->second.get()); });
        },
        new Call(std::move(done), known->second));
    return;
  }
  std::vector<std::function<void(WebKitUserContentFilter*)>>& waiting = compiling_[json];
  waiting.push_back(std::move(done));
  // The first caller for a text starts the compilation; those that come while it runs just wait in
  // the same list, and one save answers them all.
  if (waiting.size() > 1) return;
  // The store writes each list into its folder, which the store makes only once: a cache folder
  // emptied while the program runs would leave every new list uncompiled and its pages unloaded.
  if (g_mkdir_with_parents(storePath_.c_str(), 0700) != 0) {
    Log::error("the content rules' folder could not be made: " + storePath_);
  }
  // The rule text can be of any length and hold any character, so its checksum, 64 hexadecimal
  // digits, names it in the store.
  GCharPtr identifier(g_compute_checksum_for_string(G_CHECKSUM_SHA256, json.c_str(), static_cast<gssize>(json.size())));
  GBytes* bytes = g_bytes_new(json.data(), json.size());
  webkit_user_content_filter_store_save(
      store_.get(), identifier.get(), bytes, nullptr,
      [](GObject* store, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Compile> compile(static_cast<Compile*>(data));
        GError* error = nullptr;
        FilterRef filter = FilterRef::adopt(
            webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error));
        guard("compiled content rules", [&] {
          if (!filter) {
            Log::error(std::string("the content rules could not be compiled: ") + error->message);
          } else {
            compile->engine->filters_.emplace(compile->json, filter);
          }
          // The waiting list is moved out and its entry erased before anyone is called. A callback
          // may ask for the same rules again: after a success it finds the kept filter, after a
          // failure it starts a new compilation, and in neither case does it grow the list being
          // walked.
          std::vector<std::function<void(WebKitUserContentFilter*)>> callbacks =
              std::move(compile->engine->compiling_[compile->json]);
          compile->engine->compiling_.erase(compile->json);
          // Each callback has a guard of its own, so that one that throws does not keep the others
          // from their answer.
          for (const auto& callback : callbacks)
            guard("compiled content rules", [&] { callback(filter.get()); });
        });
        if (error) g_error_free(error);
      },
      new Compile{this, json});
  g_bytes_unref(bytes);
}

void WebEngine::restorePrintSettings(WebKitPrintOperation* operation) const {
  // Both are null until a print's settings were kept; the operation then keeps its defaults.
  if (printSettings_) webkit_print_operation_set_print_settings(operation, printSettings_.get());
  if (pageSetup_) webkit_print_operation_set_page_setup(operation, pageSetup_.get());
}

void WebEngine::keepPrintSettings(WebKitPrintOperation* operation) {
  // The operation owns what these getters return, so references are taken to outlive it.
  printSettings_ = GObjectRef<GtkPrintSettings>::retain(webkit_print_operation_get_print_settings(operation));
  pageSetup_ = GObjectRef<GtkPageSetup>::retain(webkit_print_operation_get_page_setup(operation));
}

}  // namespace kui::gtk
