// The web view made and set up, and what its files share; its other parts are in
// gtk_web_view_*.cpp.
#include "ui/kit/gtk/gtk_web_view.h"

#include <memory>
#include <string>

#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/gtk/certificate_allowances.h"
#include "ui/kit/gtk/gtk_web_view_parts.h"
#include "ui/kit/gtk/web_engine.h"

namespace kui::gtk {

namespace {

constexpr const char* kErrorDomain = "kui.web";
// The handlers the view's own scripts post to (gtk_web_view_scripts.cpp).
constexpr const char* kHeightHandler = "kuiContentHeight";
constexpr const char* kPressHandler = "kuiPressHandled";
constexpr const char* kKeysHandler = "kuiKeyHandled";

}  // namespace

bool isLocalPrefix(const std::string& prefix) { return g_ascii_strncasecmp(prefix.c_str(), "file:", 5) == 0; }

// Null is how WebKit names the page's own world. The pointer borrows from `world`, so it must not
// outlive that string.
const char* worldName(const std::string& world) { return world.empty() ? nullptr : world.c_str(); }

// No value, a value without JSON text and text that does not parse all come out as JSON null, so a
// caller cannot tell them from a script's real null.
jsonette::Json jsonOf(JSCValue* value) {
  if (value == nullptr) return nullptr;
  GCharPtr text(jsc_value_to_json(value, 0));
  if (!text) return nullptr;
  std::string error;
  jsonette::Json parsed = jsonette::Json::parse(text.get(), error);
  return error.empty() ? parsed : jsonette::Json(nullptr);
}

// `error` must not be null. The GError's own domain is dropped, so equal codes from different GLib
// domains look alike here except for their message.
Error errorOf(const GError* error) {
  return Error{kErrorDomain, error->code, {{Error::kDescriptionKey, error->message}}};
}

// Takes over both arguments: the value's reference or the error is released here, so callers must
// not touch them afterwards. A null value requires a set error.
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

// Set-up is a second step because setUp() calls weak_from_this(), which yields an empty pointer
// until a shared_ptr owns the view.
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
  // Null when there is no related view or it is of another class; the view then gets a context and
  // session as an unrelated one.
  auto related = std::dynamic_pointer_cast<GtkWebView>(configuration().relatedView);
  GtkWidget* widget;
  if (related) {
    // No context or session is passed, since the engine takes both from the related view. The
    // configuration's `ephemeral` is therefore not consulted in this branch.
    widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related->webView(), "user-content-manager",
                                     content_.get(), nullptr));
  } else {
    WebKitNetworkSession* session = engine.persistentSession();
    if (configuration().ephemeral) {
      ephemeralSession_ = GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
      session = ephemeralSession_.get();
      engine.watchDownloads(session);
    }
    // Done before the widget exists, so the session has its allowances before this view can load
    // anything.
    applyWebCertificateAllowances(session);
    widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine.context(), "network-session", session,
                                     "user-content-manager", content_.get(), nullptr));
  }
  widget_ = GObjectRef<GtkWidget>::retain(widget);
  // The engine picks the web process while it makes the widget; held longer, the relative would
  // keep its page loaded, and navigating, after its owner let go of it.
  forgetRelatedView();
  // The engine is given a plain pointer to this view; the destructor's removeView() is the
  // counterpart.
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

  // The handlers below are stored in the view, so a shared pointer in them would keep it alive for
  // good. They check the weak one before using `this`; it has already expired once destruction
  // begins.
  std::weak_ptr<View> weak = weak_from_this();
  addMessageHandler(kHeightHandler, kWorld, [this, weak](const jsonette::Json& body) {
    if (weak.expired() || !body.is_number()) return;
    double height = body.number_value();
    if (height == contentHeight_) return;
    // Stored before the delegate is told, so contentHeight() already answers the new height inside
    // its callback.
    contentHeight_ = height;
    if (delegate() != nullptr) delegate()->contentHeightDidChange(*this, height);
  });
  addMessageHandler(kPressHandler, kWorld, [this, weak](const jsonette::Json& body) {
    if (weak.expired() || !pressHandled_) return;
    // The body has to be a pair of numbers: [12, 40] becomes the point (12, 40), and any other
    // shape is dropped.
    if (!body.is_array() || body.array_items().size() != 2 || !body[0].is_number() || !body[1].is_number())
      return;
    // A copy: the listener may replace itself.
    std::function<void(Point)> handled = pressHandled_;
    handled({body[0].number_value(), body[1].number_value()});
  });
  // The body is ignored: the arrival of the message is itself the report of one key.
  addMessageHandler(kKeysHandler, kWorld, [this, weak](const jsonette::Json&) {
    if (!weak.expired()) keyReported();
  });
  // Ahead of the engine's own controller, which takes every key it is given.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  signals_.connect(keys, "key-pressed", G_CALLBACK((&Guarded<&GtkWebView::keyGiven, FALSE>::call)), this);
  // The widget takes over the controller's reference, so it is not released here.
  gtk_widget_add_controller(widget_.get(), keys);
  // Comes after the three handlers are added, so that the scripts have something to post to from
  // the start.
  addOwnScripts();
  probeRouter();
  // Default rules are applied at once, so that loads have a list to wait for even when the owner
  // sets none.
  setSubresourceRules({});
}

GtkWebView::~GtkWebView() {
  // The timer's callback holds a plain pointer to the view, so it must not fire after this. Zero
  // means no timer is running.
  if (keysBound_ != 0) g_source_remove(keysBound_);
  g_cancellable_cancel(cancellable_.get());
  signals_.disconnectAll();
  // Downloads and print operations are reference-counted and can outlive the view. Their handlers
  // carry the record as data, so they are disconnected by that pointer before the records are
  // freed.
  for (const std::unique_ptr<Download>& download : downloads_) g_signal_handlers_disconnect_by_data(download->download.get(), download.get());
  for (const std::unique_ptr<PrintJob>& job : printJobs_) g_signal_handlers_disconnect_by_data(job->operation.get(), job.get());
  for (auto& [key, handler] : handlers_) {
    g_signal_handlers_disconnect_by_data(content_.get(), handler.get());
    // The key is (name, world), and a handler has to be unregistered in the world it was
    // registered for.
    webkit_user_content_manager_unregister_script_message_handler(content_.get(), key.first.c_str(),
                                                                  worldName(key.second));
  }
  WebEngine::shared().removeView(webView());
  // Stopping a load can emit "load-failed"; the signals were disconnected above, so it no longer
  // reaches this half-destroyed object.
  webkit_web_view_stop_loading(webView());
}

void GtkWebView::resizeSubviewsWithOldSize(Size oldSize) {
  WebView::resizeSubviewsWithOldSize(oldSize);
  // A shown clip box gives the widget its size at the canvas's next frame; nothing else would.
  GtkWidget* box = gtk_widget_get_parent(widget_.get());
  // A view resized to 600 by 400 before it is in a window has no box, so its widget is given 600
  // by 400 here. A hidden box counts the same.
  if (box == nullptr || !gtk_widget_get_visible(box)) allocateAlone(widget_.get(), bounds().size);
}

}  // namespace kui::gtk
