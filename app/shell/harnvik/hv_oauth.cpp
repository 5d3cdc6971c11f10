/*
 * Builds OAuth 1 requests: the credential store yields the protocol parameters and the signing
 * key, the caller adds its own parameters, and HVOAuthSignedRequest signs the whole list before
 * splitting it between the Authorization header and the body or query. Parameters and key must
 * come from the same state of the store; a token change in between would name one token and sign
 * with another's secret.
 */
#include "app/shell/harnvik/hv_oauth.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "app/bridge/percent_escape.h"

namespace harnvik {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string base64(const unsigned char* bytes, size_t size) {
  // EVP_EncodeBlock writes four characters for each started group of three bytes and then a zero
  // byte, hence the extra one. A 20-byte SHA-1 digest needs 4 * 7 + 1 = 29 bytes; the call returns
  // 28, and the resize cuts the zero off.
  std::string text(4 * ((size + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, static_cast<int>(size));
  text.resize(static_cast<size_t>(length));
  return text;
}

std::string hmacSha1(const std::string& key, const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length)) {
    throw std::runtime_error("HMAC-SHA1 failed");
  }
  return base64(digest, length);
}

std::string nonce() {
  unsigned char bytes[16];
  // Without randomness a request could be replayed; the service refuses a repeated nonce anyway.
  if (RAND_bytes(bytes, sizeof(bytes)) != 1) throw std::runtime_error("no random bytes for an OAuth nonce");
  return base64(bytes, sizeof(bytes));
}

bool isProtocolParameter(const std::string& name) { return name.rfind("oauth_", 0) == 0; }

}  // namespace

std::string HVPercentEncode(const std::string& text) { return kestrun::percentEscape(text, kestrun::kReservedEscapes); }

std::string HVFormEncode(const HVParameters& parameters) {
  std::string text;
  for (const auto& [name, value] : parameters) {
    if (!text.empty()) text += '&';
    text += HVPercentEncode(name) + "=" + HVPercentEncode(value);
  }
  return text;
}

void HVURLRequest::setValue(const std::string& value, const std::string& header) {
  for (auto& [name, existing] : headers) {
    if (lower(name) == lower(header)) {
      existing = value;
      return;
    }
  }
  headers.emplace_back(header, value);
}

std::optional<std::string> HVURLRequest::valueForHeader(const std::string& header) const {
  for (const auto& [name, value] : headers) {
    if (lower(name) == lower(header)) return value;
  }
  return std::nullopt;
}

HVParameters HVCredentialStore::oauthParameters() const {
  HVParameters parameters = {
      {"oauth_consumer_key", consumerKey_},
      {"oauth_nonce", nonce()},
      {"oauth_signature_method", signatureMethod()},
      {"oauth_timestamp", std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count())},
      {"oauth_version", "1.0"},
  };
  if (token()) parameters.emplace_back("oauth_token", *token());
  return parameters;
}

std::string HVCredentialStore::signingKey() const {
  // Without a token secret the "&" stays at the end: the consumer secret "a b" alone gives
  // "a%20b&".
  return HVPercentEncode(consumerSecret_) + "&" + HVPercentEncode(tokenSecret().value_or(""));
}

HVURLRequest HVOAuthSignedRequest(const std::string& url, const std::string& method,
                                  const HVParameters& parameters, const std::string& signingKey) {
  // The base string: the method, the URL and every parameter, encoded and sorted by name, then value.
  std::vector<std::pair<std::string, std::string>> encoded;
  for (const auto& [name, value] : parameters)
    encoded.emplace_back(HVPercentEncode(name), HVPercentEncode(value));
  // The order is that of the encoded bytes, so the sort comes after the encoding: "é" becomes
  // "%C3%A9" and goes before "z", whereas its raw UTF-8 bytes would go after it.
  std::sort(encoded.begin(), encoded.end());
  std::string normalized;
  for (const auto& [name, value] : encoded)
    normalized += (normalized.empty() ? "" : "&") + name + "=" + value;
  // The normalized list is encoded a second time here, so a space in a value, "%20" after the
  // first pass, stands as "%2520" in the base string.
  const std::string base = method + "&" + HVPercentEncode(url) + "&" + HVPercentEncode(normalized);

  HVParameters protocol;
  HVParameters request;
  for (const auto& parameter : parameters)
    (isProtocolParameter(parameter.first) ? protocol : request).push_back(parameter);
  // Added after the base string is made, as the signature can't cover itself. Its Base64 "+", "/"
  // and "=" are percent-encoded in the header below.
  protocol.emplace_back("oauth_signature", hmacSha1(signingKey, base));
  std::string authorization = "OAuth ";
  for (size_t i = 0; i < protocol.size(); ++i) {
    authorization += (i ? ", " : "") + HVPercentEncode(protocol[i].first) + "=\"" +
                     HVPercentEncode(protocol[i].second) + "\"";
  }

  HVURLRequest signedRequest;
  signedRequest.method = method;
  signedRequest.url = url;
  if (method == "POST") {
    signedRequest.body = HVFormEncode(request);
    signedRequest.setValue("application/x-www-form-urlencoded", "Content-Type");
  } else if (!request.empty()) {
    // The query joins the URL after signing: the base string has the bare URL and counts these
    // pairs among the parameters.
    signedRequest.url += "?" + HVFormEncode(request);
  }
  signedRequest.setValue(authorization, "Authorization");
  return signedRequest;
}

}  // namespace harnvik
