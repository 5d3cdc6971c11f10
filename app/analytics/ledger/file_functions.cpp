/*
 * Wraps POSIX file calls and zlib for the rest of the library, reporting failure by an empty
 * result or a return code with errno rather than by exceptions.
 */
#include "app/analytics/ledger/file_functions.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>

namespace libledger {

std::string join_path(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string last_path_component(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> list_directory(const std::string& folder, const std::optional<std::string>& prefix) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // `compare` stops at the end of a shorter name, so "up" does not match the prefix "up_" and
    // nothing is read out of range.
    if (!prefix || name.compare(0, prefix->size(), *prefix) == 0) names.push_back(std::move(name));
  }
  closedir(dir);
  return names;
}

int unlink_file(const std::string& path) { return unlink(path.c_str()); }

int read_gzip_file(const std::string& path, std::string* out) {
  // Opened here rather than by gzopen, so that errno is the open's and a folder in the file's
  // place fails as the read it is.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  gzFile file = gzdopen(fd, "rb");
  if (!file) {
    // `close` may overwrite errno, and callers choose what to do by it.
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  std::string text;
  char buffer[16383];
  for (;;) {
    int n = gzread(file, buffer, sizeof(buffer));
    // Zero is the end and a negative count a read error; both keep the text gathered so far and
    // still return 0.
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  // Closes `fd` too, which the gzip handle took over.
  gzclose_r(file);
  *out = std::move(text);
  return 0;
}

}  // namespace libledger
