// The HTTPS side's log-file path: "POST /logfile/<install id>", unsigned. Each request is kept
// whole (method, path, headers, body) with the status it got; the answer is 200 unless a test
// scripted the next statuses. Holding answers is the resource server's, as for its other paths.
//
// Threads: `respond` on the connection threads, the control calls on any; `mutex_` guards the
// script and the kept requests.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/sync_server/http_request.h"

namespace sync_server {

struct KeptLogFile {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  int status = 0;  // what it was answered
};

class LogFileSink {
 public:
  // True for "/logfile/" followed by a non-empty id without "/".
  static bool serves(const std::string& path);
  // Keeps the request and answers it: a POST with the next scripted status (200 when none is
  // left), anything else 405.
  std::string respond(const HttpRequest& request);

  // The statuses of the next requests, in order.
  void script(std::vector<int> statuses);
  std::vector<KeptLogFile> kept();

 private:
  std::mutex mutex_;
  std::deque<int> script_;
  std::vector<KeptLogFile> kept_;
};

// True when `bytes` hold a whole request head that asks for "Expect: 100-continue".
bool expects_continue(const std::string& bytes);

// The text of a body of concatenated gzip streams (a ledger's log file), split after each
// `delimiter` into records (each without it); text after the last delimiter is a record too.
// Empty when the body is not gzip, a stream is cut short or it inflates past kMaxLogFileText.
std::vector<std::string> gzip_records(const std::string& body, const std::string& delimiter);

// The most text a log file may inflate to: a small body can inflate to gigabytes, and a client's
// body is not trusted.
inline constexpr size_t kMaxLogFileText = size_t{256} << 20;

// The records of a log file's body, split as gzip_records splits: a chain of gzip streams when
// `gzip` (a post's content-encoding said so), else plain text. None when a gzip body is not whole
// or inflates to more than `limit` bytes.
std::optional<std::vector<std::string>> log_file_records(const std::string& body, bool gzip,
                                                         const std::string& delimiter,
                                                         size_t limit = kMaxLogFileText);

}  // namespace sync_server
