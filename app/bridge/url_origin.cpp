/*
 * Reduces a URL to its origin with libcurl's parser, so that two origins can be compared as plain
 * strings.
 */
#include "app/bridge/url_origin.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

#include "app/bridge/curl_handles.h"

namespace kestrun_host {
namespace {

// One part of `url`, or empty.
std::string part(CURLU* url, CURLUPart which, unsigned int flags) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK) return "";
  // libcurl allocated this text; the owner releases it on return, after the copy below is made.
  CurlText owned(text);
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

}  // namespace

std::string url_origin(const std::string& url) {
  CurlUrl parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return "";
  std::string scheme = part(parsed.get(), CURLUPART_SCHEME, 0);
  std::string host = part(parsed.get(), CURLUPART_HOST, 0);
  std::string port = part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (scheme.empty() || host.empty()) return "";
  return scheme + "://" + host + ":" + port;
}

}  // namespace kestrun_host
