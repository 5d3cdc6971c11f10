#include "ui/kit/gtk/local_files.h"

#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/gtk/gobject_ref.h"
#include "ui/kit/log.h"

namespace kui::gtk {

namespace {

bool startsWithNoCase(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && g_ascii_strncasecmp(text.c_str(), prefix.data(), prefix.size()) == 0;
}

// The file: URL a page asked for, whichever of the two schemes its request came by.
std::string fileURLOf(const std::string& url) {
  constexpr std::string_view routed = "kui-file:";
  return startsWithNoCase(url, routed) ? "file:" + url.substr(routed.size()) : url;
}

// The local path a file: URL names, its query and fragment left out; nothing for one that names
// none: another host, a bad escape, an escaped "/" or zero byte (GLib refuses those).
std::optional<std::string> pathOfFileURL(const std::string& url) {
  if (!startsWithNoCase(url, "file:")) return std::nullopt;
  std::string bare = url.substr(0, url.find_first_of("?#"));
  char* hostName = nullptr;
  GCharPtr path(g_filename_from_uri(bare.c_str(), &hostName, nullptr));
  GCharPtr host(hostName);
  if (!path) return std::nullopt;
  if (host && *host.get() != '\0' && g_ascii_strcasecmp(host.get(), "localhost") != 0) return std::nullopt;
  return std::string(path.get());
}

// The path with every link resolved, or the reason there is none.
std::optional<std::string> resolved(const std::string& path, std::string& error) {
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  if (!real) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  return std::string(real.get());
}

bool liesUnder(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

// Whether the resolved path lies under one of the rules' local folders (or is one of its files),
// each resolved as well.
bool liesInRules(const SubresourceRules& rules, const std::string& path) {
  return std::any_of(rules.allowedURLPrefixes.begin(), rules.allowedURLPrefixes.end(), [&](const std::string& prefix) {
    std::optional<std::string> named = pathOfFileURL(prefix);
    std::string ignored;
    std::optional<std::string> folder = named ? resolved(*named, ignored) : std::nullopt;
    return folder && liesUnder(path, *folder);
  });
}

LocalFileDecision refused(std::string reason) { return {"", std::move(reason)}; }

void refuse(WebKitURISchemeRequest* request, const std::string& url, const std::string& reason) {
  logLocalFileRefusal(url, reason);
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "refused: %s", reason.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// One request while its file is opened off the main thread.
struct Pending {
  GObjectRef<WebKitURISchemeRequest> request;
  std::string url;
  std::string path;
  // Set by the opening thread, read on the main thread once the task has returned.
  FileHandle file;
  std::string error;
  gint64 size = 0;
};

void openInThread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* pending = static_cast<Pending*>(data);
  // The task returns whatever happens: the page's request waits for it.
  guard("a local file's opening",
        [&] { pending->file = openLocalFile(pending->path, pending->error, &pending->size); });
  g_task_return_boolean(task, TRUE);
}

void opened(GObject*, GAsyncResult* result, gpointer) {
  auto* pending = static_cast<Pending*>(g_task_get_task_data(G_TASK(result)));
  guard("a local file's answer", [pending] {
    if (!pending->file) {
      refuse(pending->request.get(), pending->url, pending->error);
      return;
    }
    // The engine reads the stream off the main thread (a file's stream is not pollable).
    auto stream = GObjectRef<GInputStream>::adopt(g_unix_input_stream_new(pending->file.release(), TRUE));
    GCharPtr type(g_content_type_guess(pending->path.c_str(), nullptr, 0, nullptr));
    GCharPtr mime(type ? g_content_type_get_mime_type(type.get()) : nullptr);
    webkit_uri_scheme_request_finish(pending->request.get(), stream.get(), pending->size,
                                     mime ? mime.get() : "application/octet-stream");
  });
}

}  // namespace

LocalFileDecision decideLocalFile(const SubresourceRules& rules, const std::string& url) {
  const std::string fileURL = fileURLOf(url);
  if (!rules.allows(fileURL)) return refused("not allowed by the page's rules");
  std::optional<std::string> path = pathOfFileURL(fileURL);
  if (!path) return refused("not a local file's address");
  std::string error;
  std::optional<std::string> real = resolved(*path, error);
  if (!real) return refused(error);
  GCharPtr realURL(g_filename_to_uri(real->c_str(), nullptr, nullptr));
  if (!realURL) return refused("its path has no address");
  if (rules.allowsFile && !rules.allowsFile(realURL.get())) return refused("refused by the page's owner: " + *real);
  if (!liesInRules(rules, *real)) return refused("it leads out of the page's folders, to " + *real);
  return {*real, ""};
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    FileHandle gone(std::exchange(fd_, other.release()));
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) close(fd_);
}

int FileHandle::release() { return std::exchange(fd_, -1); }

FileHandle openLocalFile(const std::string& path, std::string& error, gint64* size) {
  // Without O_NONBLOCK a FIFO put there would block the open until a writer came.
  FileHandle file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) {
    error = std::strerror(errno);
    return {};
  }
  struct stat info {};
  if (fstat(file.get(), &info) != 0) {
    error = std::strerror(errno);
    return {};
  }
  if (!S_ISREG(info.st_mode)) {
    error = "not a regular file";
    return {};
  }
  // A hard link is a name of the same file in another folder: whatever wrote it into the page's
  // folder (an archive may carry one) chose the file, as with a symbolic link, and no path tells.
  if (info.st_nlink != 1) {
    error = "a file with other names";
    return {};
  }
  // O_NOFOLLOW guards the last name only: a folder of the path replaced by a link since the
  // decision would open another file, which the descriptor's own name shows.
  char named[PATH_MAX];
  std::string link = "/proc/self/fd/" + std::to_string(file.get());
  ssize_t length = readlink(link.c_str(), named, sizeof(named));
  if (length < 0) {
    error = std::strerror(errno);
    return {};
  }
  if (static_cast<size_t>(length) >= sizeof(named) || std::string(named, static_cast<size_t>(length)) != path) {
    error = "its path changed after it was decided";
    return {};
  }
  if (size != nullptr) *size = info.st_size;
  return file;
}

void logLocalFileRefusal(const std::string& url, const std::string& reason) {
  Log::error("a page's local file was refused: " + fileURLOf(url) + " (" + reason + ")");
}

void serveLocalFile(WebKitURISchemeRequest* request, const SubresourceRules& rules) {
  const std::string url = webkit_uri_scheme_request_get_uri(request);
  LocalFileDecision decision = decideLocalFile(rules, url);
  if (!decision.allowed()) {
    refuse(request, url, decision.refusal);
    return;
  }
  auto* pending = new Pending{GObjectRef<WebKitURISchemeRequest>::retain(request), url, decision.path, {}, {}, 0};
  GTask* task = g_task_new(nullptr, nullptr, &opened, nullptr);
  g_task_set_task_data(task, pending, [](gpointer data) { delete static_cast<Pending*>(data); });
  g_task_run_in_thread(task, &openInThread);
  g_object_unref(task);
}

}  // namespace kui::gtk
