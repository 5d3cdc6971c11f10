/*
 * Splits the text of an HTTP request into values without any I/O or shared state. parse_head
 * yields the request line and the headers under lower-case names, which media_type relies on for
 * its lookup. A caller that has added the body can then choose by media type between parse_query
 * and parse_multipart, the latter taking its boundary from header_parameter. Damaged input leads
 * to an empty or partial result, not to an error message.
 */
#include "tools/http_request/http_request.h"

#include <algorithm>

namespace http_request {

namespace {

// Changes only A to Z, whatever the locale, and keeps the length, so a position found in the
// lowered text also fits the original.
std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The digit's value from 0 to 15, or -1 for any other character, which url_decode uses as its test
// for a valid escape.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<Request> parse_head(const std::string& head) {
  // find gives npos when there is no CRLF; min turns that into the end of the text, so a head of
  // one line needs no special case.
  const size_t line_end = std::min(head.find("\r\n"), head.size());
  const std::string request_line = head.substr(0, line_end);
  const size_t space = request_line.find(' ');
  // Both spaces must be there, but what follows the second is not examined. "GET /a?b=1 HTTP/1.1"
  // gives the target "/a?b=1", the path "/a" and the query "b=1".
  const size_t second = space == std::string::npos ? space : request_line.find(' ', space + 1);
  if (second == std::string::npos) return std::nullopt;
  Request request;
  request.method = request_line.substr(0, space);
  request.target = request_line.substr(space + 1, second - space - 1);
  const size_t question = request.target.find('?');
  // Without a "?" the position is npos, and substr then takes the whole target as the path.
  request.path = request.target.substr(0, question);
  if (question != std::string::npos) request.query = request.target.substr(question + 1);
  for (size_t at = line_end + 2; at < head.size();) {
    const size_t end = std::min(head.find("\r\n", at), head.size());
    const std::string line = head.substr(at, end - at);
    const size_t colon = line.find(':');
    if (colon != std::string::npos)
      request.headers[lower_ascii(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
    at = end + 2;
  }
  return request;
}

std::string trim(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

std::string media_type(const Request& request) {
  auto found = request.headers.find("content-type");
  if (found == request.headers.end()) return "";
  return lower_ascii(trim(found->second.substr(0, found->second.find(';'))));
}

std::string header_parameter(const std::string& header, const std::string& name) {
  // The search runs on a lowered copy, while the value is cut from the original header, because a
  // boundary or file name must keep its case.
  const std::string lowered = lower_ascii(header);
  const std::string key = lower_ascii(name) + "=";
  for (size_t at = lowered.find(key); at != std::string::npos; at = lowered.find(key, at + 1)) {
    // A match counts only at the start or after a space, tab or semicolon. In `filename="b";
    // name="a"` the "name=" inside "filename=" follows an "e" and is passed over, so the result is
    // "a".
    if (at > 0 && lowered[at - 1] != ' ' && lowered[at - 1] != '\t' && lowered[at - 1] != ';') continue;
    const size_t begin = at + key.size();
    // A quoted value runs to the next quote and may hold semicolons; with no closing quote it
    // takes the rest of the header.
    if (begin < header.size() && header[begin] == '"') {
      const size_t end = header.find('"', begin + 1);
      return header.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
    }
    const size_t end = header.find(';', begin);
    return trim(header.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
  }
  return "";
}

std::string url_decode(const std::string& text, bool plus_is_space) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits after the "%": "%41" becomes 4 * 16 + 1 = 65, "A". Otherwise
    // the "%" is kept as it stands, so "100%" comes through unchanged.
    if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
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

FieldList parse_query(const std::string& text) {
  FieldList fields;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('&', at);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(at, end - at);
    // Empty pieces are dropped: "a=1&&b" gives ("a", "1") and ("b", "").
    if (!pair.empty()) {
      const size_t equals = pair.find('=');
      // The pair is split at its first "=" before decoding, so an encoded "%3D" stays part of the
      // name or value, and "a=b=c" gives the value "b=c".
      fields.emplace_back(url_decode(pair.substr(0, equals), true),
                          equals == std::string::npos ? "" : url_decode(pair.substr(equals + 1), true));
    }
    at = end + 1;
  }
  return fields;
}

Multipart parse_multipart(const std::string& body, const std::string& boundary) {
  Multipart multipart;
  if (boundary.empty()) return multipart;
  const std::string delimiter = "--" + boundary;
  // Anything before the first delimiter is skipped.
  size_t at = body.find(delimiter);
  if (at == std::string::npos) return multipart;
  for (;;) {
    // At the top of each round `at` stands on a delimiter; what follows it tells whether the body
    // ends or another part begins.
    at += delimiter.size();
    if (body.compare(at, 2, "--") == 0) {  // the closing delimiter
      multipart.complete = true;
      return multipart;
    }
    if (body.compare(at, 2, "\r\n") != 0) return multipart;
    at += 2;
    const size_t headers_end = body.find("\r\n\r\n", at);
    if (headers_end == std::string::npos) return multipart;
    // The CRLF before a delimiter belongs to the delimiter, so it is searched for together with it
    // and stays out of the content.
    const size_t next = body.find("\r\n" + delimiter, headers_end + 4);
    if (next == std::string::npos) return multipart;
    Part part;
    // The last header line ends at headers_end; the step of 2 then moves line_start past it and
    // ends the loop.
    for (size_t line_start = at; line_start <= headers_end;) {
      const size_t line_end = std::min(body.find("\r\n", line_start), headers_end);
      const std::string line = body.substr(line_start, line_end - line_start);
      if (lower_ascii(line).rfind("content-disposition:", 0) == 0) {
        part.name = header_parameter(line, "name");
        part.filename = header_parameter(line, "filename");
      }
      line_start = line_end + 2;
    }
    part.content = body.substr(headers_end + 4, next - headers_end - 4);
    multipart.parts.push_back(std::move(part));
    // Skips the CRLF so that `at` is on the next delimiter again.
    at = next + 2;
  }
}

}  // namespace http_request
