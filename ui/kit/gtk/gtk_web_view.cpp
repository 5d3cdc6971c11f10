#include "ui/kit/gtk/gtk_web_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <set>

#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/gtk/certificate_allowances.h"
#include "ui/kit/gtk/content_rules.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/gtk/key_translation.h"
#include "ui/kit/gtk/local_files.h"
#include "ui/kit/gtk/web_engine.h"
#include "ui/kit/log.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/window.h"

namespace kui::gtk {

struct GtkWebView::MessageHandler {
  GtkWebView* view;
  std::string name;
  std::function<void(const jsonette::Json&)> handler;
};

struct GtkWebView::Download {
  GtkWebView* view;
  GObjectRef<WebKitDownload> download;
  WebDownload state;
};

// A print that the user started in the dialog, until its operation reports the end.
struct GtkWebView::PrintJob {
  GObjectRef<WebKitPrintOperation> operation;
  std::function<void()> finished;
  GtkWebView* view = nullptr;
};

namespace {

constexpr const char* kErrorDomain = "kui.web";
constexpr const char* kHeightHandler = "kuiContentHeight";

// Reports the document's height to the view, at the end of the load and whenever it changes.
constexpr const char* kHeightScript = R"(
(function () {
  var last = -1;
  function report() {
    var height = document.documentElement ? document.documentElement.scrollHeight : 0;
    if (height !== last) {
      last = height;
      window.webkit.messageHandlers.kuiContentHeight.postMessage(height);
    }
  }
  report();
  if (window.ResizeObserver && document.documentElement) {
    new ResizeObserver(report).observe(document.documentElement);
  }
  window.addEventListener('load', report);
})();
)";

constexpr const char* kPressHandler = "kuiPressHandled";

// Reports each press once the page's own listeners have it; the engine's own handling of it (the
// caret put where it was pressed, the focus) ends before the engine reads what comes next. The
// report names its press by the point pressed in the window's surface, which the engine hands
// every frame alike as the event's screen point. A press the page's script fakes is none. The
// script also counts the pointer's events the frame has handled, for whenPageAnswers.
constexpr const char* kPressScript = R"(
(function () {
  var handled = 0;
  ['mousemove', 'mousedown', 'mouseup', 'mouseover', 'mouseout'].forEach(function (type) {
    window.addEventListener(type, function (event) { if (event.isTrusted) ++handled; }, true);
  });
  window.addEventListener('mousedown', function (event) {
    if (event.isTrusted) {
      window.webkit.messageHandlers.kuiPressHandled.postMessage([event.screenX, event.screenY]);
    }
  }, true);
  window.kuiTakePointerEvents = function () { var taken = handled; handled = 0; return taken; };
})();
)";

constexpr const char* kKeysHandler = "kuiKeyHandled";

// Reports each key the page gets once its own listeners have it: the engine puts the key's text in
// before it reads what comes next. A key the page's script fakes is none.
constexpr const char* kKeysScript = R"(
window.addEventListener('keydown', function (event) {
  if (event.isTrusted) window.webkit.messageHandlers.kuiKeyHandled.postMessage(0);
}, true);
)";

// The key bindings' commands (key_bindings.h) that the engine performs as its own editing
// commands, of the same name with a capital first letter. Any other command, Tab's and Escape's
// among them, is not the page's to perform.
bool isEngineEditingCommand(const std::string& command) {
  static const std::set<std::string, std::less<>> commands = [] {
    std::set<std::string, std::less<>> names{"deleteBackward", "deleteForward", "insertNewline"};
    for (const char* move :
         {"moveUp", "moveDown", "moveLeft", "moveRight", "moveWordLeft", "moveWordRight",
          "moveToBeginningOfLine", "moveToEndOfLine", "moveToBeginningOfDocument", "moveToEndOfDocument"}) {
      names.insert(move);
      names.insert(std::string(move) + "AndModifySelection");
    }
    return names;
  }();
  return commands.contains(command);
}

bool isLocalPrefix(const std::string& prefix) { return g_ascii_strncasecmp(prefix.c_str(), "file:", 5) == 0; }

// Whether a main frame's navigation to `url` would read a local document.
bool isLocalDocument(const std::string& url) {
  const std::string routed = std::string(kLocalFileScheme) + ":";
  return isLocalPrefix(url) || g_ascii_strncasecmp(url.c_str(), routed.c_str(), routed.size()) == 0;
}

// Whether two file: URLs name the same path, however each is spelled (escapes, "localhost");
// their queries and fragments aside.
bool sameLocalFile(const std::string& url, const std::string& other) {
  auto pathOf = [](const std::string& text) {
    GCharPtr path(g_filename_from_uri(text.substr(0, text.find_first_of("?#")).c_str(), nullptr, nullptr));
    return path ? std::optional<std::string>(path.get()) : std::nullopt;
  };
  std::optional<std::string> path = pathOf(url);
  return path && path == pathOf(other);
}

