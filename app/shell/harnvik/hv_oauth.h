// OAuth 1 as the maker-account service takes it (RFC 5849, HMAC-SHA1): a user's credential store
// (the consumer, the access token pair and, during the token steps, the request token pair), and
// the signed request made from a URL, a parameter list and a method.
//
// The token a request goes out with is the access token when there is one, else the request token
// (the access-token step is signed with the authorised request token); the signing key is the
// consumer secret and that token's secret, each percent-encoded, joined by "&".
//
// Threads: a store belongs to the main thread, like the session and clients that share it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harnvik {

using HVParameters = std::vector<std::pair<std::string, std::string>>;

// RFC 3986 percent-encoding: everything but letters, digits and "-._~", upper-case digits.
std::string HVPercentEncode(const std::string& text);
// "a=1&b=2" with both sides of each pair encoded.
std::string HVFormEncode(const HVParameters& parameters);

// What goes over the wire: the URL (query included), method, headers and body.
struct HVURLRequest {
  std::string url;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::seconds timeout{20};

  // Replaces a header of the same name (compared without case) or adds it.
  void setValue(const std::string& value, const std::string& header);
  std::optional<std::string> valueForHeader(const std::string& header) const;
};

class HVCredentialStore {
 public:
  HVCredentialStore(std::string consumerKey, std::string consumerSecret)
      : consumerKey_(std::move(consumerKey)), consumerSecret_(std::move(consumerSecret)) {}

  const std::optional<std::string>& accessToken() const { return accessToken_; }
  const std::optional<std::string>& accessTokenSecret() const { return accessTokenSecret_; }
  void setAccessToken(std::optional<std::string> token) { accessToken_ = std::move(token); }
  void setAccessTokenSecret(std::optional<std::string> secret) { accessTokenSecret_ = std::move(secret); }
  const std::optional<std::string>& requestToken() const { return requestToken_; }
  const std::optional<std::string>& requestTokenSecret() const { return requestTokenSecret_; }
  void setRequestToken(std::optional<std::string> token) { requestToken_ = std::move(token); }
  void setRequestTokenSecret(std::optional<std::string> secret) { requestTokenSecret_ = std::move(secret); }

  // The protocol parameters of one request: consumer key, a fresh nonce, the signature method, the
  // current time stamp, the version and the token (when there is one).
  HVParameters oauthParameters() const;
  std::string signingKey() const;
  static const char* signatureMethod() { return "HMAC-SHA1"; }

 private:
  const std::optional<std::string>& token() const { return accessToken_ ? accessToken_ : requestToken_; }
  const std::optional<std::string>& tokenSecret() const {
    return accessToken_ ? accessTokenSecret_ : requestTokenSecret_;
  }

  std::string consumerKey_;
  std::string consumerSecret_;
  std::optional<std::string> accessToken_;
  std::optional<std::string> accessTokenSecret_;
  std::optional<std::string> requestToken_;
  std::optional<std::string> requestTokenSecret_;
};

// A signed request: the "oauth_" parameters go into the Authorization header, the others into the
// form body (POST) or the query (any other method); the signature covers them all. `url` has no
// query of its own.
HVURLRequest HVOAuthSignedRequest(const std::string& url, const std::string& method,
                                  const HVParameters& parameters, const std::string& signingKey);

}  // namespace harnvik
