#include "ui/kit/file_contents.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kui {

namespace {

// An open descriptor, closed on every way out (a failed allocation included); close() closes it
// where its answer counts.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int get() const { return fd_; }
  // 0, or the errno of a failed close. An interrupted close has still released the descriptor on
  // this system, so it is no failure.
  int close() {
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) return errno;
    return 0;
  }

 private:
  int fd_;
};

}  // namespace

std::optional<std::string> readFileContents(const std::string& path, size_t maxBytes) {
  OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  int error = 0;
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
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
  // A failed close after a failed read keeps the read's errno, the first cause.
  const int closeError = file.close();
  if (error == 0) error = closeError;
  if (error != 0) {
    errno = error;
    return std::nullopt;
  }
  return bytes;
}

}  // namespace kui