const char* worldName(const std::string& world) { return world.empty() ? nullptr : world.c_str(); }

jsonette::Json jsonOf(JSCValue* value) {
  if (value == nullptr) return nullptr;
  GCharPtr text(jsc_value_to_json(value, 0));
  if (!text) return nullptr;
  std::string error;
  jsonette::Json parsed = jsonette::Json::parse(text.get(), error);
  return error.empty() ? parsed : jsonette::Json(nullptr);
}

Error errorOf(const GError* error) {
  return Error{kErrorDomain, error->code, {{Error::kDescriptionKey, error->message}}};
}

// What a finished script call answers: its value, or its error. Takes both.
WebResult resultOf(JSCValue* value, GError* error) {
  WebResult result;
  if (value == nullptr) {
    result.error = errorOf(error);
    g_error_free(error);
  } else {
    result.value = jsonOf(value);
    g_object_unref(value);
  }
  return result;
}

NavigationType navigationTypeOf(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return NavigationType::kLinkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
      return NavigationType::kFormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return NavigationType::kBackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return NavigationType::kReload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return NavigationType::kFormResubmitted;
    default:
      return NavigationType::kOther;
  }
}

struct MenuTag {
  WebKitContextMenuAction action;
  int tag;
  const char* title;
  const char* editing = nullptr;  // the editing action the item performs through the view
};

constexpr MenuTag kMenuTags[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, kContextMenuOpenLinkInNewWindow, "Open Link in New Window"},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, kContextMenuDownloadLinkToDisk, "Download Linked File"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, kContextMenuCopyLinkToClipboard, "Copy Link"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, kContextMenuOpenImageInNewWindow, "Open Image in New Window"},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, kContextMenuDownloadImageToDisk, "Download Image"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, kContextMenuCopyImageToClipboard, "Copy Image"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, kContextMenuCopy, "Copy", "copy"},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, kContextMenuStop, "Stop"},
    {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, kContextMenuReload, "Reload"},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, kContextMenuCut, "Cut", "cut"},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, kContextMenuPaste, "Paste", "paste"},
};

struct EditingAction {
  const char* action;
  const char* command;
};

constexpr EditingAction kEditingActions[] = {
    {"copy", WEBKIT_EDITING_COMMAND_COPY},      {"cut", WEBKIT_EDITING_COMMAND_CUT},
    {"paste", WEBKIT_EDITING_COMMAND_PASTE},    {"selectAll", WEBKIT_EDITING_COMMAND_SELECT_ALL},
    {"undo", WEBKIT_EDITING_COMMAND_UNDO},      {"redo", WEBKIT_EDITING_COMMAND_REDO},
};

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

// Tells the end of a print through the main queue, unless the view has gone by then: the caller
// may let go of the view when it hears it.
void printEnded(std::weak_ptr<View> view, std::function<void()> finished) {
  if (!finished) return;
  MainQueue::post([view = std::move(view), finished = std::move(finished)] {
    if (view.lock()) finished();
  });
}

}  // namespace

std::shared_ptr<WebView> GtkWebView::make(const Configuration& configuration) {
  std::shared_ptr<GtkWebView> view(new GtkWebView(configuration));
  view->setUp();
  return view;
}

GtkWebView::GtkWebView(const Configuration& configuration)
    : WebView(configuration),
      content_(GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new())),
      cancellable_(GObjectRef<GCancellable>::adopt(g_cancellable_new())) {}

