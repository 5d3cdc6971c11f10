// What the files of GtkWebView (gtk_web_view*.cpp) share: the records the view keeps of its
// message handlers, downloads and prints, and the readings of WebKit's values that more than one
// of them makes.
//
// Threads: main thread only.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/kit/gtk/gobject_ref.h"
#include "ui/kit/gtk/gtk_web_view.h"

namespace kui::gtk {

struct GtkWebView::MessageHandler {
  GtkWebView* view;
  std::string name;
  std::function<void(const jsonette::Json&)> handler;
};

// A download of the view, from its start until its "finished" (gtk_web_view_downloads.cpp).
struct GtkWebView::Download {
  GtkWebView* view;
  GObjectRef<WebKitDownload> download;
  WebDownload state;

  // The download's signals, connected with the entry as their data. The download delegate runs
  // under guard(); one that throws while it decides the destination cancels the download, which
  // would otherwise wait for an answer that will not come.
  static gboolean decideDestination(WebKitDownload* download, const char* suggested, Download* self);
  static void receivedData(WebKitDownload* download, guint64 length, Download* self);
  static void failed(WebKitDownload* download, GError* error, Download* self);
  static void finished(WebKitDownload* download, Download* self);
  // The delegate's answer for `held`, a download of the view `weak`: none, or the view or its entry
  // gone, cancels it.
  static void destinationDecided(const std::weak_ptr<View>& weak, const GObjectRef<WebKitDownload>& held,
                                 const std::optional<std::string>& destination);
};

// A print that the user started in the dialog, until its operation reports the end.
struct GtkWebView::PrintJob {
  GObjectRef<WebKitPrintOperation> operation;
  std::function<void()> finished;
  GtkWebView* view = nullptr;
};

// Whether a URL, or an allowed prefix, is a local file's (file:).
bool isLocalPrefix(const std::string& prefix);
// The world as WebKit names it: null for the page's own ("").
const char* worldName(const std::string& world);
// A script's value as JSON; null when it has none or it does not convert.
jsonette::Json jsonOf(JSCValue* value);
// An engine's error as the kit's, in the web view's error domain.
Error errorOf(const GError* error);
// What a finished script call answers: its value, or its error. Takes both.
WebResult resultOf(JSCValue* value, GError* error);

}  // namespace kui::gtk
