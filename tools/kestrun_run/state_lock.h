// A run's hold on its state directory: while one run uses a directory, no other run empties it
// under the application and the server that one started.
//
// The hold is an exclusive flock(2) on kLockFile in the directory, for the holder's life. flock
// locks belong to the open file, not to the process, so a run that starts this program again on
// the same directory (the walk's second run; the walk inside the virtual display) hands the hold
// down by descriptor. The descriptor is close-on-exec, so that what a run starts (the
// application's helpers, the sync server) never keeps it; a run that hands it down clears the flag
// in the child it forks for that alone, and $KESTRUN_RUN_LOCK_FD, in that child's environment
// only, names the descriptor's number.
// The program there takes over what it finds at that number only when it is open on the same lock
// file, and flock() then succeeds because that open file holds the lock already. A number alone,
// inherited by a process that was not handed the descriptor, gets it nothing: it is refused as
// any other run.
//
// Threads: any.
#pragma once

#include <string>

namespace kestrun_run {

// The lock file in a state directory, which no run removes.
inline constexpr char kLockFile[] = "kestrun_run.lock";
// The variable of the environment that names a descriptor handed down.
inline constexpr char kHandDownVariable[] = "KESTRUN_RUN_LOCK_FD";

class StateLock {
 public:
  // Holds `directory` (it must exist), or takes over the hold a run that started this process
  // handed down. Throws std::runtime_error saying another kestrun_run uses the directory when
  // another run holds it, and naming what failed on any other error.
  explicit StateLock(const std::string& directory);
  // Ends the hold once no other process has the descriptor open (the run that handed it down, a
  // child it was handed down to).
  ~StateLock();
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

  // "KESTRUN_RUN_LOCK_FD=<descriptor()>", for the environment of a child this process hands the
  // hold down to (after the fork, before the exec, the child clears descriptor()'s close-on-exec
  // flag).
  std::string handDownEntry() const;
  int descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace kestrun_run
