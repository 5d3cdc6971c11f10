// One upload of a closed log file: a synchronous HTTP POST of the whole file, trusting exactly the
// anchors the host's HTTP hooks trust.
#pragma once

#include <atomic>
#include <string>

#include "app/analytics/ledger/ledger_log.h"

namespace libledger {

// Ends an upload like a success: the file to send no longer exists.
constexpr int kUploadFileGone = 1000;

// Posts the file at `path` to `url` with "Content-Type: application/octet-stream", and
// "content-encoding: gzip" when `gzip`; no "Expect:" header. Answers the HTTP status (0 when no
// response came), kUploadFileGone when the file does not exist, or a libcurl code negated for a
// failure below HTTP, logged as "Error uploading: <description>" (never 200, 4xx or 1000). A
// request fails when nothing moves for 60 s, and at once when `cancel` becomes true.
int upload_log_file(const std::string& url, const std::string& path, bool gzip,
                    const std::atomic<bool>* cancel = nullptr, const LogFunction& log = nullptr);

}  // namespace libledger