void GtkWebView::setUp() {
  WebEngine& engine = WebEngine::shared();
  auto related = std::dynamic_pointer_cast<GtkWebView>(configuration().relatedView);
  GtkWidget* widget;
  if (related) {
    widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related->webView(), "user-content-manager",
                                     content_.get(), nullptr));
  } else {
    WebKitNetworkSession* session = engine.persistentSession();
    if (configuration().ephemeral) {
      ephemeralSession_ = GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
      session = ephemeralSession_.get();
      engine.watchDownloads(session);
    }
    applyWebCertificateAllowances(session);
    widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine.context(), "network-session", session,
                                     "user-content-manager", content_.get(), nullptr));
  }
  widget_ = GObjectRef<GtkWidget>::retain(widget);
  // The engine picks the web process while it makes the widget; held longer, the relative would
  // keep its page loaded, and navigating, after its owner let go of it.
  forgetRelatedView();
  engine.addView(webView(), this);

  WebKitSettings* settings = webkit_web_view_get_settings(webView());
  webkit_settings_set_enable_javascript(settings, TRUE);  // our scripts run in their worlds
  webkit_settings_set_enable_javascript_markup(settings, configuration().javaScriptEnabled);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);

  signals_.connect(webView(), "decide-policy", G_CALLBACK((&Guarded<&GtkWebView::decidePolicy>::call)), this);
  signals_.connect(webView(), "load-changed", G_CALLBACK((&Guarded<&GtkWebView::loadChanged>::call)), this);
  signals_.connect(webView(), "load-failed", G_CALLBACK((&Guarded<&GtkWebView::loadFailed>::call)), this);
  signals_.connect(webView(), "web-process-terminated",
                   G_CALLBACK((&Guarded<&GtkWebView::webProcessTerminated>::call)), this);
  signals_.connect(webView(), "resource-load-started",
                   G_CALLBACK((&Guarded<&GtkWebView::resourceLoadStarted>::call)), this);
  signals_.connect(webView(), "context-menu", G_CALLBACK((&Guarded<&GtkWebView::contextMenu, TRUE>::call)),
                   this);
  signals_.connect(webView(), "user-message-received",
                   G_CALLBACK((&Guarded<&GtkWebView::messageFromPage, TRUE>::call)), this);

  std::weak_ptr<View> weak = weak_from_this();
  addMessageHandler(kHeightHandler, kWorld, [this, weak](const jsonette::Json& body) {
    if (weak.expired() || !body.is_number()) return;
    double height = body.number_value();
    if (height == contentHeight_) return;
    contentHeight_ = height;
    if (delegate() != nullptr) delegate()->contentHeightDidChange(*this, height);
  });
  addMessageHandler(kPressHandler, kWorld, [this, weak](const jsonette::Json& body) {
    if (weak.expired() || !pressHandled_) return;
    if (!body.is_array() || body.array_items().size() != 2 || !body[0].is_number() || !body[1].is_number())
      return;
    // A copy: the listener may replace itself.
    std::function<void(Point)> handled = pressHandled_;
    handled({body[0].number_value(), body[1].number_value()});
  });
  addMessageHandler(kKeysHandler, kWorld, [this, weak](const jsonette::Json&) {
    if (weak.expired()) return;
    // Reports come in the order the keys went: the late ones of keys the bound wrote off come first.
    if (keysWrittenOff_ > 0) {
      --keysWrittenOff_;
    } else if (keysInFlight_ > 0) {
      --keysInFlight_;
    }
    if (keysInFlight_ == 0) {
      keysCaughtUp();
    } else {
      restartKeysBound();
    }
  });
  // Ahead of the engine's own controller, which takes every key it is given.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  signals_.connect(keys, "key-pressed", G_CALLBACK((&Guarded<&GtkWebView::keyGiven, FALSE>::call)), this);
  gtk_widget_add_controller(widget_.get(), keys);
  addOwnScripts();
  probeRouter();
  setSubresourceRules({});
}

GtkWebView::~GtkWebView() {
  if (keysBound_ != 0) g_source_remove(keysBound_);
  g_cancellable_cancel(cancellable_.get());
  signals_.disconnectAll();
  for (const std::unique_ptr<Download>& download : downloads_) g_signal_handlers_disconnect_by_data(download->download.get(), download.get());
  for (const std::unique_ptr<PrintJob>& job : printJobs_) g_signal_handlers_disconnect_by_data(job->operation.get(), job.get());
  for (auto& [key, handler] : handlers_) {
    g_signal_handlers_disconnect_by_data(content_.get(), handler.get());
    webkit_user_content_manager_unregister_script_message_handler(content_.get(), key.first.c_str(),
                                                                  worldName(key.second));
  }
  WebEngine::shared().removeView(webView());
  webkit_web_view_stop_loading(webView());
}

std::unique_ptr<NativeChild> GtkWebView::makeNativeChild(GtkWidget* canvas) {
  return std::make_unique<WebNativeChild>(canvas, std::static_pointer_cast<GtkWebView>(shared_from_this()));
}

void GtkWebView::resizeSubviewsWithOldSize(Size oldSize) {
  WebView::resizeSubviewsWithOldSize(oldSize);
  // A shown clip box gives the widget its size at the canvas's next frame; nothing else would.
  GtkWidget* box = gtk_widget_get_parent(widget_.get());
  if (box == nullptr || !gtk_widget_get_visible(box)) allocateAlone(widget_.get(), bounds().size);
}

// Loading.

void GtkWebView::whenRulesReady(std::function<void()> load) {
  waitingLoads_.push_back(std::move(load));
  startWaitingLoads();
}

void GtkWebView::startWaitingLoads() {
  bool awaitsRouter = router_ == Router::kAsking &&
                      std::any_of(rules_.allowedURLPrefixes.begin(), rules_.allowedURLPrefixes.end(), isLocalPrefix);
  if (!rulesReady_ || awaitsRouter) return;
  std::vector<std::function<void()>> loads = std::move(waitingLoads_);
  waitingLoads_.clear();
  for (const std::function<void()>& load : loads) load();
}

