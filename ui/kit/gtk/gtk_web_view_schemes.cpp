// The web view's schemes: those with a handler, and local files read through kui-file:.
#include "ui/kit/gtk/gtk_web_view.h"

#include "ui/kit/gtk/local_files.h"
#include "ui/kit/gtk/web_engine.h"

namespace kui::gtk {

// The handler is kept in this view's own map, and the shared engine is told only the scheme's
// name. Registering a scheme again replaces its handler for this view.
void GtkWebView::registerSchemeHandler(const std::string& scheme,
                                       std::function<SchemeResponse(const std::string& url)> handler) {
  schemes_[scheme] = std::move(handler);
  WebEngine::shared().registerScheme(scheme);
}

// False means that the request has not been touched, because the view has no handler for the
// scheme or an empty one: the caller still has to answer it. True means it is finished.
bool GtkWebView::answerScheme(WebKitURISchemeRequest* request) {
  auto found = schemes_.find(webkit_uri_scheme_request_get_scheme(request));
  if (found == schemes_.end() || !found->second) return false;
  SchemeResponse answer = found->second(webkit_uri_scheme_request_get_uri(request));
  // Copies the body, so the stream can be read after `answer` is gone.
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

// TRUE claims the message, even one whose parameter is no string and so goes unlogged; FALSE
// leaves messages of other names to other handlers.
gboolean GtkWebView::messageFromPage(WebKitWebView*, WebKitUserMessage* message, GtkWebView*) {
  if (g_strcmp0(webkit_user_message_get_name(message), kLocalFileRedirected) != 0) return FALSE;
  GVariant* url = webkit_user_message_get_parameters(message);
  if (url != nullptr && g_variant_is_of_type(url, G_VARIANT_TYPE_STRING)) {
    logLocalFileRefusal(g_variant_get_string(url, nullptr), "a web address redirected to it");
  }
  return TRUE;
}

// The rules are asked for at each request, so a change to them counts from the next file read.
void GtkWebView::answerLocalFile(WebKitURISchemeRequest* request) { serveLocalFile(request, rulesInForce()); }

}  // namespace kui::gtk
