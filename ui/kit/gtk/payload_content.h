// A drag payload (drag.h) as GDK's content, for the clipboard and for drags to other programs:
// text as a string, HTML as "text/html", URLs and files as a "text/uri-list" (files also as a file
// list), a PNG picture (pasteboard_type::kPNG) as "image/png", and the application's other types as
// "application/x-kestrun-<type>".
//
// Plain functions; main thread (GDK).
#pragma once

#include <gdk/gdk.h>

#include <string>
#include <vector>

#include "ui/kit/drag.h"

namespace kui::gtk {

// A new provider (the caller owns it); null for an empty payload.
GdkContentProvider* contentProviderFor(const DragPayload& payload);
// The MIME type that carries one of the application's own types.
std::string customMimeType(const std::string& type);
// A "text/uri-list" body read into the payload: file URIs become paths, others URLs; comment
// lines and blank lines are skipped.
void readUriList(const std::string& list, DragPayload& payload);
std::string uriListOf(const DragPayload& payload);

}  // namespace kui::gtk