void GtkWebView::loadHTML(const std::string& html, const std::string& baseURL) {
  whenRulesReady([this, html, baseURL] {
    willLoad(baseURL);
    webkit_web_view_load_html(webView(), html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
  });
}

void GtkWebView::loadURL(const std::string& url) {
  whenRulesReady([this, url] {
    willLoad(url);
    webkit_web_view_load_uri(webView(), url.c_str());
  });
}

void GtkWebView::willLoad(const std::string& url) {
  loadedURL_ = url;
  ownLoadPending_ = true;
  // The page's next request for its own address is this document (local_files_names.h); sent
  // before the load, on the same way to the web process.
  if (!isLocalPrefix(url)) return;
  webkit_web_view_send_message_to_page(webView(), webkit_user_message_new(kLocalFileMainDocument, nullptr), nullptr,
                                       nullptr, nullptr);
}

void GtkWebView::stopLoading() {
  waitingLoads_.clear();
  webkit_web_view_stop_loading(webView());
}

bool GtkWebView::isLoading() const { return !waitingLoads_.empty() || webkit_web_view_is_loading(webView()); }

void GtkWebView::setSubresourceRules(const SubresourceRules& rules) {
  rules_ = rules;
  applyRules();
}

SubresourceRules GtkWebView::rulesInForce() const {
  SubresourceRules rules = rules_;
  if (router_ != Router::kRuns) std::erase_if(rules.allowedURLPrefixes, isLocalPrefix);
  return rules;
}

void GtkWebView::applyRules() {
  std::string json = contentRuleList(rulesInForce());
  if (json == rulesJson_ && rulesReady_) {
    startWaitingLoads();
    return;
  }
  rulesJson_ = json;
  rulesReady_ = false;
  std::weak_ptr<View> weak = weak_from_this();
  WebEngine::shared().compileRules(json, [this, weak, json](WebKitUserContentFilter* filter) {
    if (weak.expired() || json != rulesJson_) return;  // gone, or newer rules compile
    if (filter_) webkit_user_content_manager_remove_filter(content_.get(), filter_.get());
    filter_ = decltype(filter_)(filter);
    if (filter == nullptr) return;  // loads keep waiting: nothing loads without its rules
    webkit_user_content_manager_add_filter(content_.get(), filter);
    rulesReady_ = true;
    startWaitingLoads();
  });
}

void GtkWebView::probeRouter() {
  router_ = Router::kAsking;
  // A process that ended may still answer, or fail to, after its successor was asked: only the
  // latest probe's reply counts.
  using Asked = std::pair<std::weak_ptr<View>, uint64_t>;
  auto* asked = new Asked(weak_from_this(), ++probe_);
  webkit_web_view_send_message_to_page(
      webView(), webkit_user_message_new(kLocalFilesProbe, nullptr), cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
        GError* error = nullptr;
        auto reply = GObjectRef<WebKitUserMessage>::adopt(
            webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error));
        const bool failed = error != nullptr;
        GCharPtr why(failed ? g_strdup(error->message) : nullptr);
        if (error) g_error_free(error);
        std::shared_ptr<View> view = asked->first.lock();
        if (!view) return;
        auto& self = static_cast<GtkWebView&>(*view);
        if (asked->second != self.probe_) return;
        self.router_ = reply ? Router::kRuns : Router::kMissing;
        guard("the page's content rules", [&] {
          if (!reply) {
            Log::error(std::string("the local-file router does not run in a page's web process (") +
                       (failed ? why.get() : "") + "): the page loads no local file");
          }
          self.applyRules();
        });
      },
      asked);
}

// Scripts and messages.

void GtkWebView::evaluate(const std::string& script, const std::string& world,
                          std::function<void(const WebResult&)> callback) {
  auto* pending = new std::function<void(const WebResult&)>(std::move(callback));
  webkit_web_view_evaluate_javascript(
      webView(), script.c_str(), static_cast<gssize>(script.size()), worldName(world), nullptr, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(const WebResult&)>> callback(
            static_cast<std::function<void(const WebResult&)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        guard("a script's result", [&] {
          const WebResult answer = resultOf(value, error);
          if (*callback) (*callback)(answer);
        });
      },
      pending);
}

void GtkWebView::addOwnScripts() {
  WebKitUserScript* height = webkit_user_script_new_for_world(
      kHeightScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
      kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_.get(), height);
  webkit_user_script_unref(height);
  WebKitUserScript* press = webkit_user_script_new_for_world(
      kPressScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_.get(), press);
  webkit_user_script_unref(press);
  WebKitUserScript* keys = webkit_user_script_new_for_world(
      kKeysScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_.get(), keys);
  webkit_user_script_unref(keys);
}

