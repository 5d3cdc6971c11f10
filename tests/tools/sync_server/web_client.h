// An HTTPS client for the server's web side over the libcurl transfer the application's bridge
// uses (app/bridge), as a browser would drive it: it keeps the cookies the server sets and
// sends them back, but follows no redirect, so that a test sees each one.
#pragma once

#include <curl/curl.h>

#include <map>
#include <string>
#include <vector>

namespace sync_server_test {

struct WebReply {
  long status = 0;  // 0: the exchange failed below HTTP
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case; the last of each

  std::string header(const std::string& name) const {
    auto found = headers.find(name);
    return found == headers.end() ? "" : found->second;
  }
};

class WebClient {
 public:
  WebClient();
  ~WebClient();
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  // `headers` are whole header lines ("Name: value").
  WebReply get(const std::string& url, const std::vector<std::string>& headers = {});
  // A URL-encoded form POST of `body`.
  WebReply post(const std::string& url, const std::string& body, const std::vector<std::string>& headers = {});

 private:
  WebReply exchange(const std::string& url, const std::string* body, const std::vector<std::string>& headers);

  CURLSH* cookies_;  // the cookie jar every exchange shares
};

// The value of `name` in the query of `url`, still percent-encoded; empty when there is none.
std::string query_value(const std::string& url, const std::string& name);
// Percent-decoding, "+" kept as it is.
std::string percent_decode(const std::string& text);

}  // namespace sync_server_test
