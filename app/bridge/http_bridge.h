// The host's two HTTP hooks, over libcurl, and the stop that goes with them: the three functions
// the bridge's set-up hands the core facade's constructor (hooks()). Each hook call is one
// synchronous exchange on the calling thread (the core's worker pool).
//
//   download: "GET" sends the params as the query string, "POST" as URL-encoded form fields
//             (values that are not strings as their JSON text); other methods fail. With to_file
//             the body goes to a new file in the caches directory, named by a fresh upper-case
//             UUID, whose path is returned; it is kept only for status 200. Progress receives the
//             body bytes so far.
//   upload:   a multipart POST (whatever the method) of the params as fields and the file as a
//             part named by the file name, sent as it stood when the upload began. Status 200 only
//             when the reply is a JSON object with "url"; the body is then that reply. Another
//             HTTP status is returned as it is, with no body. The UI layer's log gets "Uploading
//             to url <url>" first (never the params: they carry the device secret) and, when the
//             upload fails, "Error: <why>, response: <the reply as compact JSON, or (null)>".
//
// Every result carries the real HTTP status, or 0 when the exchange failed below HTTP: refused,
// TLS or certificate failure, a bound of the exchange broken (below), stopped, a URL (or a
// redirect target) that is not http or https, or for an upload a reply that is not the expected
// JSON. Each failure below HTTP but a stop is reported to the error log in words, with the
// origin of the URL and never its path, query or params. Retry counts are the caller's business
// and not used.
//
// Bounds of every exchange, so that a hostile or broken server can hold neither memory nor a
// worker for long (the core has two workers):
//   - a size limit for the reply's body, by kind of transfer (TransferKind); a larger declared
//     length fails before the body, a longer body once it passes the limit, and a to-file
//     download's partial file is removed;
//   - a deadline for the whole exchange, by kind;
//   - a connect timeout for each connection (name lookup, TCP and TLS);
//   - a low-speed limit: the call's `timeout` (milliseconds; 0 or less: none) is the window in
//     which at least `low_speed_bytes_per_second` × timeout / 1000 body bytes must move, either
//     way; a silent server and one that drips a byte now and then alike end within it;
//   - redirects: only to http or https, from https only to https; a request that sends more than
//     its URL (POST fields, an upload's file) is never redirected to another origin, so the
//     device secret and signed requests reach no other host.
//
// stop() ends running exchanges at once with status 0, and later calls fail at once, so that
// shut-down never waits for a stalled server. Any thread may call it.
#pragma once

#include <jansson.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/services/http_hooks.h"

namespace kestrun_host {

class Transfer;

// The kinds of transfer the core makes, told apart by the hook that is called and its arguments.
enum class TransferKind {
  kBody,              // download, POST into memory: a mail's full body
  kAttachment,        // download to a file: an attachment
  kInvitationAnswer,  // download, GET into memory: the answer to a meeting invitation
  kUpload,            // upload: the limit is on the reply, the deadline covers sending the file
};

struct TransferLimits {
  int64_t max_reply_bytes;
  std::chrono::milliseconds deadline;
};

struct HttpLimits {
  TransferLimits body{32ll << 20, std::chrono::minutes(10)};
  TransferLimits attachment{1ll << 30, std::chrono::minutes(60)};
  TransferLimits invitation_answer{1ll << 20, std::chrono::minutes(2)};
  TransferLimits upload{64ll << 10, std::chrono::minutes(60)};
  std::chrono::milliseconds connect_timeout = std::chrono::seconds(30);
  int64_t low_speed_bytes_per_second = 1024;

  const TransferLimits& of(TransferKind kind) const;
};

class HttpBridge {
 public:
  // Receives one line per failure below HTTP; any worker thread.
  using ErrorLog = std::function<void(const std::string& message)>;

  // To-file downloads go into `caches_directory`, the application's caches directory, which the
  // set-up has created. Without an error log, failures go to the UI layer's log as errors.
  explicit HttpBridge(std::string caches_directory, HttpLimits limits = HttpLimits(),
                      ErrorLog error_log = nullptr);
  ~HttpBridge();
  HttpBridge(const HttpBridge&) = delete;
  HttpBridge& operator=(const HttpBridge&) = delete;

  KSHttp::Response download(const std::string& url, const std::string& method, json_t* params, int timeout,
                            int retries, KSHttp::ProgressFunction progress, bool to_file);
  KSHttp::Response upload(const std::string& url, const std::string& method, json_t* params,
                          const std::string& file_path, const std::string& file_name, int timeout,
                          int retries);

  void stop();

  // What the core facade's constructor takes from the host: both hooks, and `stop` as the hooks'
  // stop, which the core calls on its way down before it waits for its workers. Each keeps the
  // bridge alive.
  struct Hooks {
    KSHttp::DownloadHook download;
    KSHttp::UploadHook upload;
    std::function<void()> stop;
  };
  static Hooks hooks(std::shared_ptr<HttpBridge> bridge);

 private:
  // What an upload came to: the response, and for a failure why, in words, and the reply's body.
  struct UploadOutcome;
  UploadOutcome send_upload(const std::string& url, json_t* params, const std::string& file_path,
                            const std::string& file_name, int timeout);

  // Runs `transfer` of `kind` to `url` unless the bridge is stopped, within the kind's bounds and
  // the low-speed window `timeout`; true when the exchange completed (whatever its status).
  bool run(Transfer& transfer, TransferKind kind, const std::string& url, int timeout);

  const std::string caches_directory_;
  const HttpLimits limits_;
  const ErrorLog error_log_;
  std::mutex mutex_;
  bool stopped_ = false;         // guarded by mutex_
  std::set<Transfer*> running_;  // guarded by mutex_
};

}  // namespace kestrun_host
