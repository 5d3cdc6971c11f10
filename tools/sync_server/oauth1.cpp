/*
 * Reads a signed OAuth 1 request, rebuilds the text its signature covers, and checks signature and
 * freshness. read_oauth_call merges the request's fields with the Authorization header into one
 * OAuthCall; signature_matches passes that call through signature_base and hmac_sha1_signature and
 * compares the results. NonceWindow alone keeps state between requests. Its accept relies on
 * read_oauth_call having checked the time stamp's digits, and calling it after signature_matches
 * keeps unsigned calls from using up nonces.
 */
#include "tools/sync_server/oauth1.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>

#include "tools/sync_server/ascii.h"
#include "tools/sync_server/base64.h"
#include "tools/sync_server/ids.h"

namespace sync_server {

namespace {

constexpr size_t kMaxNonce = 256;

// The pairs of an Authorization header's "OAuth" credentials: name="value" separated by commas,
// both percent-encoded. False when the header is not of that form.
bool parse_authorization(const std::string& header, FieldList* pairs) {
  constexpr char kScheme[] = "OAuth ";
  // sizeof counts the terminating zero, so the prefix compared is 6 characters, in either case.
  if (header.size() < sizeof(kScheme) - 1 || strncasecmp(header.c_str(), kScheme, sizeof(kScheme) - 1) != 0)
    return false;
  size_t at = sizeof(kScheme) - 1;
  // Each round reads one pair. For OAuth a="1", b="2" the first starts at 6, finds "=" at 7 and
  // the closing quote at 10, and leaves off at the comma at 11. A header with nothing after the
  // scheme succeeds with no pairs.
  for (;;) {
    while (at < header.size() && (header[at] == ' ' || header[at] == '\t' || header[at] == ',')) ++at;
    if (at == header.size()) return true;
    const size_t equals = header.find('=', at);
    if (equals == std::string::npos || equals + 1 >= header.size() || header[equals + 1] != '"') return false;
    const size_t close = header.find('"', equals + 2);
    if (close == std::string::npos) return false;
    std::string name = header.substr(at, equals - at);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (name.empty()) return false;
    pairs->emplace_back(url_decode(name, false), url_decode(header.substr(equals + 2, close - equals - 2), false));
    at = close + 1;
    // A separator must follow the closing quote, so a="1"b="2" is refused.
    if (at < header.size() && header[at] != ',' && header[at] != ' ' && header[at] != '\t') return false;
  }
}

}  // namespace

std::string OAuthCall::param(const std::string& name) const { return field_value(params, name); }

// Parameters are appended without clearing the call first, so pass a fresh one. After a failure
// the call may be partly filled and must not be used.
bool read_oauth_call(const HttpRequest& request, OAuthCall* call, std::string* error) {
  auto fail = [&](const char* why) {
    *error = why;
    return false;
  };
  auto host = request.headers.find("host");
  if (host == request.headers.end() || host->second.empty()) return fail("the request names no host");
  std::string authority = ascii_lower(host->second);
  // The signed base URL leaves out the default HTTPS port: "host.example:443" becomes
  // "host.example", while "host.example:8443" stays whole.
  if (authority.size() > 4 && authority.compare(authority.size() - 4, 4, ":443") == 0)
    authority.resize(authority.size() - 4);
  call->method = request.method;
  call->base_url = "https://" + authority + request.path;

  FieldList all = request_fields(request);
  if (auto header = request.headers.find("authorization"); header != request.headers.end()) {
    FieldList pairs;
    if (!parse_authorization(header->second, &pairs)) return fail("malformed OAuth Authorization header");
    for (auto& pair : pairs) {
      // Only the header's realm is left out; a query or body field of that name is still signed.
      if (pair.first != "realm") all.push_back(std::move(pair));
    }
  }

  std::map<std::string, std::string> protocol;
  for (auto& [name, value] : all) {
    if (name.rfind("oauth_", 0) != 0) {
      call->params.emplace_back(std::move(name), std::move(value));
      continue;
    }
    // Header, query and body are already merged here, so a repeat across two of them is caught
    // too. The pair is copied because the next statement moves from it.
    if (!protocol.emplace(name, value).second) return fail("an OAuth parameter is given twice");
    // The signature cannot be part of the text it signs.
    if (name != "oauth_signature") call->params.emplace_back(std::move(name), std::move(value));
  }
  auto get = [&](const char* name) {
    auto found = protocol.find(name);
    return found == protocol.end() ? std::string() : found->second;
  };
  call->consumer_key = get("oauth_consumer_key");
  call->token = get("oauth_token");
  call->signature = get("oauth_signature");
  call->timestamp = get("oauth_timestamp");
  call->nonce = get("oauth_nonce");
  if (call->consumer_key.empty() || call->signature.empty() || call->timestamp.empty() || call->nonce.empty())
    return fail("the request is not signed");
  // The nonce is kept for the whole clock skew (NonceWindow): no longer than a nonce needs be.
  if (call->nonce.size() > kMaxNonce) return fail("the nonce is too long");
  if (get("oauth_signature_method") != "HMAC-SHA1") return fail("the signature method is not HMAC-SHA1");
  // The version may be absent, but one that is present and empty is refused.
  if (protocol.count("oauth_version") && get("oauth_version") != "1.0") return fail("the OAuth version is not 1.0");
  // At most 12 digits and no sign, so the conversion in NonceWindow::accept cannot overflow.
  if (!std::all_of(call->timestamp.begin(), call->timestamp.end(),
                   [](char c) { return c >= '0' && c <= '9'; }) ||
      call->timestamp.size() > 12)
    return fail("the time stamp is not a number of seconds");
  return true;
}

std::string signature_base(const OAuthCall& call) {
  std::vector<std::pair<std::string, std::string>> encoded;
  encoded.reserve(call.params.size());
  for (const auto& [name, value] : call.params) encoded.emplace_back(url_encode(name), url_encode(value));
  // Sorted after encoding, since the standard orders the encoded bytes, by name and then by value.
  // The pairs a=2 and a=1 give "a=1&a=2", which is encoded once more as "a%3D1%26a%3D2".
  std::sort(encoded.begin(), encoded.end());
  std::string normalized;
  for (const auto& [name, value] : encoded) {
    if (!normalized.empty()) normalized += '&';
    normalized += name + "=" + value;
  }
  return call.method + "&" + url_encode(call.base_url) + "&" + url_encode(normalized);
}

std::string hmac_sha1_signature(const std::string& base, const std::string& consumer_secret,
                                const std::string& token_secret) {
  // The "&" stays when the token secret is empty. Encoding both secrets keeps an "&" inside one
  // from moving the border.
  const std::string key = url_encode(consumer_secret) + "&" + url_encode(token_secret);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(base.data()),
            base.size(), digest, &length))
    return "";
  return base64(std::string(reinterpret_cast<const char*>(digest), length));
}

bool signature_matches(const OAuthCall& call, const std::string& consumer_secret,
                       const std::string& token_secret) {
  const std::string expected = hmac_sha1_signature(signature_base(call), consumer_secret, token_secret);
  // An empty text means the HMAC failed, which must count as no match.
  return !expected.empty() && same_secret(expected, call.signature);
}

bool NonceWindow::accept(const OAuthCall& call, int64_t now_seconds) {
  const int64_t stamp = std::strtoll(call.timestamp.c_str(), nullptr, 10);
  // With a skew of 300 and a clock at 1000, stamps from 700 to 1300 pass.
  if (stamp < now_seconds - skew_ || stamp > now_seconds + skew_) return false;
  // Uses the same lower bound as the check above, so a dropped nonce cannot return with its old
  // stamp at this time.
  std::erase_if(seen_, [&](const auto& entry) { return entry.second < now_seconds - skew_; });
  // The stamp is not part of the key: a nonce still remembered is refused even when it comes with
  // a new stamp.
  return seen_.emplace(std::make_tuple(call.consumer_key, call.token, call.nonce), stamp).second;
}

}  // namespace sync_server
