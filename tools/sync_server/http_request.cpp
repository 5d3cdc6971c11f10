/*
 * Turns received bytes into a request, reads fields out of it and builds the text of a response.
 * parse_http_request() keeps no state and starts from the first byte each time, so it can be
 * called again as bytes arrive. parse_form(), request_fields() and request_cookie() then read from
 * its result; for a repeated URL-encoded name parse_form() keeps the last value, while
 * field_value() returns the first. with_query() does no encoding itself and expects text already
 * passed through url_encode().
 */
#include "tools/sync_server/http_request.h"

#include <cctype>
#include <cstdlib>
#include <iterator>
#include <string>

#include "tools/sync_server/json.h"

namespace sync_server {

std::optional<HttpRequest> parse_http_request(const std::string& bytes, size_t max_body, std::string* error) {
  size_t head_end = bytes.find("\r\n\r\n");
  if (head_end == std::string::npos) {
    // No error is set up to this size, which tells the caller to read on; past 65536 bytes without
    // a blank line the request is given up.
    if (bytes.size() > 64 * 1024) *error = "request head too long";
    return std::nullopt;
  }
  std::optional<HttpRequest> request = http_request::parse_head(bytes.substr(0, head_end));
  if (!request) {
    *error = "bad request line";
    return std::nullopt;
  }
  if (request->headers.count("transfer-encoding")) {
    *error = "chunked bodies are not served";
    return std::nullopt;
  }
  size_t length = 0;
  if (auto found = request->headers.find("content-length"); found != request->headers.end()) {
    char* end = nullptr;
    unsigned long long value = std::strtoull(found->second.c_str(), &end, 10);
    // strtoull() stops at the first character it cannot use, so "12x" leaves end on the x and is
    // refused.
    if (found->second.empty() || *end != '\0' || value > max_body) {
      *error = "bad or too large Content-Length";
      return std::nullopt;
    }
    length = static_cast<size_t>(value);
  }
  // The blank line was found, so the size is at least head_end + 4 and the subtraction cannot
  // wrap. With head_end 50 and length 10, the request is complete at 64 bytes; bytes beyond that
  // are left out of the body.
  if (bytes.size() - head_end - 4 < length) return std::nullopt;
  request->body = bytes.substr(head_end + 4, length);
  return request;
}

bool parse_form(const HttpRequest& request, FormData* form) {
  const std::string kind = http_request::media_type(request);
  if (kind == "application/json") {
    JsonPtr object = json_parse(request.body);
    if (!json_is_object(object.get())) return false;
    const char* key;
    json_t* value;
    json_object_foreach(object.get(), key, value) {
      // Fields are compared as text, as a form would carry them.
      form->fields[key] = json_is_string(value) ? json_string_value(value) : json_text(value);
    }
    return true;
  }
  if (kind == "multipart/form-data") {
    const std::string boundary = http_request::header_parameter(request.headers.at("content-type"), "boundary");
    http_request::Multipart multipart = http_request::parse_multipart(request.body, boundary);
    for (http_request::Part& part : multipart.parts) {
      // A part with a filename fills the single file slot, so a later one replaces it; a part with
      // neither filename nor name is skipped.
      if (!part.filename.empty()) {
        form->file_name = std::move(part.filename);
        form->file = std::move(part.content);
      } else if (!part.name.empty()) {
        form->fields[part.name] = std::move(part.content);
      }
    }
    return multipart.complete;
  }
  // A request without a media type is read as URL-encoded pairs.
  if (kind.empty() || kind == "application/x-www-form-urlencoded") {
    for (auto& [name, value] : parse_query(request.body)) form->fields[name] = std::move(value);
    return true;
  }
  return false;
}

std::string url_encode(const std::string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Unsigned, because a negative char would be invalid for isalnum() and would give a wrong
    // digit index. Byte 0xE9 becomes %E9: its high half, 14, picks E and its low half picks 9.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    }
  }
  return out;
}

std::string with_query(const std::string& url, const std::string& query) {
  const size_t hash = url.find('#');
  const std::string base = url.substr(0, hash);
  // Looks before the fragment only, as a '?' after '#' starts no query: "/a?b=1#top" with "c=2"
  // becomes "/a?b=1&c=2#top".
  const char joiner = base.find('?') == std::string::npos ? '?' : '&';
  return base + joiner + query + (hash == std::string::npos ? "" : url.substr(hash));
}

FieldList request_fields(const HttpRequest& request) {
  FieldList fields = parse_query(request.query);
  if (http_request::media_type(request) == "application/x-www-form-urlencoded") {
    FieldList body = parse_query(request.body);
    fields.insert(fields.end(), std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));
  }
  return fields;
}

std::string field_value(const FieldList& fields, const std::string& name) {
  for (const auto& [key, value] : fields) {
    if (key == name) return value;
  }
  return "";
}

std::string request_cookie(const HttpRequest& request, const std::string& name) {
  auto found = request.headers.find("cookie");
  if (found == request.headers.end()) return "";
  const std::string& header = found->second;
  for (size_t at = 0; at < header.size();) {
    size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    const std::string pair = http_request::trim(header.substr(at, end - at));
    const size_t equals = pair.find('=');
    // The name must match whole, so "id" passes over "sid=1"; the first '=' splits the pair, so
    // "a=b=c" gives "b=c".
    if (equals != std::string::npos && pair.compare(0, equals, name) == 0 && equals == name.size())
      return pair.substr(equals + 1);
    at = end + 1;
  }
  return "";
}

std::string http_response(int status, const std::string& content_type, const std::string& body,
                          const HeaderList& headers) {
  // A status not listed here goes out with the reason "Error".
  const char* reason = status == 200   ? "OK"
                       : status == 302 ? "Found"
                       : status == 400 ? "Bad Request"
                       : status == 401 ? "Unauthorized"
                       : status == 403 ? "Forbidden"
                       : status == 404 ? "Not Found"
                       : status == 405 ? "Method Not Allowed"
                                       : "Error";
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + content_type +
                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  for (const auto& [name, value] : headers) {
    std::string clean = value;
    std::erase_if(clean, [](char c) { return c == '\r' || c == '\n'; });
    text += name + ": " + clean + "\r\n";
  }
  return text + "Connection: close\r\n\r\n" + body;
}

}  // namespace sync_server
