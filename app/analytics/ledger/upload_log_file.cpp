/*
 * Posts one file over HTTP and folds every outcome into a single int the uploader can branch on.
 * The file is read whole into memory, the request options are set on an easy handle, and a multi
 * handle then drives the transfer in short steps. Those steps exist so that another thread can end
 * the request through the cancel flag. An HTTP status comes back as it is, a curl error as its
 * negated code.
 */
#include "app/analytics/ledger/upload_log_file.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>

#include "app/bridge/trust_anchors.h"

namespace libledger {

namespace {

// Nothing moving for this long fails a request, so that quitting never waits on the network.
constexpr long kStallSeconds = 60;
// How often a request in progress looks at its cancel flag.
constexpr int kCancelPollMs = 20;

// The deleters let unique_ptr release the C handles on each early return. unique_ptr does not call
// its deleter for null, so a failed open or init needs no check here.
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct FileDeleter {
  void operator()(FILE* file) const { fclose(file); }
};

// Claims all bytes as consumed, since curl fails a transfer whose callback reports fewer. Without
// a callback curl would write the response body to stdout.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// The file's bytes; errno set and false when it cannot be read.
bool read_file(const std::string& path, std::string* out) {
  std::unique_ptr<FILE, FileDeleter> file(fopen(path.c_str(), "rb"));
  if (!file) return false;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), file.get())) > 0) out->append(buffer, n);
  // fread returns 0 both at the end and on an error; only ferror tells them apart. An empty file
  // succeeds with an empty body.
  return ferror(file.get()) == 0;
}

// Drives one transfer; CURLE_ABORTED_BY_CALLBACK when cancelled.
CURLcode perform(CURL* easy, const std::atomic<bool>* cancel) {
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!multi) return CURLE_OUT_OF_MEMORY;
  if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_SEND_ERROR;
      break;
    }
    // Tested before the cancel flag, so a transfer that has already finished keeps its real result
    // even when a stop arrives at the same moment.
    if (running == 0) {
      int left = 0;
      CURLMsg* message = curl_multi_info_read(multi.get(), &left);
      result = message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_RECV_ERROR;
      break;
    }
    if (cancel && cancel->load()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // Returns early on socket activity and otherwise after kCancelPollMs, which bounds how long a
    // cancel goes unnoticed while the connection is idle.
    if (curl_multi_poll(multi.get(), nullptr, 0, kCancelPollMs, nullptr) != CURLM_OK) {
      result = CURLE_RECV_ERROR;
      break;
    }
  }
  // Every way out of the loop passes here, because the easy handle must leave the multi handle
  // before either is cleaned up.
  curl_multi_remove_handle(multi.get(), easy);
  return result;
}

}  // namespace

int upload_log_file(const std::string& url, const std::string& path, bool gzip, const std::atomic<bool>* cancel,
                    const LogFunction& given_log) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  const LogFunction log = log_or_stderr(given_log);
  std::string body;
  if (!read_file(path, &body)) {
    // The file may have been deleted for the budget after the uploader looked up its entry, so
    // absence gets its own result and is not retried.
    if (errno == ENOENT) return kUploadFileGone;
    log("Error uploading: cannot read " + path);
    return -static_cast<int>(CURLE_READ_ERROR);
  }
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return -static_cast<int>(CURLE_FAILED_INIT);
  curl_slist* list = nullptr;
  // The bare "Expect:" removes the header curl may add to larger posts, which would make it wait
  // for a 100 response before sending the body.
  for (const char* header : {"Content-Type: application/octet-stream", "Expect:", gzip ? "content-encoding: gzip" : nullptr}) {
    if (!header) continue;
    // A failed append returns null and leaves the old list intact, so that list must still be
    // freed here.
    curl_slist* longer = curl_slist_append(list, header);
    if (!longer) {
      curl_slist_free_all(list);
      return -static_cast<int>(CURLE_OUT_OF_MEMORY);
    }
    list = longer;
  }
  std::unique_ptr<curl_slist, ListDeleter> headers(list);
  char error[CURL_ERROR_SIZE] = "";
  CURLcode code = CURLE_OK;
  // The first failure sticks: later options are skipped, the transfer does not start, and the code
  // is reported below. Curl does not copy the body or the header list, so `body` and `headers`
  // must live until the transfer ends.
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy.get(), option, value);
  };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_POST, 1L);
  set(CURLOPT_POSTFIELDS, body.data());
  set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  set(CURLOPT_HTTPHEADER, headers.get());
  set(CURLOPT_WRITEFUNCTION, &discard);
  set(CURLOPT_ERRORBUFFER, error);
  set(CURLOPT_NOSIGNAL, 1L);
  // A cancelled request leaves a host-name lookup in progress to finish on its own thread;
  // otherwise removing the handle joins that thread, and a stop waits for the system resolver.
  set(CURLOPT_QUICK_EXIT, 1L);
  set(CURLOPT_CONNECTTIMEOUT, kStallSeconds);
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  set(CURLOPT_SSL_CTX_FUNCTION, &kestrun_host::use_default_trust_anchors);
  if (code == CURLE_OK) code = perform(easy.get(), cancel);
  if (code != CURLE_OK) {
    log(std::string("Error uploading: ") + (error[0] ? error : curl_easy_strerror(code)));
    // Negated so that it cannot pass for an HTTP status: a timeout, code 28, becomes -28.
    return -static_cast<int>(code);
  }
  long status = 0;
  if (curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return 0;
  // Error statuses arrive here too, as curl counts a 404 as a completed transfer. Redirects are
  // not followed, so a 302 is returned as 302.
  return static_cast<int>(status);
}

}  // namespace libledger
