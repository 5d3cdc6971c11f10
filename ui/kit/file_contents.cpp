#include "ui/kit/file_contents.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kui {

std::optional<std::string> readFileContents(const std::string& path, size_t maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  int error = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) break;
    if (static_cast<size_t>(got) > maxBytes - bytes.size()) {
      error = EFBIG;
      break;
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
  // A failed close after a failed read keeps the read's errno, the first cause. An interrupted
  // close has still released the descriptor on this system.
  if (::close(fd) != 0 && errno != EINTR && error == 0) error = errno;
  if (error != 0) {
    errno = error;
    return std::nullopt;
  }
  return bytes;
}

}  // namespace kui
