/*
 * Turns a drag payload into a GDK content provider and reads a received URI list back into a
 * payload. contentProviderFor builds a provider for each form the payload has and joins them in a
 * union, so a receiver can choose the form it understands. uriListOf and readUriList are the two
 * directions of the same text format.
 */
#include "ui/kit/gtk/payload_content.h"

#include <sstream>

#include "ui/kit/gtk/gobject_ref.h"

namespace kui::gtk {

namespace {

GdkContentProvider* bytesProvider(const char* mime, const std::string& data) {
  GBytes* bytes = g_bytes_new(data.data(), data.size());
  GdkContentProvider* provider = gdk_content_provider_new_for_bytes(mime, bytes);
  // The provider holds its own reference to the bytes, so the one made here is dropped.
  g_bytes_unref(bytes);
  return provider;
}

}  // namespace

std::string customMimeType(const std::string& type) {
  if (type == pasteboard_type::kPNG) return "image/png";  // a picture any program can paste
  return "application/x-kestrun-" + type;
}

std::string uriListOf(const DragPayload& payload) {
  std::string list;
  for (const std::string& url : payload.urls) list += url + "\r\n";
  for (const std::string& path : payload.filePaths) {
    // g_filename_to_uri takes absolute paths only: a relative one gives null and is left out of
    // the list.
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (uri) list += std::string(uri.get()) + "\r\n";
  }
  return list;
}

void readUriList(const std::string& list, DragPayload& payload) {
  std::istringstream lines(list);
  std::string line;
  while (std::getline(lines, line)) {
    // getline splits at the line feed alone, so the carriage return before it is taken off here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    GCharPtr path(g_filename_from_uri(line.c_str(), nullptr, nullptr));
    if (path) {
      payload.filePaths.emplace_back(path.get());
    } else {
      payload.urls.push_back(line);
    }
  }
}

GdkContentProvider* contentProviderFor(const DragPayload& payload) {
  std::vector<GdkContentProvider*> providers;
  if (payload.text) providers.push_back(gdk_content_provider_new_typed(G_TYPE_STRING, payload.text->c_str()));
  if (payload.html) providers.push_back(bytesProvider("text/html", *payload.html));
  if (!payload.filePaths.empty()) {
    GSList* files = nullptr;
    // Prepending from the last path to the first leaves the list in payload order: for a, b it
    // adds b, then a.
    for (auto it = payload.filePaths.rbegin(); it != payload.filePaths.rend(); ++it) {
      files = g_slist_prepend(files, g_file_new_for_path(it->c_str()));
    }
    GdkFileList* list = gdk_file_list_new_from_list(files);
    g_slist_free_full(files, g_object_unref);
    providers.push_back(gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list));
    g_boxed_free(GDK_TYPE_FILE_LIST, list);
  }
  if (!payload.urls.empty() || !payload.filePaths.empty()) {
    providers.push_back(bytesProvider("text/uri-list", uriListOf(payload)));
  }
  for (const auto& [type, data] : payload.custom) {
    providers.push_back(bytesProvider(customMimeType(type).c_str(), data));
  }
  if (providers.empty()) return nullptr;
  // The union takes over the references to the providers, so none is released here.
  return gdk_content_provider_new_union(providers.data(), providers.size());
}

}  // namespace kui::gtk
