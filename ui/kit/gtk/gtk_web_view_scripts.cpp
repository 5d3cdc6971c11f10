// The web view's scripts, style sheets and message handlers: the program's, and the
// view's own, which report the content height, presses and keys.
#include "ui/kit/gtk/gtk_web_view.h"

#include <memory>
#include <string>

#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/gtk/gtk_web_view_parts.h"

namespace kui::gtk {

namespace {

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

// Reports each key the page gets once its own listeners have it: the engine puts the key's text in
// before it reads what comes next. A key the page's script fakes is none. The script also counts
// the presses and releases the frame has heard, for the view's questions while it waits for keys
// (gtk_web_view_keys.cpp): a release is reported to no one, but it holds up the keys behind it.
constexpr const char* kKeysScript = R"(
(function () {
  var heard = 0;
  ['keydown', 'keyup'].forEach(function (type) {
    window.addEventListener(type, function (event) { if (event.isTrusted) ++heard; }, true);
  });
  window.addEventListener('keydown', function (event) {
    if (event.isTrusted) window.webkit.messageHandlers.kuiKeyHandled.postMessage(0);
  }, true);
  window.kuiTakeKeyEvents = function () { var taken = heard; heard = 0; return taken; };
})();
)";

}  // namespace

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

}  // namespace kui::gtk
