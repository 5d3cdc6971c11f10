// A page's local files. A file's URL says nothing of where its path leads: a symbolic link in an
// allowed folder may point at any file of the user's. So no page reads a local sub-resource through
// the engine's own file loader. The web process extension (web_process/local_file_router.cpp) sends
// every file: sub-resource request of a page to the kui-file: scheme, and the UI process answers
// it here:
//
// - decideLocalFile, on the main thread: the view's rules as written (SubresourceRules::allows);
//   then the path with its links resolved (realpath: a missing file, a dangling link, a loop or a
//   folder that cannot be searched refuses); then the owner's check (allowsFile) of the resolved
//   URL, so a link out of an allowed folder reaches the owner as its real target; then the
//   resolved path must lie under one of the rules' folders, resolved too (or be one of its files).
// - openLocalFile, off the main thread: the resolved path, opened without following a link and
//   without waiting for a writer; it must be a regular file (a FIFO would hang the read) of one
//   name (a hard link names a file of another folder), and the descriptor must name the decided
//   path still (a link swapped in since the decision opens
//   nothing).
// - serveLocalFile: both for one request; the file is read off the main thread and the request
//   finished on it. Each refusal is logged: "a page's local file was refused: <url> (<reason>)".
// - A web address that redirects to a local file loads nothing: the engine carries on a redirected
//   load in its network process, out of reach of the scheme; the extension stops it and the view
//   logs it.
//
// Two reads stay with the engine's loader, outside this code:
// - A page's own document is the navigation policy's to decide: GtkWebView lets the main frame go
//   to no local document but the one the view's last load named (gtk_web_view.h).
// - User style sheets are trusted text and must not @import a local file: the engine loads their
//   imports without the send-request signal, so the extension never sees them.
//
// Local <video> and <audio> load nothing: the engine's media player has no source for kui-file:,
// and the content rules do not list the scheme. That fails closed; allowing kui-file: in the rules
// would not route media through this code either.
//
// A view lists local folders in its rules only once its page's web process has answered the
// probe, which only the extension answers: without it a page loads no local file (gtk_web_view.h).
// The extension is loaded from the build tree's folder, or from the folder that the environment
// variable KUI_WEB_PROCESS_EXTENSION_DIR names when a web process starts (web_engine.h); the web
// process sandbox holds only the folder named when the first one started.
#pragma once

#include <webkit/webkit.h>

#include <optional>
#include <string>

#include "ui/kit/gtk/local_files_names.h"
#include "ui/kit/web_view.h"

namespace kui::gtk {

// What a page's request for a local file came to: the resolved path to read, or why not.
struct LocalFileDecision {
  std::string path;
  std::string refusal;

  bool allowed() const { return refusal.empty(); }
};

// Decides a request for `url` (file: or kui-file:) under a page's rules. Main thread: the owner's
// check runs here.
LocalFileDecision decideLocalFile(const SubresourceRules& rules, const std::string& url);

// An open file descriptor, closed when the holder goes.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release();

 private:
  int fd_ = -1;
};

// Opens a decided path (resolved: no link in it) for reading, as described above, and sets `*size`
// (if given) to the file's size; an empty holder, with the reason in `error`, otherwise. Any thread.
FileHandle openLocalFile(const std::string& path, std::string& error, gint64* size = nullptr);

// Logs the refusal of a page's request for a local file (file: or kui-file:). Any thread.
void logLocalFileRefusal(const std::string& url, const std::string& reason);

// Answers a kui-file: request of a view's page under the view's rules. Main thread; the request is
// finished later, on the main thread.
void serveLocalFile(WebKitURISchemeRequest* request, const SubresourceRules& rules);

}  // namespace kui::gtk