void GtkWebView::addUserScript(const UserScript& script) {
  WebKitUserScript* user = webkit_user_script_new_for_world(
      script.source.c_str(), script.mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      script.injectionTime == UserScriptInjectionTime::kAtDocumentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                                         : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
      script.world.empty() ? "" : script.world.c_str(), nullptr, nullptr);
  webkit_user_content_manager_add_script(content_.get(), user);
  webkit_user_script_unref(user);
}

void GtkWebView::removeAllUserScripts() {
  webkit_user_content_manager_remove_all_scripts(content_.get());
  addOwnScripts();
}

void GtkWebView::addUserStyleSheet(const UserStyleSheet& sheet) {
  WebKitUserStyleSheet* user = webkit_user_style_sheet_new(
      sheet.source.c_str(), sheet.mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content_.get(), user);
  webkit_user_style_sheet_unref(user);
}

void GtkWebView::removeAllUserStyleSheets() { webkit_user_content_manager_remove_all_style_sheets(content_.get()); }

void GtkWebView::addMessageHandler(const std::string& name, const std::string& world,
                                   std::function<void(const jsonette::Json& body)> handler) {
  removeMessageHandler(name, world);
  if (!webkit_user_content_manager_register_script_message_handler(content_.get(), name.c_str(), worldName(world))) {
    return;
  }
  auto entry = std::make_unique<MessageHandler>(MessageHandler{this, name, std::move(handler)});
  std::string signal = "script-message-received::" + name;
  g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK((&Guarded<&GtkWebView::messageReceived>::call)),
                   entry.get());
  handlers_[{name, world}] = std::move(entry);
}

void GtkWebView::removeMessageHandler(const std::string& name, const std::string& world) {
  auto found = handlers_.find({name, world});
  if (found == handlers_.end()) return;
  g_signal_handlers_disconnect_by_data(content_.get(), found->second.get());
  webkit_user_content_manager_unregister_script_message_handler(content_.get(), name.c_str(), worldName(world));
  handlers_.erase(found);
}

void GtkWebView::messageReceived(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  auto* entry = static_cast<MessageHandler*>(data);
  // The handler may remove itself: it runs from a copy.
  std::function<void(const jsonette::Json&)> handler = entry->handler;
  if (handler) handler(jsonOf(value));
}

// Schemes.

void GtkWebView::registerSchemeHandler(const std::string& scheme,
                                       std::function<SchemeResponse(const std::string& url)> handler) {
  schemes_[scheme] = std::move(handler);
  WebEngine::shared().registerScheme(scheme);
}

bool GtkWebView::answerScheme(WebKitURISchemeRequest* request) {
  auto found = schemes_.find(webkit_uri_scheme_request_get_scheme(request));
  if (found == schemes_.end() || !found->second) return false;
  SchemeResponse answer = found->second(webkit_uri_scheme_request_get_uri(request));
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.mimeType.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  return true;
}

gboolean GtkWebView::messageFromPage(WebKitWebView*, WebKitUserMessage* message, GtkWebView*) {
  if (g_strcmp0(webkit_user_message_get_name(message), kLocalFileRedirected) != 0) return FALSE;
  GVariant* url = webkit_user_message_get_parameters(message);
  if (url != nullptr && g_variant_is_of_type(url, G_VARIANT_TYPE_STRING)) {
    logLocalFileRefusal(g_variant_get_string(url, nullptr), "a web address redirected to it");
  }
  return TRUE;
}

void GtkWebView::answerLocalFile(WebKitURISchemeRequest* request) { serveLocalFile(request, rulesInForce()); }

// Navigation and loads.

gboolean GtkWebView::decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  GtkWebView* self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  NavigationAction asked;
  asked.url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  asked.isUserGesture = webkit_navigation_action_is_user_gesture(action);
  // The engine does not tell which frame navigates. An inner frame's load comes as a navigation
  // the page makes by itself, which is taken for the main frame's only as the view's own load.
  // Where the page's scripts run, they move the main frame by themselves (a sign-in page handing
  // its answer on), which cannot be told from an inner frame's load: there it is the main frame's.
  const bool byItself =
      !self->configuration().javaScriptEnabled &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_OTHER &&
      !asked.isUserGesture && !webkit_navigation_action_is_redirect(action);
  // A page loaded without a base address is the engine's "about:blank".
  const bool ownLoad =
      self->ownLoadPending_ && asked.url == (self->loadedURL_.empty() ? "about:blank" : self->loadedURL_);
  if (ownLoad) self->ownLoadPending_ = false;
  asked.isMainFrame = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (!byItself || ownLoad);
  asked.modifierFlags = modifierFlags(GdkModifierType(webkit_navigation_action_get_modifiers(action)));
  asked.navigationType = navigationTypeOf(webkit_navigation_action_get_navigation_type(action));
  // A delegate that throws has not allowed the navigation.
  NavigationPolicy policy = guard("the navigation delegate", NavigationPolicy::kIgnore, [&] {
    return self->delegate() ? self->delegate()->decidePolicyForNavigationAction(*self, asked)
                            : NavigationPolicy::kAllow;
  });
  // A local document is read by the engine's own file loader: the page goes only to the one the
  // view loaded, whatever the delegate answered (local_files.h). Every frame's navigation is
  // checked: a main frame's by itself passes as an inner frame's.
  if (isLocalDocument(asked.url) && !sameLocalFile(asked.url, self->loadedURL_)) {
    logLocalFileRefusal(asked.url, "a navigation the view did not start");
    policy = NavigationPolicy::kIgnore;
  }
  if (policy == NavigationPolicy::kAllow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);  // a new window is never opened by the view itself
  }
  return TRUE;
}

