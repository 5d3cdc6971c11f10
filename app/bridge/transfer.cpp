#include "app/bridge/transfer.h"

#include <strings.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "app/bridge/trust_anchors.h"
#include "app/bridge/url_origin.h"

namespace kestrun_host {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

const char kProtocols[] = "http,https";
const long kMaxRedirects = 10;
const milliseconds kLongestWait(1000);

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string ms_text(milliseconds duration) { return std::to_string(duration.count()) + " ms"; }

}  // namespace

Transfer::Transfer(Sink sink) : sink_(std::move(sink)) {
  global_init();
  easy_.reset(curl_easy_init());
  multi_.reset(curl_multi_init());
  headers_.reset(curl_slist_append(nullptr, "Expect:"));
  if (!easy_ || !multi_ || !headers_) return;
  CURL* e = easy_.get();
  ok_ = curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, kProtocols) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        // An ended transfer leaves a host-name lookup still in progress to finish on its own
        // thread; otherwise removing the handle joins that thread, and a stop or time-out waits
        // for the system resolver.
        curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers_.get()) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L) == CURLE_OK &&
        // No CA file or directory of the system: the anchors come from use_default_trust_anchors.
        curl_easy_setopt(e, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &use_default_trust_anchors) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, curl_error_) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_write) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Transfer::on_request) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_PREREQDATA, this) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, this) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
}

bool Transfer::set_redirect_rules(const std::string& url, bool sends_content) {
  const bool secure = url.size() >= 6 && strncasecmp(url.c_str(), "https:", 6) == 0;
  if (sends_content) {
    origin_ = url_origin(url);
    if (origin_.empty()) return false;
  }
  return curl_easy_setopt(easy_.get(), CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : kProtocols) ==
         CURLE_OK;
}

size_t Transfer::on_write(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  size_t bytes = size * count;
  transfer->moved_ += static_cast<int64_t>(bytes);
  transfer->reply_bytes_ += static_cast<int64_t>(bytes);
  // Any count other than `bytes` makes libcurl fail the transfer with CURLE_WRITE_ERROR.
  if (transfer->max_reply_bytes_ > 0 && transfer->reply_bytes_ > transfer->max_reply_bytes_) {
    transfer->fail(CURLE_FILESIZE_EXCEEDED, "");
    return 0;
  }
  // A sink that throws (the owner's progress report, a full disk) fails the transfer: no
  // exception may cross libcurl's frames.
  try {
    return transfer->sink_(data, bytes) ? bytes : 0;
  } catch (const std::exception& error) {
    transfer->fail(CURLE_WRITE_ERROR, std::string("the reply's reader failed: ") + error.what());
  } catch (...) {
    transfer->fail(CURLE_WRITE_ERROR, "the reply's reader failed");
  }
  return 0;
}

int Transfer::on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t up) {
  auto* transfer = static_cast<Transfer*>(self);
  // The count starts again for each request of a redirect chain.
  if (up != transfer->uploaded_) {
    transfer->moved_ += up > transfer->uploaded_ ? up - transfer->uploaded_ : up;
    transfer->uploaded_ = up;
  }
  if (!transfer->cancelled_) return 0;
  // libcurl would name this "Callback aborted"; the exchange was stopped.
  transfer->fail(CURLE_ABORTED_BY_CALLBACK, "stopped");
  return 1;
}

// Called for every request of the exchange once its connection stands, before a byte of it is
// sent; by then the effective URL is the request's own.
int Transfer::on_request(void* self, char*, char*, int, int) {
  auto* transfer = static_cast<Transfer*>(self);
  if (transfer->origin_.empty()) return CURL_PREREQFUNC_OK;
  char* url = nullptr;
  if (curl_easy_getinfo(transfer->easy_.get(), CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url &&
      url_origin(url) == transfer->origin_) {
    return CURL_PREREQFUNC_OK;
  }
  transfer->fail(CURLE_ABORTED_BY_CALLBACK, "redirected to another origin, which its content must not reach");
  return CURL_PREREQFUNC_ABORT;
}

CURLcode Transfer::fail(CURLcode code, std::string reason) {
  if (error_.empty()) {
    failure_ = code;
    error_ = code == CURLE_FILESIZE_EXCEEDED
                 ? "the reply is larger than the " + std::to_string(max_reply_bytes_) + " bytes allowed"
                 : std::move(reason);
  }
  return code;
}

bool Transfer::apply(const Bounds& bounds) {
  CURL* e = easy_.get();
  max_reply_bytes_ = bounds.max_reply_bytes;
  return curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bounds.max_reply_bytes)) ==
             CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(bounds.connect_timeout.count())) ==
             CURLE_OK;
}

CURLcode Transfer::run(const Bounds& bounds) {
  error_.clear();
  failure_ = CURLE_OK;
  curl_error_[0] = '\0';
  reply_bytes_ = moved_ = uploaded_ = 0;
  if (!ok_ || !apply(bounds)) return fail(CURLE_FAILED_INIT, "the transfer could not be set up");
  if (curl_multi_add_handle(multi_.get(), easy_.get()) != CURLM_OK)
    return fail(CURLE_FAILED_INIT, "the transfer could not be set up");
  const Clock::time_point start = Clock::now();
  Clock::time_point checkpoint = start;  // when low_speed_bytes last moved
  int64_t moved_at_checkpoint = 0;
  CURLcode result = CURLE_RECV_ERROR;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
      result = fail(CURLE_FAILED_INIT, "libcurl failed");
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
      }
      break;
    }
    if (cancelled_) {
      result = fail(CURLE_ABORTED_BY_CALLBACK, "stopped");
      break;
    }
    const Clock::time_point now = Clock::now();
    milliseconds wait = kLongestWait;
    if (bounds.deadline.count() > 0) {
      const auto left = bounds.deadline - std::chrono::duration_cast<milliseconds>(now - start);
      if (left.count() <= 0) {
        result =
            fail(CURLE_OPERATION_TIMEDOUT, "not done within the " + ms_text(bounds.deadline) + " allowed");
        break;
      }
      wait = std::min(wait, left);
    }
    if (bounds.low_speed_window.count() > 0) {
      if (moved_ - moved_at_checkpoint >= bounds.low_speed_bytes) {
        checkpoint = now;
        moved_at_checkpoint = moved_;
      }
      const auto left = bounds.low_speed_window - std::chrono::duration_cast<milliseconds>(now - checkpoint);
      if (left.count() <= 0) {
        result = fail(CURLE_OPERATION_TIMEDOUT, "fewer than " + std::to_string(bounds.low_speed_bytes) +
                                                    " bytes moved in " + ms_text(bounds.low_speed_window));
        break;
      }
      wait = std::min(wait, left);
    }
    // libcurl shortens the wait to its own next deadline; cancel wakes it at once.
    if (curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr) != CURLM_OK) {
      result = fail(CURLE_FAILED_INIT, "libcurl failed");
      break;
    }
  }
  curl_multi_remove_handle(multi_.get(), easy_.get());
  if (result == CURLE_OK) return result;
  // A callback that ended the exchange knows better why than the code libcurl makes of it.
  fail(result, curl_error_[0] ? curl_error_ : curl_easy_strerror(result));
  return failure_;
}

long Transfer::status() const {
  long code = 0;
  if (curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) return 0;
  return code;
}

void Transfer::cancel() {
  cancelled_ = true;
  if (multi_) curl_multi_wakeup(multi_.get());
}

}  // namespace kestrun_host
