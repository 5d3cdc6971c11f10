/*
 * Turns a URL, a folder and JSON options into a running ledger context and forwards the
 * application's calls to it. The constructor prepares the folder, creates the context and starts
 * two threads that work on it through a raw pointer. `context_` is null when the ledger is
 * disabled or stopped, and the forwarding calls test it first. Shutdown has a fixed order: signal
 * the context, join both threads, then free it.
 */
#include "app/analytics/ledger/ledger.h"

#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <utility>

#include "app/analytics/ledger/file_functions.h"
#include "app/analytics/ledger/libledger.h"

namespace {

// The cache directory tag that backup tools honour: the folder is not backed up.
constexpr char kCacheTag[] =
    "Signature: 8a477f597d28d172789f06886806bc55\n"
    "# This folder holds the event ledger's log files; backups need not keep it.\n";

// Writes the tag; an error text, or empty.
std::string tag_as_cache(const std::string& folder) {
  const std::string path = libledger::join_path(folder, "CACHEDIR.TAG");
  // The "x" mode fails when the file already exists, so an existing tag is never overwritten.
  FILE* file = fopen(path.c_str(), "wx");
  if (!file) return std::strerror(errno);
  bool written = fputs(kCacheTag, file) >= 0;
  // Output is buffered, so a full disk may show only at `fclose`; the errno of `fputs` is kept
  // because `fclose` can change it.
  int saved = errno;
  if (fclose(file) != 0 || !written) return std::strerror(written ? errno : saved);
  return "";
}

// A value of another type gives the fallback: "flush_interval" given as the string "5" yields 30.
int64_t option_number(const jsonette::Json& options, const char* key, int64_t fallback) {
  const jsonette::Json& value = options[key];
  return value.is_number() ? value.int64_value() : fallback;
}

}  // namespace

void Ledger::validateLogFolder(const std::string& path, const libledger::LogFunction& given_log) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0) return;
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) throw LedgerException("CouldNotCreateDirectoryException", error.message());
  const std::string failure = tag_as_cache(path);
  if (!failure.empty()) {
    // A missing tag only affects backups, so the failure is logged and the folder is used anyway.
    libledger::log_or_stderr(given_log)("Ledger: Error excluding logfile directory from backup: " + failure);
  }
}

std::unique_ptr<Ledger> Ledger::ledgerWithURLAndLogfileDirectory(const std::string& url, const std::string& folder) {
  return ledgerWithURLLogfileDirectoryAndOptions(url, folder, jsonette::Json());
}

std::unique_ptr<Ledger> Ledger::ledgerWithURLLogfileDirectoryAndOptions(const std::string& url,
                                                                         const std::string& folder,
                                                                         const jsonette::Json& options) {
  return std::make_unique<Ledger>(url, folder, options);
}

std::unique_ptr<Ledger> Ledger::ledgerWithLogfileDirectory(const std::string& folder, const jsonette::Json& options,
                                                            UrlCallbackBlock url_callback) {
  return std::make_unique<Ledger>("", folder, options, std::move(url_callback));
}

Ledger::Ledger(const std::string& url, const std::string& folder, const jsonette::Json& options,
               UrlCallbackBlock url_callback, libledger::LedgerSettings settings)
    : log_(libledger::log_or_stderr(settings.log)) {
  // Passes the resolved function on, so the context and this front log to the same place.
  settings.log = log_;
  // Checked before the folder is touched, so a usage error leaves nothing on disk.
  if (url.empty() && !url_callback) throw LedgerException("LedgerUsageError", "A ledger needs a URL or a URL callback");
  const std::string delimiter = options["delimiter"].is_string() ? options["delimiter"].string_value() : "\n";
  const int64_t flush_interval = option_number(options, "flush_interval", 30);
  const int64_t max_file_size = option_number(options, "max_filesize", 0);
  settings.max_pending_bytes = option_number(options, "max_pending_bytes", settings.max_pending_bytes);
  validateLogFolder(folder, log_);
  if (max_file_size == 0 && flush_interval == 0) {
    log_("Ledger: Warning! Log files will not be uploaded since Max Filesize and Flush Interval are both 0");
  }
  // A fixed URL is wrapped as a callback that ignores the file number, so the context is created
  // the same way in both cases.
  libledger::UrlCallback callback;
  if (url_callback) {
    callback = [url_callback](int64_t n) { return url_callback(static_cast<int32_t>(n)); };
  } else {
    callback = [url](int64_t) { return url; };
  }
  auto context = std::make_unique<libledger_context>();
  // A lambda because creation may run twice, with the same arguments, around the move of the model
  // file.
  auto create = [&] {
    return libledger_create_with_url_callback(context.get(), folder.c_str(), callback, delimiter.c_str(),
                                              flush_interval, max_file_size, settings);
  };
  if (create() != 0) {
    // An unreadable model file is kept aside rather than lost; reconciling a fresh one brings
    // the pending files back.
    const std::string model = libledger::join_path(folder, "ledger_model.info");
    // The rename replaces an earlier ".bad" file, so only the latest is kept. When it fails,
    // creation is still tried once more.
    if (rename(model.c_str(), (model + ".bad").c_str()) == 0) log_("Ledger: moved an unreadable " + model + " aside");
    if (create() != 0) {
      log_("Ledger: disabled, no model file can be kept in " + folder);
      disabled_ = true;
      // Leaves `context_` null and both threads unstarted, which is what makes later calls do
      // nothing.
      return;
    }
  }
  context_ = std::move(context);
  // The threads take the raw pointer; `context_` keeps ownership and is not reset until `stop` has
  // joined them.
  libledger_context* running = context_.get();
  uploader_task_ = std::thread([running] { libledger_run_uploader(running); });
  writer_task_ = std::thread([running] { libledger_run_writer(running); });
}

Ledger::~Ledger() { stop(); }

void Ledger::log(std::string message) {
  // Tested before `context_`, which is null in both states: a stopped ledger raises, a disabled
  // one drops the message.
  if (stopped_) throw LedgerException("LedgerUsageError", "Cannot log messages after an instance is shut down");
  if (!context_) return;
  if (const size_t nul = message.find('\0'); nul != std::string::npos) message.resize(nul);
  libledger_log(context_.get(), std::move(message));
}

void Ledger::setReachable(bool reachable) {
  // Only changes reach the context. The starting value is true, so a first call with true does
  // nothing.
  if (reachable == reachable_) return;
  reachable_ = reachable;
  if (context_) libledger_set_reachable(context_.get(), reachable);
}

void Ledger::forceUpload(double seconds) {
  if (!context_) return;
  // NaN becomes 0 because it would pass through the clamp and its conversion to an integer is
  // undefined. Truncation goes towards zero, so 2.9 becomes 2 and -0.5 becomes 0; 1e12 is then
  // clamped to 2147483647.
  const double truncated = std::isnan(seconds) ? 0 : std::trunc(seconds);
  libledger_force_upload(context_.get(),
                         static_cast<int32_t>(std::clamp(truncated, double{INT32_MIN}, double{INT32_MAX})));
}

void Ledger::unforceUpload() {
  if (context_) libledger_unforce_upload(context_.get());
}

void Ledger::stop() {
  // Set before the null test, so that a disabled ledger also refuses messages after `stop`.
  stopped_ = true;
  if (!context_) return;
  libledger_stop(context_.get());
  uploader_task_.join();
  writer_task_.join();
  // Freed only after both joins, since either thread may use the context until it ends. The reset
  // makes a second call, such as the destructor's, return early.
  libledger_free(context_.get());
  context_.reset();
}