void GtkWebView::loadChanged(WebKitWebView*, WebKitLoadEvent event, GtkWebView* self) {
  // The waiting work may let go of the view: it stays until this handler is done.
  std::shared_ptr<View> keep = self->shared_from_this();
  // The keys in flight went to the document now gone: they are never reported.
  if (event == WEBKIT_LOAD_COMMITTED) self->forgetKeysInFlight();
  if (event == WEBKIT_LOAD_STARTED) self->ownLoadPending_ = false;
  if (self->delegate() == nullptr) return;
  if (event == WEBKIT_LOAD_STARTED) self->delegate()->didStartProvisionalLoad(*self, true);
  if (event == WEBKIT_LOAD_FINISHED) self->delegate()->didFinishLoad(*self, true);
}

gboolean GtkWebView::loadFailed(WebKitWebView*, WebKitLoadEvent, const char*, GError* error, GtkWebView* self) {
  if (self->delegate() != nullptr) self->delegate()->didFailLoad(*self, errorOf(error));
  return FALSE;
}

void GtkWebView::webProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, GtkWebView* self) {
  // The waiting work may let go of the view: it stays until this handler is done.
  std::shared_ptr<View> keep = self->shared_from_this();
  // The keys in flight went with the page.
  self->forgetKeysInFlight();
  // The next process is asked again: until it answers, the page's local folders are out of its rules.
  self->probeRouter();
  self->applyRules();
  if (self->delegate() != nullptr) self->delegate()->webProcessDidTerminate(*self);
}

void GtkWebView::resourceLoadStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*,
                                     GtkWebView* self) {
  g_signal_connect_object(
      resource, "finished",
      G_CALLBACK(+[](WebKitWebResource* finished, gpointer native) {
        GtkWebView* view = WebEngine::shared().viewOf(WEBKIT_WEB_VIEW(native));
        WebKitURIResponse* response = webkit_web_resource_get_response(finished);
        if (view == nullptr || view->delegate() == nullptr || response == nullptr) return;
        guard("a resource's response", [&] {
          WebResponse told;
          told.url = webkit_uri_response_get_uri(response);
          told.status = static_cast<int>(webkit_uri_response_get_status_code(response));
          if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
            SoupMessageHeadersIter iter;
            soup_message_headers_iter_init(&iter, headers);
            const char* name = nullptr;
            const char* value = nullptr;
            while (soup_message_headers_iter_next(&iter, &name, &value))
              told.headers.emplace_back(name, value);
          }
          view->delegate()->didReceiveResponse(*view, told);
        });
      }),
      self->webView(), GConnectFlags(0));
}

gboolean GtkWebView::contextMenu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, GtkWebView* self) {
  std::vector<ContextMenuItem> defaults;
  for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
    WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data));
    for (const MenuTag& known : kMenuTags) {
      if (known.action == action) defaults.push_back({known.tag, known.title});
    }
  }
  std::vector<ContextMenuItem> kept =
      self->delegate() ? self->delegate()->contextMenuItems(*self, defaults) : defaults;
  webkit_context_menu_remove_all(menu);
  for (const ContextMenuItem& item : kept) {
    for (const MenuTag& known : kMenuTags) {
      if (known.tag != item.tag) continue;
      if (known.editing == nullptr) {
        webkit_context_menu_append(
            menu, webkit_context_menu_item_new_from_stock_action_with_label(known.action, item.title.c_str()));
        continue;
      }
      // Editing items go through perform(), so the delegate sees them as it sees the keys and the
      // menu bar's.
      GSimpleAction* action = g_simple_action_new(known.editing, nullptr);
      g_signal_connect_object(action, "activate", G_CALLBACK(+[](GSimpleAction* activated, GVariant*, gpointer native) {
                                if (GtkWebView* view = WebEngine::shared().viewOf(WEBKIT_WEB_VIEW(native))) {
                                  guard("a context menu action", [&] {
                                    view->perform(g_action_get_name(G_ACTION(activated)), nullptr);
                                  });
                                }
                              }),
                              self->webView(), GConnectFlags(0));
      webkit_context_menu_append(
          menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action), item.title.c_str(), nullptr));
      g_object_unref(action);
    }
  }
  return kept.empty();  // nothing left: no menu
}

