// A small OAuth 1 HMAC-SHA1 signer for the tests, written apart from the server's verifier so that
// a fault the two shared could not hide: it builds the "OAuth" Authorization header a client
// sends for a request and its form fields.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace sync_server_test {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct OAuthSigner {
  std::string consumer_key;
  std::string consumer_secret;
  std::string token;         // empty: signed with the consumer secret alone
  std::string token_secret;
  // Fixed values for replay tests; empty: the current time and a fresh nonce.
  std::string timestamp = {};
  std::string nonce = {};

  // The Authorization header's value for `method` to `url` (scheme, host, port and path, no
  // query) carrying the form or query `fields`, and `extra` OAuth parameters (oauth_callback,
  // oauth_verifier) inside the header.
  std::string authorization(const std::string& method, const std::string& url, const Fields& fields,
                            const Fields& extra = {}) const;
};

// RFC 3986 percent-encoding, as OAuth wants it.
std::string oauth_encode(const std::string& text);
// "a=1&b=2" with both sides encoded.
std::string form_body(const Fields& fields);

}  // namespace sync_server_test
