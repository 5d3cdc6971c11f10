// The host's HTTP client as the core receives it: two synchronous hooks, each doing one whole
// exchange on the calling thread (a worker of the core's pool), and the response they return.
// The host hands both to the core facade's constructor; core/services/ks_http.h runs transfers
// through them.
#pragma once

#include <jansson.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace KSHttp {

struct Response {
  // The HTTP status; 200 is success. 0 means the exchange failed below HTTP (no connection, TLS
  // or certificate failure, time-out, cancellation, a refused URL).
  int32_t status = 0;
  std::string file_path;  // for to-file downloads, the file the body was written to; else empty
  int64_t body_size = 0;
  const char* body = nullptr;  // body_size bytes, owned by body_owner
  // Keeps the body bytes alive for as long as any copy of the response exists.
  std::shared_ptr<const void> body_owner;
};

using ProgressFunction = std::function<void(int64_t bytes_so_far)>;

// The hooks as the host supplies them. `params` is a borrowed reference.
using DownloadHook =
    std::function<Response(const std::string& url, const std::string& method, json_t* params, int timeout,
                           int retries, ProgressFunction progress, bool to_file)>;
using UploadHook = std::function<Response(const std::string& url, const std::string& method, json_t* params,
                                          const std::string& file_path, const std::string& file_name,
                                          int timeout, int retries)>;

}  // namespace KSHttp

namespace libkestrun {

// The hooks by the names the rest of the facade's surface uses.
using HttpResponse = KSHttp::Response;
using HttpProgress = KSHttp::ProgressFunction;
using DownloadHook = KSHttp::DownloadHook;
using UploadHook = KSHttp::UploadHook;

}  // namespace libkestrun
