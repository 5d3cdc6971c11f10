// OAuth 1 requests as the maker-account service checks them: HMAC-SHA1 signatures over the
// request's method, base URL and every parameter (query, URL-encoded body and the "OAuth"
// Authorization header), the key being the consumer secret and the token secret joined by "&"
// (the token secret empty before sign-in). See RFC 5849, sections 3.4 and 3.5.
//
// Reading never trusts the request: a malformed header, a repeated protocol parameter or a
// missing one is an error text, never a crash.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "tools/sync_server/http_request.h"

namespace sync_server {

struct OAuthCall {
  std::string method;    // upper case, as sent
  std::string base_url;  // "scheme://host[:port]/path", scheme and host in lower case
  // Every parameter of the request, decoded, in order, except "oauth_signature" and "realm".
  FieldList params;
  std::string consumer_key;
  std::string token;  // empty when the request names none
  std::string signature;
  std::string timestamp;
  std::string nonce;

  // The first value of `name` among the parameters; empty when there is none.
  std::string param(const std::string& name) const;
};

// Reads the OAuth call of an HTTPS request (the base URL from its Host header). False, with
// `error` set, when the request carries no usable OAuth parameters: no consumer key, signature,
// time stamp or nonce, a nonce over 256 bytes, a signature method other than HMAC-SHA1, a version
// other than "1.0", a protocol parameter given twice, or a malformed Authorization header.
bool read_oauth_call(const HttpRequest& request, OAuthCall* call, std::string* error);

// The signature base string of RFC 5849, section 3.4.1.
std::string signature_base(const OAuthCall& call);
// The base64 HMAC-SHA1 of `base` under the two secrets.
std::string hmac_sha1_signature(const std::string& base, const std::string& consumer_secret,
                                const std::string& token_secret);
// True when the call's signature is the one the two secrets give (compared in constant time).
bool signature_matches(const OAuthCall& call, const std::string& consumer_secret,
                       const std::string& token_secret);

// The nonces seen within the accepted clock skew, so that a signed request cannot be replayed.
// Not thread-safe.
class NonceWindow {
 public:
  explicit NonceWindow(int64_t skew_seconds) : skew_(skew_seconds) {}
  // True, and the nonce remembered, when the time stamp lies within the skew of `now_seconds`
  // and the nonce is new for the consumer, token and time stamp.
  bool accept(const OAuthCall& call, int64_t now_seconds);

 private:
  const int64_t skew_;
  // (consumer, token, nonce) -> the time stamp it came with; entries older than the skew are
  // dropped as new ones come, so the window holds only recent requests.
  std::map<std::tuple<std::string, std::string, std::string>, int64_t> seen_;
};

}  // namespace sync_server
