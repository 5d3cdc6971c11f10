/*
 * Builds the value of an OAuth 1 Authorization header. The protocol parameters and the caller's
 * extra ones are gathered first; together with the request's fields they are percent-encoded,
 * sorted and joined into the base string, whose HMAC-SHA1 under the two secrets becomes
 * oauth_signature. The signature is appended after the base string is made, so it is not part of
 * what it signs. The request's fields are signed but left out of the header: the caller sends them
 * itself, for a form through form_body.
 */
#include "oauth1_signer.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <ctime>

namespace sync_server_test {

std::string oauth_encode(const std::string& text) {
  std::string out;
  // Room for "%", two hex digits and the closing NUL.
  char buffer[4];
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      snprintf(buffer, sizeof(buffer), "%%%02X", c);
      out += buffer;
    }
  }
  return out;
}

std::string form_body(const Fields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += oauth_encode(name) + "=" + oauth_encode(value);
  }
  return body;
}

std::string OAuthSigner::authorization(const std::string& method, const std::string& url, const Fields& fields,
                                       const Fields& extra) const {
  unsigned char random[8];
  RAND_bytes(random, sizeof(random));
  std::string fresh_nonce;
  for (unsigned char byte : random) fresh_nonce += std::to_string(byte);
  Fields protocol = {{"oauth_consumer_key", consumer_key},
                     {"oauth_nonce", nonce.empty() ? fresh_nonce : nonce},
                     {"oauth_signature_method", "HMAC-SHA1"},
                     {"oauth_timestamp", timestamp.empty() ? std::to_string(std::time(nullptr)) : timestamp},
                     {"oauth_version", "1.0"}};
  if (!token.empty()) protocol.emplace_back("oauth_token", token);
  protocol.insert(protocol.end(), extra.begin(), extra.end());

  Fields all;
  for (const auto& [name, value] : protocol) all.emplace_back(oauth_encode(name), oauth_encode(value));
  for (const auto& [name, value] : fields) all.emplace_back(oauth_encode(name), oauth_encode(value));
  // Sorted after encoding, because the order is that of the encoded bytes, by name and then by
  // value.
  std::sort(all.begin(), all.end());
  std::string parameters;
  for (const auto& [name, value] : all) parameters += (parameters.empty() ? "" : "&") + name + "=" + value;
  // The parameters are encoded a second time here: a space is "%20" after the first pass and
  // "%2520" in the base.
  const std::string base = method + "&" + oauth_encode(url) + "&" + oauth_encode(parameters);
  // The "&" stays even when token_secret is empty.
  const std::string key = oauth_encode(consumer_secret) + "&" + oauth_encode(token_secret);

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(base.data()),
       base.size(), digest, &length);
  // A SHA-1 digest of 20 bytes becomes 28 base64 characters and a NUL.
  unsigned char encoded[64];
  const int encoded_length = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  protocol.emplace_back("oauth_signature", std::string(reinterpret_cast<char*>(encoded), encoded_length));

  std::string header = "OAuth realm=\"\"";
  for (const auto& [name, value] : protocol) header += ", " + oauth_encode(name) + "=\"" + oauth_encode(value) + "\"";
  return header;
}

}  // namespace sync_server_test
