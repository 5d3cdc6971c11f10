// What an owner may set of a ledger beyond its URL and options: its clock and log, the uploader's
// back-off and random seed, the bound on the bytes of pending files and the URLs it may post to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/analytics/ledger/clock.h"
#include "app/analytics/ledger/ledger_log.h"

namespace libledger {

// The URL a closed log file is posted to, by its number (-1: files adopted at start).
using UrlCallback = std::function<std::string(int64_t log_file_number)>;

struct LedgerSettings {
  std::shared_ptr<Clock> clock;  // null: the system's clocks
  LogFunction log;               // null: standard error
  // A failed upload is retried after a random delay below the back-off, which starts at the base
  // for each file and doubles up to the cap.
  int64_t backoff_base_ms = 2000;
  int64_t backoff_cap_ms = 600000;
  // The first state of the delays' generator; none: the wall-clock seconds.
  std::optional<uint32_t> seed;
  // Past this many bytes of pending files the oldest are deleted; 0 or less: no bound.
  int64_t max_pending_bytes = 16 << 20;
  // Whether a pending file may be posted to the URL recorded for it; null: every URL. A file it
  // refuses is left in the folder, with its entry, for a ledger that accepts its URL, until the
  // bound on pending bytes deletes it (it counts towards the bound like any other). The current
  // file records no URL: whatever ledger closes it posts it to its own.
  std::function<bool(const std::string& url)> accepts_upload_url;
};

}  // namespace libledger
