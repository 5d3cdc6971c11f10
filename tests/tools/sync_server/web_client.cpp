/*
 * Makes blocking HTTP requests for the tests, each on a transfer of its own. What lasts between
 * them is the cookie share, so a cookie set by one reply goes out with later requests of the same
 * WebClient. The two functions at the end take apart the URLs that such replies carry.
 */
#include "web_client.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "app/bridge/curl_handles.h"
#include "app/bridge/transfer.h"

namespace sync_server_test {

namespace {

// "Location: /next\r\n" is stored as "location" with the value "/next". The status line has no
// colon and is skipped; of a repeated header the last one stays.
size_t on_header(char* data, size_t size, size_t count, void* out) {
  const std::string line(data, size * count);
  const size_t colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t\r\n") + 1);
    (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
  }
  // Any other count would make curl abort the transfer.
  return size * count;
}

}  // namespace

WebClient::WebClient() : cookies_(curl_share_init()) {
  curl_share_setopt(cookies_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

WebClient::~WebClient() { curl_share_cleanup(cookies_); }

WebReply WebClient::get(const std::string& url, const std::vector<std::string>& headers) {
  return exchange(url, nullptr, headers);
}

WebReply WebClient::post(const std::string& url, const std::string& body, const std::vector<std::string>& headers) {
  return exchange(url, &body, headers);
}

WebReply WebClient::exchange(const std::string& url, const std::string* body,
                             const std::vector<std::string>& headers) {
  WebReply reply;
  kestrun_host::Transfer transfer([&](const char* data, size_t size) {
    reply.body.append(data, size);
    return true;
  });
  CURL* easy = transfer.easy();
  kestrun_host::CurlSlist lines(curl_slist_append(nullptr, "Expect:"));
  // The append returns the list's head, so the holder lets go of the list first; otherwise reset()
  // would free the nodes it is about to hold.
  for (const std::string& header : headers) lines.reset(curl_slist_append(lines.release(), header.c_str()));
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // A redirect is returned as the reply, so a test can read its location header.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_SHARE, cookies_);
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, lines.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &reply.headers);
  if (body) {
    // With the size given, a body may contain null bytes. curl does not copy the body, which has
    // to live until run() returns.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body->c_str());
  }
  kestrun_host::Transfer::Bounds bounds;
  bounds.deadline = std::chrono::seconds(30);
  if (transfer.run(bounds) == CURLE_OK) reply.status = transfer.status();
  return reply;
}

std::string query_value(const std::string& url, const std::string& name) {
  const size_t question = url.find('?');
  if (question == std::string::npos) return "";
  const std::string query = url.substr(question + 1);
  for (size_t at = 0; at < query.size();) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(at, end - at);
    // Comparing with the "=" included keeps "state" from matching "state2=x". In
    // "/cb?code=7&state=ab" the second pair gives "ab"; the value is returned still encoded.
    if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
    at = end + 1;
  }
  return "";
}

std::string percent_decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Decodes only a '%' with two hex digits after it: "%2F" becomes "/", while "%zz" and a
    // trailing "%2" stay as they are. A '+' is not turned into a space.
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace sync_server_test
