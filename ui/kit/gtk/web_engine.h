// The web engine's pieces that the process's web views share, made on first use: one web context,
// which loads the web process extension into each of its web processes (local_files.h) and answers
// the kui-file: scheme through the view that asked, the persistent network session, the scheme
// handlers (each scheme registered with the context once, its requests answered by the view that
// made them; kui-file: counts as registered), the compiled content-rule lists (kept by their text,
// so views with the same rules share one list), the routing of downloads to their views, and the
// print settings and page setup the user chose last, for the next print.
//
// Threads: main thread only.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ui/kit/gtk/gobject_ref.h"

namespace kui::gtk {

class GtkWebView;

// Names the file FONTCONFIG_FILE names (fonts.h) to the sandbox of the context's web processes,
// which inherit the variable: the sandbox shows them only the folders the engine binds of itself
// (the cache folder as it stands when they start), and without the file their pages lay out in
// fontconfig's bare fallback. Only the file: one it includes must lie where the sandbox shows it.
// Before the context's first web process starts.
void addFontFileToSandbox(WebKitWebContext* context);

using FilterRef = BoxedRef<WebKitUserContentFilter, webkit_user_content_filter_ref, webkit_user_content_filter_unref>;

class WebEngine {
 public:
  static WebEngine& shared();

  WebKitWebContext* context() const { return context_.get(); }
  WebKitNetworkSession* persistentSession() const;
  // Routes the downloads of a session (the persistent one, an ephemeral view's) to their views.
  void watchDownloads(WebKitNetworkSession* session);

  void addView(WebKitWebView* native, GtkWebView* view) { views_[native] = view; }
  void removeView(WebKitWebView* native) { views_.erase(native); }
  GtkWebView* viewOf(WebKitWebView* native) const;

  // Registers the scheme with the context the first time a view asks for it.
  void registerScheme(const std::string& scheme);
  // Compiles a content-rule list and calls `done` with it (null when it failed), later.
  void compileRules(const std::string& json, std::function<void(WebKitUserContentFilter*)> done);
  // Gives a new print operation the settings of the last print, and keeps those of one the user
  // started.
  void restorePrintSettings(WebKitPrintOperation* operation) const;
  void keepPrintSettings(WebKitPrintOperation* operation);

 private:
  WebEngine();
  static void schemeRequested(WebKitURISchemeRequest* request, gpointer engine);
  static void localFileRequested(WebKitURISchemeRequest* request, gpointer engine);
  static void downloadStarted(WebKitNetworkSession* session, WebKitDownload* download, gpointer engine);

  GObjectRef<WebKitWebContext> context_;
  std::string storePath_;  // the compiled lists' folder, under the user's cache folder
  GObjectRef<WebKitUserContentFilterStore> store_;
  std::map<WebKitWebView*, GtkWebView*> views_;
  std::set<std::string> schemes_;
  std::set<WebKitNetworkSession*> watched_;
  std::map<std::string, FilterRef> filters_;  // by rule text
  std::map<std::string, std::vector<std::function<void(WebKitUserContentFilter*)>>> compiling_;
  GObjectRef<GtkPrintSettings> printSettings_;
  GObjectRef<GtkPageSetup> pageSetup_;
};

}  // namespace kui::gtk