// Downloads.

void GtkWebView::startDownload(const std::string& url) {
  g_object_unref(webkit_web_view_download_uri(webView(), url.c_str()));
}

void GtkWebView::downloadStarted(WebKitDownload* download) {
  auto entry = std::make_unique<Download>();
  entry->view = this;
  entry->download = GObjectRef<WebKitDownload>::retain(download);
  entry->state.id = nextDownloadId_++;
  WebKitURIRequest* request = webkit_download_get_request(download);
  entry->state.url = request ? webkit_uri_request_get_uri(request) : "";
  Download* raw = entry.get();
  downloads_.push_back(std::move(entry));
  g_signal_connect(download, "decide-destination",
                   G_CALLBACK(+[](WebKitDownload* download, const char* suggested, Download* self) -> gboolean {
                     self->state.suggestedFilename = suggested ? suggested : "";
                     WebDownloadDelegate* delegate = self->view->downloadDelegate();
                     if (delegate == nullptr) {
                       webkit_download_cancel(download);
                       return TRUE;
                     }
                     // The download waits for the answer, which may come from a panel later; by
                     // then the view (and this entry) may be gone, so the answer finds its entry again.
                     std::weak_ptr<View> weak = self->view->weak_from_this();
                     auto held = GObjectRef<WebKitDownload>::retain(download);
                     auto decide = [&] {
                       delegate->decideDestination(
                           *self->view, self->state, [weak, held](std::optional<std::string> destination) {
                             std::shared_ptr<View> view = weak.lock();
                             Download* entry = nullptr;
                             if (view) {
                               for (const std::unique_ptr<Download>& d :
                                    static_cast<GtkWebView&>(*view).downloads_) {
                                 if (d->download.get() == held.get()) entry = d.get();
                               }
                             }
                             if (entry == nullptr || !destination) {
                               webkit_download_cancel(held.get());
                               return;
                             }
                             entry->state.destination = *destination;
                             webkit_download_set_allow_overwrite(held.get(), TRUE);
                             webkit_download_set_destination(held.get(), destination->c_str());
                           });
                       return true;
                     };
                     // A delegate that threw will not answer: the download would wait for ever.
                     if (!guard("the download delegate", false, decide)) webkit_download_cancel(download);
                     return TRUE;
                   }),
                   raw);
  g_signal_connect(download, "received-data", G_CALLBACK(+[](WebKitDownload* download, guint64 length, Download* self) {
                     self->state.received += static_cast<int64_t>(length);
                     if (WebKitURIResponse* response = webkit_download_get_response(download)) {
                       guint64 expected = webkit_uri_response_get_content_length(response);
                       self->state.expected = expected > 0 ? static_cast<int64_t>(expected) : -1;
                     }
                     if (WebDownloadDelegate* delegate = self->view->downloadDelegate()) {
                       guard("the download delegate",
                             [&] { delegate->didReceiveData(*self->view, self->state); });
                     }
                   }),
                   raw);
  g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, Download* self) {
                     self->state.destination.clear();
                     if (WebDownloadDelegate* delegate = self->view->downloadDelegate()) {
                       guard("the download delegate",
                             [&] { delegate->didFail(*self->view, self->state, errorOf(error)); });
                     }
                     // The entry goes at "finished", which follows.
                   }),
                   raw);
  g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, Download* self) {
                     if (!self->state.destination.empty()) {
                       if (WebDownloadDelegate* delegate = self->view->downloadDelegate()) {
                         guard("the download delegate",
                               [&] { delegate->didFinish(*self->view, self->state); });
                       }
                     }
                     g_signal_handlers_disconnect_by_data(self->download.get(), self);
                     GtkWebView* view = self->view;
                     std::erase_if(view->downloads_, [self](const std::unique_ptr<Download>& d) { return d.get() == self; });
                   }),
                   raw);
}

// Printing and editing.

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

bool GtkWebView::respondsTo(const std::string& action) const {
  for (const EditingAction& editing : kEditingActions) {
    if (action == editing.action) return true;
  }
  return WebView::respondsTo(action);
}

bool GtkWebView::perform(const std::string& action, Responder* sender) {
  for (const EditingAction& editing : kEditingActions) {
    if (action == editing.action) {
      if (delegate() != nullptr && delegate()->doCommandBySelector(*this, action)) return true;
      webkit_web_view_execute_editing_command(webView(), editing.command);
      return true;
    }
  }
  return WebView::perform(action, sender);
}

void GtkWebView::insertText(const std::string& text) {
  if (!isEditable() || text.empty()) return;
  webkit_web_view_execute_editing_command_with_argument(webView(), "InsertText", text.c_str());
}

