// One HTTP exchange driven by libcurl's multi interface on the calling thread, so that another
// thread can end it at once (cancel) and so that the exchange's time bounds are measured here,
// to the millisecond, rather than by libcurl's whole-transfer limits.
//
// The easy handle comes set up for the hooks' rules: only "http" and "https", also after
// redirects; TLS peers verified against the default context's anchors, host names checked; no
// "Expect: 100-continue" round trip; no compressed replies (the reply's size is what crosses the
// network); a host-name lookup still running when the transfer ends is left behind rather than
// waited for. The owner adds the request (URL, method, body) and the redirect rules before run.
//
// Threads: one thread calls run and the setters; cancel may come from any thread while run runs.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "app/bridge/curl_handles.h"

namespace kestrun_host {

class Transfer {
 public:
  // Receives the reply body in pieces; false fails the transfer, and so does a throw (the
  // exception stops here, its what() in error()).
  using Sink = std::function<bool(const char* data, size_t size)>;

  // What one run may take, redirects included. A zero leaves that bound out.
  struct Bounds {
    // Body bytes of the reply: a larger declared length fails the exchange before the body, a
    // body that grows past it fails once it does (CURLE_FILESIZE_EXCEEDED).
    int64_t max_reply_bytes = 0;
    // The whole exchange (CURLE_OPERATION_TIMEDOUT).
    std::chrono::milliseconds deadline{0};
    // Each connection's name lookup, TCP and TLS handshakes (libcurl's CURLE_OPERATION_TIMEDOUT).
    std::chrono::milliseconds connect_timeout{0};
    // The low-speed limit: at least `low_speed_bytes` body bytes must move, either way, within
    // every `low_speed_window`, counted from the start and from each time they did
    // (CURLE_OPERATION_TIMEDOUT). A server that sends one byte now and then is ended as surely
    // as a silent one.
    int64_t low_speed_bytes = 1;
    std::chrono::milliseconds low_speed_window{0};
  };

  explicit Transfer(Sink sink);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // False when libcurl could not set up the handles; run then fails at once.
  bool ok() const { return ok_; }
  CURL* easy() const { return easy_.get(); }

  // The redirect rules, given the address the transfer starts from. Redirects may lead to http or
  // https, except from an https address, whose redirects stay on https: form fields (device
  // secret, signatures) must never cross the network in clear. A request that sends more than its
  // URL (`sends_content`: form fields, a file) is moreover never redirected to another origin
  // (scheme, host and port): a 307 or 308 would send it there whole. Such a redirect ends the
  // exchange before anything is sent to the other origin.
  bool set_redirect_rules(const std::string& url, bool sends_content);

  // Runs the exchange to its end within `bounds`; cancel ends it with CURLE_ABORTED_BY_CALLBACK.
  CURLcode run(const Bounds& bounds);
  // The status of the last reply; 0 when there was none.
  long status() const;
  // Why the last run failed, in words; empty when it succeeded.
  const std::string& error() const { return error_; }

  void cancel();

 private:
  static size_t on_write(char* data, size_t size, size_t count, void* self);
  static int on_progress(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up);
  static int on_request(void* self, char*, char*, int, int);

  // Ends the run with `code`, for the reason given.
  CURLcode fail(CURLcode code, std::string reason);
  bool apply(const Bounds& bounds);

  Sink sink_;
  CurlEasy easy_;
  CurlMulti multi_;
  CurlSlist headers_;
  bool ok_ = false;
  std::atomic<bool> cancelled_{false};
  std::string origin_;                     // set by set_redirect_rules when the origin is kept
  char curl_error_[CURL_ERROR_SIZE] = {};  // libcurl's own words for its last failure
  // Touched only by the thread in run (libcurl calls back on it).
  std::string error_;
  CURLcode failure_ = CURLE_OK;  // the code that goes with error_
  int64_t reply_bytes_ = 0;
  int64_t max_reply_bytes_ = 0;
  int64_t moved_ = 0;  // body bytes either way, redirects included
  curl_off_t uploaded_ = 0;
};

}  // namespace kestrun_host
