// The web process's half of a page's local files (local_files.h), loaded by the engine into every
// web process of the program's web context. It sends each file: sub-resource request of a page to
// the program's kui-file: scheme instead, so that the UI process decides, and reads, every local
// file a page loads: the engine's own file loader would follow whatever symbolic link the path
// holds. The page keeps the file: address in its document; only the request changes. A kui-file:
// request goes to the UI process as it is. The page's own document is left alone: the view's
// navigation policy decides it. Only one request per load passes as the page's own document: the
// first for the page's address after the view told that it loads a local page
// (kLocalFileMainDocument), or after a page new to its process took its first address (a load the
// engine gave to a new process, whose page the view's message did not reach). Any other request,
// a picture whose address is the page's own among them, is routed.
//
// A web address that redirects to a local file is stopped here and told to the view, which logs
// it: the engine's network process carries on a redirected load itself and cannot reach the UI
// process's scheme, so it would read the file with its own loader.
//
// It also answers the view's probe (local_files_names.h, kLocalFilesProbe), so that the view lists
// local folders in its rules only where this code runs.
//
// Threads: the web process's main thread, where the engine emits its signals.
#include <gmodule.h>
#include <webkit/webkit-web-process-extension.h>

#include <cstring>

#include "ui/kit/gtk/local_files_names.h"

namespace {

using kui::gtk::kLocalFileMainDocument;
using kui::gtk::kLocalFileRedirected;
using kui::gtk::kLocalFileScheme;
using kui::gtk::kLocalFilesProbe;

constexpr char kFileScheme[] = "file";
// A page's object data: set while the page's own document is still to be requested, and once the
// page has had an address.
constexpr char kDocumentPending[] = "kui-main-document-pending";
constexpr char kHadAddress[] = "kui-had-address";

bool hasScheme(const char* uri, const char* scheme) {
  const size_t length = strlen(scheme);
  return g_ascii_strncasecmp(uri, scheme, length) == 0 && uri[length] == ':';
}

gboolean sendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected, gpointer) {
  const char* uri = webkit_uri_request_get_uri(request);
  if (uri == nullptr) return FALSE;
  if (redirected != nullptr && (hasScheme(uri, kFileScheme) || hasScheme(uri, kLocalFileScheme))) {
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(kLocalFileRedirected, g_variant_new_string(uri)),
                                         nullptr, nullptr, nullptr);
    return TRUE;  // the load stops
  }
  if (!hasScheme(uri, kFileScheme)) return FALSE;
  // The page's own document is requested, unredirected, at the page's address (a document loaded
  // from a string at its base address too), once per load.
  const char* own = webkit_web_page_get_uri(page);
  if (redirected == nullptr && own != nullptr && strcmp(own, uri) == 0 &&
      g_object_get_data(G_OBJECT(page), kDocumentPending) != nullptr) {
    g_object_set_data(G_OBJECT(page), kDocumentPending, nullptr);
    return FALSE;
  }
  char* routed = g_strconcat(kLocalFileScheme, uri + strlen(kFileScheme), nullptr);
  webkit_uri_request_set_uri(request, routed);
  g_free(routed);
  return FALSE;  // the load goes on, to the UI process
}

gboolean messageReceived(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  const char* name = webkit_user_message_get_name(message);
  if (g_strcmp0(name, kLocalFileMainDocument) == 0) {
    g_object_set_data(G_OBJECT(page), kDocumentPending, GINT_TO_POINTER(1));
    return TRUE;
  }
  if (g_strcmp0(name, kLocalFilesProbe) != 0) return FALSE;
  webkit_user_message_send_reply(message, webkit_user_message_new(kLocalFilesProbe, nullptr));
  return TRUE;
}

// A page's address changes as its main frame starts a load, and as its document moves within
// itself (a fragment, a script's history entry): only its first address tells of a load.
void addressChanged(WebKitWebPage* page, GParamSpec*, gpointer) {
  const char* uri = webkit_web_page_get_uri(page);
  if (uri == nullptr || *uri == '\0' || g_object_get_data(G_OBJECT(page), kHadAddress) != nullptr) return;
  g_object_set_data(G_OBJECT(page), kHadAddress, GINT_TO_POINTER(1));
  g_object_set_data(G_OBJECT(page), kDocumentPending, GINT_TO_POINTER(1));
}

void pageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(sendRequest), nullptr);
  g_signal_connect(page, "notify::uri", G_CALLBACK(addressChanged), nullptr);
  g_signal_connect(page, "user-message-received", G_CALLBACK(messageReceived), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(WebKitWebProcessExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(pageCreated), nullptr);
}
