/*
 * Runs one HTTP exchange on a thread of its own and reports the outcome on the main thread. The
 * constructor sets up the libcurl handle, start launches the thread, and the thread posts
 * finish(), which joins it, takes over the outcome and calls the target. Both sides share
 * ownership of the Exchange, while the thread refers to the request itself weakly.
 */
#include "app/shell/harnvik/hv_request.h"

#include "app/bridge/curl_handles.h"
#include "app/bridge/transfer.h"
#include "ui/kit/main_queue.h"

namespace harnvik {

namespace {

// The largest reply taken: the account calls answer with a few hundred bytes.
constexpr int64_t kMaxReplyBytes = 1 << 20;

int urlErrorCode(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return -1001;
    case CURLE_COULDNT_RESOLVE_HOST:
      return -1003;
    case CURLE_COULDNT_CONNECT:
      return -1004;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return -1202;
    case CURLE_ABORTED_BY_CALLBACK:
      return -999;
    default:
      return -1;
  }
}

}  // namespace

// What the exchange's thread fills in; the main thread reads it after the completion was posted.
struct HVRequest::Exchange {
  explicit Exchange()
      : transfer([this](const char* data, size_t size) {
          body.append(data, size);
          return true;
        }) {}

  kestrun_host::Transfer transfer;
  // libcurl keeps a pointer to this list rather than a copy, so it has to live as long as the
  // transfer.
  kestrun_host::CurlSlist headers;
  kestrun_host::Transfer::Bounds bounds;
  bool ready = false;  // the handle is set up
  std::string body;
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string failure;
};

HVRequest::HVRequest(HVURLRequest request, Target target)
    : request_(std::move(request)), target_(std::move(target)), exchange_(std::make_shared<Exchange>()) {
  Exchange& exchange = *exchange_;
  CURL* easy = exchange.transfer.easy();
  // An "Expect:" header without a value stops libcurl from sending "Expect: 100-continue" ahead of
  // a larger body. It also gives the list a head that stays the same through the appends below.
  exchange.headers.reset(curl_slist_append(nullptr, "Expect:"));
  curl_slist* headers = exchange.headers.get();
  // Appending to a list returns its head, or null (the list kept as it was) when it fails.
  for (const auto& [name, value] : request_.headers) {
    if (headers && !curl_slist_append(headers, (name + ": " + value).c_str())) headers = nullptr;
  }
  const bool post = request_.method == "POST";
  // The chain stops at the first step that fails, and the thread then reports CURLE_FAILED_INIT
  // without running the transfer. The body's size goes before CURLOPT_COPYPOSTFIELDS, which copies
  // that many bytes; without it libcurl would stop at the first zero byte.
  exchange.ready =
      exchange.transfer.ok() && headers &&
      curl_easy_setopt(easy, CURLOPT_URL, request_.url.c_str()) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
      exchange.transfer.set_redirect_rules(request_.url, post) &&
      (!post ||
       (curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(request_.body.size())) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request_.body.c_str()) == CURLE_OK)) &&
      (post || request_.method == "GET" ||
       curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request_.method.c_str()) == CURLE_OK);
  exchange.bounds.deadline = request_.timeout;
  exchange.bounds.max_reply_bytes = kMaxReplyBytes;
}

std::shared_ptr<HVRequest> HVRequest::start(HVURLRequest request, Target target) {
  std::shared_ptr<HVRequest> started(new HVRequest(std::move(request), std::move(target)));
  std::weak_ptr<HVRequest> weak = started;
  // A strong reference to the request here would keep it alive until the exchange ends, so
  // dropping it could no longer cancel anything.
  started->thread_ = std::thread([exchange = started->exchange_, weak] {
    if (exchange->ready) {
      exchange->code = exchange->transfer.run(exchange->bounds);
      exchange->status = exchange->transfer.status();
      exchange->failure = exchange->transfer.error();
    } else {
      exchange->code = CURLE_FAILED_INIT;
      exchange->failure = "the request could not be set up";
    }
    kui::MainQueue::postToOwner(weak, [](const std::shared_ptr<HVRequest>& self) { self->finish(); });
  });
  return started;
}

HVRequest::~HVRequest() {
  // Joinable means finish() has not joined the thread yet. The cancel comes first to keep the wait
  // short, and the join is needed because destroying a joinable std::thread ends the process.
  if (thread_.joinable()) {
    exchange_->transfer.cancel();
    thread_.join();
  }
}

void HVRequest::finish() {
  thread_.join();
  Exchange& exchange = *exchange_;
  status_ = exchange.status;
  result_ = std::move(exchange.body);
  // A transport failure outranks the status: a reply of 200 that times out halfway is reported as
  // -1001, with the part received left in result_.
  if (exchange.code != CURLE_OK) {
    error_ = kui::Error{
        NSURLErrorDomain, urlErrorCode(exchange.code), {{kui::Error::kDescriptionKey, exchange.failure}}};
  } else if (status_ < 200 || status_ > 299) {
    kui::Error error{HVErrorDomain, status_, {}};
    if (std::optional<HVJsonObject> reply = HVJsonObject::parse(result_)) {
      for (const char* name : {"error_reason", "user_error"}) {
        if (std::optional<std::string> text = reply->string(name)) error.info[name] = *text;
      }
    }
    error_ = std::move(error);
  }
  // The target may drop the last other reference; the caller's keeps this alive until it returns.
  Target target = std::move(target_);
  if (target) target(*this);
}

std::optional<HVJsonObject> HVRequest::parseResponseAsDictionary() {
  std::optional<HVJsonObject> reply = HVJsonObject::parse(result_);
  // An earlier error stays: a 500 with an unreadable body keeps code 500 rather than 1002.
  if (!reply && !error_) {
    error_ =
        kui::Error{HVErrorDomain,
                   kHVErrorInvalidResponse,
                   {{kui::Error::kDescriptionKey, "The reply of the account service could not be read."}}};
  }
  return reply;
}

}  // namespace harnvik
