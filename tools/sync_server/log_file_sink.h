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
// Empty when the body is not gzip or a stream is cut short.
std::vector<std::string> gzip_records(const std::string& body, const std::string& delimiter);

}  // namespace sync_server
