#include "tools/sync_server/http_request.h"

#include <cctype>
#include <cstdlib>
#include <iterator>
#include <string>

#include "tools/sync_server/ascii.h"
#include "tools/sync_server/json.h"

namespace sync_server {

namespace {

std::string trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of `name` in a header such as `multipart/form-data; boundary=x`.
std::string header_parameter(const std::string& header, const std::string& name) {
  size_t at = ascii_lower(header).find(name + "=");
  if (at == std::string::npos) return "";
  std::string value = header.substr(at + name.size() + 1);
  value = value.substr(0, value.find(';'));
  value = trim(value);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return value;
}

bool parse_multipart(const std::string& body, const std::string& boundary, FormData* form) {
  if (boundary.empty()) return false;
  const std::string delimiter = "--" + boundary;
  size_t at = body.find(delimiter);
  if (at == std::string::npos) return false;
  for (;;) {
    at += delimiter.size();
    if (body.compare(at, 2, "--") == 0) return true;  // the closing delimiter
    if (body.compare(at, 2, "\r\n") != 0) return false;
    at += 2;
    size_t headers_end = body.find("\r\n\r\n", at);
    if (headers_end == std::string::npos) return false;
    const std::string headers = body.substr(at, headers_end - at);
    size_t next = body.find("\r\n" + delimiter, headers_end + 4);
    if (next == std::string::npos) return false;
    const std::string content = body.substr(headers_end + 4, next - headers_end - 4);
    std::string disposition;
    size_t line_start = 0;
    while (line_start <= headers.size()) {
      size_t line_end = headers.find("\r\n", line_start);
      if (line_end == std::string::npos) line_end = headers.size();
      std::string line = headers.substr(line_start, line_end - line_start);
      if (ascii_lower(line).rfind("content-disposition:", 0) == 0) disposition = line;
      line_start = line_end + 2;
    }
    const std::string name = header_parameter(disposition, "name");
    const std::string file_name = header_parameter(disposition, "filename");
    if (!file_name.empty()) {
      form->file_name = file_name;
      form->file = content;
    } else if (!name.empty()) {
      form->fields[name] = content;
    }
    at = next + 2;
  }
}

}  // namespace

std::string url_decode(const std::string& text, bool plus_is_space) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() + 0 && hex_digit(text[i + 1]) >= 0 &&
        hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else if (plus_is_space && text[i] == '+') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<HttpRequest> parse_http_request(const std::string& bytes, size_t max_body, std::string* error) {
  size_t head_end = bytes.find("\r\n\r\n");
  if (head_end == std::string::npos) {
    if (bytes.size() > 64 * 1024) *error = "request head too long";
    return std::nullopt;
  }
  HttpRequest request;
  size_t line_end = bytes.find("\r\n");
  const std::string request_line = bytes.substr(0, line_end);
  size_t space = request_line.find(' ');
  size_t second = space == std::string::npos ? space : request_line.find(' ', space + 1);
  if (second == std::string::npos) {
    *error = "bad request line";
    return std::nullopt;
  }
  request.method = request_line.substr(0, space);
  const std::string target = request_line.substr(space + 1, second - space - 1);
  const size_t question = target.find('?');
  request.path = target.substr(0, question);
  if (question != std::string::npos) request.query = target.substr(question + 1);
  for (size_t at = line_end + 2; at < head_end;) {
    size_t end = bytes.find("\r\n", at);
    const std::string line = bytes.substr(at, end - at);
    size_t colon = line.find(':');
    if (colon != std::string::npos)
      request.headers[ascii_lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
    at = end + 2;
  }
  if (request.headers.count("transfer-encoding")) {
    *error = "chunked bodies are not served";
    return std::nullopt;
  }
  size_t length = 0;
  if (auto found = request.headers.find("content-length"); found != request.headers.end()) {
    char* end = nullptr;
    unsigned long long value = std::strtoull(found->second.c_str(), &end, 10);
    if (found->second.empty() || *end != '\0' || value > max_body) {
      *error = "bad or too large Content-Length";
      return std::nullopt;
    }
    length = static_cast<size_t>(value);
  }
  if (bytes.size() - head_end - 4 < length) return std::nullopt;
  request.body = bytes.substr(head_end + 4, length);
  return request;
}

bool parse_form(const HttpRequest& request, FormData* form) {
  auto found = request.headers.find("content-type");
  const std::string type = found == request.headers.end() ? "" : found->second;
  const std::string kind = ascii_lower(trim(type.substr(0, type.find(';'))));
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
  if (kind == "multipart/form-data")
    return parse_multipart(request.body, header_parameter(type, "boundary"), form);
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
  const char joiner = base.find('?') == std::string::npos ? '?' : '&';
  return base + joiner + query + (hash == std::string::npos ? "" : url.substr(hash));
}

FieldList parse_query(const std::string& text) {
  FieldList fields;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('&', at);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(at, end - at);
    if (!pair.empty()) {
      const size_t equals = pair.find('=');
      fields.emplace_back(url_decode(pair.substr(0, equals), true),
                          equals == std::string::npos ? "" : url_decode(pair.substr(equals + 1), true));
    }
    at = end + 1;
  }
  return fields;
}

FieldList request_fields(const HttpRequest& request) {
  FieldList fields = parse_query(request.query);
  auto type = request.headers.find("content-type");
  if (type != request.headers.end() &&
      ascii_lower(trim(type->second.substr(0, type->second.find(';')))) == "application/x-www-form-urlencoded") {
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
    const std::string pair = trim(header.substr(at, end - at));
    const size_t equals = pair.find('=');
    if (equals != std::string::npos && pair.compare(0, equals, name) == 0 && equals == name.size())
      return pair.substr(equals + 1);
    at = end + 1;
  }
  return "";
}

std::string http_response(int status, const std::string& content_type, const std::string& body,
                          const HeaderList& headers) {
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