bool GtkWebView::doCommandBySelector(const std::string& command) {
  if (respondsTo(command)) return perform(command, this);
  if (!isEditable() || !isEngineEditingCommand(command)) return WebView::doCommandBySelector(command);
  std::string name = command;
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  webkit_web_view_execute_editing_command(webView(), name.c_str());
  return true;
}

uint64_t GtkWebView::whenPressHandled(std::function<void(Point)> handled) {
  pressHandled_ = std::move(handled);
  return ++pressListener_;
}

void GtkWebView::forgetPressListener(uint64_t listener) {
  if (listener == pressListener_) pressHandled_ = nullptr;
}

void GtkWebView::whenPageAnswers(std::function<void(int)> answered) {
  // A script goes to the page's process after the input the engine sent before it. The page tells
  // the engine it has handled a pointer's event only at its next rendering update, and the engine
  // sends the next event then: the answer waits for that update, and the tasks it queued, to pass.
  // A failed call (the page or its process gone) answers 0.
  static constexpr const char* kAfterNextUpdate =
      "return new Promise(function (done) {"
      "  requestAnimationFrame(function () {"
      "    setTimeout(function () { done(kuiTakePointerEvents()); }, 0);"
      "  });"
      "});";
  auto* pending = new std::function<void(int)>(std::move(answered));
  webkit_web_view_call_async_javascript_function(
      webView(), kAfterNextUpdate, -1, nullptr, worldName(kWorld), nullptr, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(int)>> answered(static_cast<std::function<void(int)>*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        guard("a page's answer", [&] {
          const WebResult answer = resultOf(value, error);
          const int handled =
              answer.ok() && answer.value.is_number() ? static_cast<int>(answer.value.number_value()) : 0;
          (*answered)(handled);
        });
      },
      pending);
}

void GtkWebView::whenKeysHandled(std::function<void()> then) {
  if (keysInFlight_ == 0) {
    then();
    return;
  }
  if (keysHandled_.empty()) keysWaitStarted_ = g_get_monotonic_time();
  keysHandled_.push_back(std::move(then));
  if (keysBound_ == 0) restartKeysBound();
}

void GtkWebView::restartKeysBound() {
  if (keysHandled_.empty()) return;
  // From the last report, so that only a page that stopped reporting is cut off; never past the cap
  // from the first waiting work.
  const gint64 waitedMs = (g_get_monotonic_time() - keysWaitStarted_) / 1000;
  const gint64 left = std::max<gint64>(0, static_cast<gint64>(kKeysHandledCap) - waitedMs);
  if (keysBound_ != 0) g_source_remove(keysBound_);
  keysBoundIsCap_ = left <= kKeysHandledBound;
  keysBound_ = g_timeout_add(static_cast<guint>(std::min<gint64>(kKeysHandledBound, left)),
                             &GtkWebView::onKeysHandledBound, this);
}

void GtkWebView::forgetKeysInFlight() {
  keysGiven_.clear();
  keysWrittenOff_ = 0;
  keysInFlight_ = 0;
  keysCaughtUp();
}

gboolean GtkWebView::keyGiven(GtkEventControllerKey* controller, guint, guint, GdkModifierType,
                              GtkWebView* self) {
  GdkEvent* current = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
  if (current == nullptr || self->keysGiven_.find(current) != nullptr) return FALSE;
  self->keysGiven_.letGo(current);
  ++self->keysInFlight_;
  return FALSE;
}

gboolean GtkWebView::onKeysHandledBound(gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  guard("keys' bound", [self] {
    self->keysBound_ = 0;
    // The time waited tells a loop held up (the bound's timer come late) from a slow page.
    const gint64 waitedMs = (g_get_monotonic_time() - self->keysWaitStarted_) / 1000;
    Log::info("a page did not report " + std::to_string(self->keysInFlight_) + " keys in time (" +
              (self->keysBoundIsCap_ ? std::string("the cap")
                                     : "no report within " + std::to_string(kKeysHandledBound) + " ms") +
              ", " + std::to_string(waitedMs) + " ms since the first waiting work): they count as handled");
    // Their reports may still come: they must not take off keys given after.
    self->keysWrittenOff_ += self->keysInFlight_;
    self->keysInFlight_ = 0;
    self->keysCaughtUp();
  });
  return G_SOURCE_REMOVE;
}

void GtkWebView::keysCaughtUp() {
  if (keysBound_ != 0) g_source_remove(keysBound_);
  keysBound_ = 0;
  // The work may wait for keys again, or let go of the view: it runs from a copy, and stops when
  // the view goes.
  std::weak_ptr<View> weak = weak_from_this();
  std::vector<std::function<void()>> waiting = std::move(keysHandled_);
  keysHandled_.clear();
  for (std::function<void()>& then : waiting) {
    if (weak.expired()) return;
    guard("work waiting for keys", [&] { then(); });
  }
}

}  // namespace kui::gtk
