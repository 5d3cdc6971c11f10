// The application's handle on one ledger: one log folder, one upload URL (or a URL per file
// number), one writer and one uploader, each run on a thread the ledger owns.
//
// Options (a JSON object; a member of the wrong type counts as absent):
//   "delimiter"          string  "\n"      appended after every message
//   "flush_interval"     number  30        seconds after which the current file closes; 0: never
//   "max_filesize"       number  0         uncompressed bytes after which it closes; 0: no limit
//   "max_pending_bytes"  number  16 MiB    closed files kept for upload before the oldest go
//
// States: running from construction to `stop` (or the destructor), then stopped for good; or
// disabled, when no model file can be kept in the folder (its unreadable model file is first moved
// aside to "ledger_model.info.bad" and a fresh one tried): a disabled ledger drops messages
// silently and runs no thread. The folder and every pending file stay on disk after `stop` for the
// next ledger on it.
//
// Threads: any, one at a time (the front has no lock). `stop` blocks until both threads have
// ended: the writer first writes every queued message; a request in progress ends at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/analytics/ledger/ledger_settings.h"
#include "jsonette/json.h"

struct libledger_context;

// What the front raises: "CouldNotCreateDirectoryException" and "LedgerUsageError", with a reason.
class LedgerException : public std::runtime_error {
 public:
  LedgerException(std::string name, const std::string& reason) : std::runtime_error(reason), name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  std::string reason() const { return what(); }

 private:
  std::string name_;
};

class Ledger {
 public:
  // The URL of a file by its number (-1: files adopted at start).
  using UrlCallbackBlock = std::function<std::string(int32_t log_file_number)>;

  // Makes a missing folder with its parents and tags it as a cache, excluded from backups; an
  // existing file or folder is left alone. Raises "CouldNotCreateDirectoryException".
  static void validateLogFolder(const std::string& path, const libledger::LogFunction& log = nullptr);

  static std::unique_ptr<Ledger> ledgerWithURLAndLogfileDirectory(const std::string& url, const std::string& folder);
  static std::unique_ptr<Ledger> ledgerWithURLLogfileDirectoryAndOptions(const std::string& url,
                                                                          const std::string& folder,
                                                                          const jsonette::Json& options);
  static std::unique_ptr<Ledger> ledgerWithLogfileDirectory(const std::string& folder, const jsonette::Json& options,
                                                             UrlCallbackBlock url_callback);

  // The full initializer: with a callback every URL comes from it and `url` is not used; a URL or
  // a callback must be given ("LedgerUsageError" otherwise). Raises what validateLogFolder raises.
  Ledger(const std::string& url, const std::string& folder, const jsonette::Json& options = jsonette::Json(),
         UrlCallbackBlock url_callback = nullptr, libledger::LedgerSettings settings = {});
  // Stops the ledger.
  ~Ledger();
  Ledger(const Ledger&) = delete;
  Ledger& operator=(const Ledger&) = delete;

  // Queues a copy of the message's text up to any NUL. Raises "LedgerUsageError" after `stop`.
  void log(std::string message);
  void setReachable(bool reachable);
  bool reachable() const { return reachable_; }
  // Closes the current file within `seconds` (truncated; 0 or less: at once) so that it is sent.
  void forceUpload(double seconds);
  void unforceUpload();
  // Idempotent.
  void stop();
  // False for a ledger that could keep no model file.
  bool enabled() const { return !disabled_; }

 private:
  libledger::LogFunction log_;
  std::unique_ptr<libledger_context> context_;  // null once stopped, and when disabled
  bool reachable_ = true;
  bool disabled_ = false;
  bool stopped_ = false;
  std::thread uploader_task_;
  std::thread writer_task_;
};
