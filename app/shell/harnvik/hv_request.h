// One account-service call in flight: the URL request goes out at once on a thread of its own over
// the bridge's libcurl transfer (trusting exactly the network library's trust anchors), and the
// target hears of the end on the main queue, with the request, once.
//
// The outcome: the status, the reply's text and, for a failure, the error:
//   - below HTTP (no connection, time-out, untrusted peer): domain "NSURLErrorDomain", a negative
//     code (-1001 time-out, -1003 unknown host, -1004 no connection, -1202 untrusted certificate,
//     -999 cancelled, -1 anything else), info "description";
//   - an HTTP status outside 200-299: domain "HVErrorDomain", the status as code, and the reply's
//     "error_reason" and "user_error" texts as info when it is a JSON object holding them;
//   - a reply asked for as an object that is not one: "HVErrorDomain" code 1002 (set by
//     parseResponseAsDictionary), so that a failure never goes without an error.
//
// Ownership: whoever holds the last reference may drop it at any time; that cancels the exchange
// and waits for its thread, and the target is then never called.
// Threads: made, read and dropped on the main thread; the exchange runs on its own thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/shell/harnvik/hv_json.h"
#include "app/shell/harnvik/hv_oauth.h"
#include "ui/kit/error.h"

namespace harnvik {

inline constexpr char HVErrorDomain[] = "HVErrorDomain";
inline constexpr char NSURLErrorDomain[] = "NSURLErrorDomain";
inline constexpr int kHVErrorInvalidResponse = 1002;
// A token or sign-in reply that lacks one of its credentials.
inline constexpr int kHVErrorIncompleteTokenReply = 1004;

class HVRequest {
 public:
  using Target = std::function<void(HVRequest&)>;
  using UserInfo = std::map<std::string, std::string>;

  static std::shared_ptr<HVRequest> start(HVURLRequest request, Target target);
  ~HVRequest();
  HVRequest(const HVRequest&) = delete;
  HVRequest& operator=(const HVRequest&) = delete;

  const HVURLRequest& request() const { return request_; }
  const UserInfo& userInfo() const { return userInfo_; }
  void setUserInfo(UserInfo info) { userInfo_ = std::move(info); }

  // After the end:
  long statusCode() const { return status_; }
  const std::string& resultString() const { return result_; }
  const std::optional<kui::Error>& error() const { return error_; }
  // The reply as a JSON object; none, and the error set when there was none, otherwise.
  std::optional<HVJsonObject> parseResponseAsDictionary();

 private:
  struct Exchange;
  HVRequest(HVURLRequest request, Target target);
  void finish();

  HVURLRequest request_;
  Target target_;
  UserInfo userInfo_;
  std::shared_ptr<Exchange> exchange_;
  std::thread thread_;
  long status_ = 0;
  std::string result_;
  std::optional<kui::Error> error_;
};

}  // namespace harnvik
