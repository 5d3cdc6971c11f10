#include "state_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace kestrun_run {

namespace {

// `error` is the errno of the failed call, saved before `what` was built.
std::runtime_error failure(const std::string& what, int error) {
  return std::runtime_error(what + ": " + std::strerror(error));
}

// The hold ends with the last descriptor of the open file; close() frees the number even when it
// fails (EINTR, EIO on a lock file nothing is written to), so there is nothing to do about that.
void release(int fd) { (void)close(fd); }

// The descriptor the environment names when it is open on `path`; -1 when none is. Whether it
// holds the lock is for flock() to say.
int handedDown(const std::string& path) {
  const char* text = std::getenv(kHandDownVariable);
  if (text == nullptr) return -1;
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || number < 0 || number > INT_MAX) return -1;
  const int fd = static_cast<int>(number);
  struct stat given {};
  struct stat named {};
  // Closed (EBADF) or open on anything else: not handed down to this process.
  if (fstat(fd, &given) != 0 || stat(path.c_str(), &named) != 0) return -1;
  return given.st_dev == named.st_dev && given.st_ino == named.st_ino ? fd : -1;
}

}  // namespace

StateLock::StateLock(const std::string& directory) {
  const std::string path = directory + "/" + kLockFile;
  fd_ = handedDown(path);
  if (fd_ < 0) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) throw failure("cannot open " + path, errno);
  } else if (fcntl(fd_, F_SETFD, FD_CLOEXEC) != 0) {  // handed down without the flag
    const int error = errno;
    release(fd_);
    throw failure("cannot keep " + path + " from this run's children", error);
  }
  // Succeeds on a descriptor handed down: its open file holds the lock already.
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    release(fd_);
    if (error == EWOULDBLOCK)
      throw std::runtime_error(directory + " is in use by another kestrun_run; let it end first");
    throw failure("cannot lock " + path, error);
  }
}

StateLock::~StateLock() { release(fd_); }

std::string StateLock::handDownEntry() const { return std::string(kHandDownVariable) + "=" + std::to_string(fd_); }

}  // namespace kestrun_run
