// The little of HTTP/1.1 requests that the tools' local servers read alike: the head, URL-encoded
// fields and multipart/form-data parts. Each server frames the body and picks its fields itself.
// Plain functions of values; any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace http_request {

struct Request {
  std::string method;
  std::string target;                          // as sent: the path and the query
  std::string path;                            // without the query, as sent (not decoded)
  std::string query;                           // after the "?", as sent; empty when none
  std::map<std::string, std::string> headers;  // names in lower case; the last of a name wins
  std::string body;
};

// Reads a request head: the bytes before the blank line, lines ending in CRLF. Empty when its
// first line is not "<method> <target> <version>"; a header line without a colon is skipped.
std::optional<Request> parse_head(const std::string& head);

// `text` without the spaces and tabs around it.
std::string trim(const std::string& text);
// The Content-Type without its parameters, in lower case; empty when there is none.
std::string media_type(const Request& request);
// A parameter of a header value such as `form-data; name="a"; filename="b"` or
// `multipart/form-data; boundary=x`, quoted or not; empty when absent. "name" does not match
// the end of "filename".
std::string header_parameter(const std::string& header, const std::string& name);

// Percent-decoding of one path segment or form value ("+" is a space only in forms).
std::string url_decode(const std::string& text, bool plus_is_space);
using FieldList = std::vector<std::pair<std::string, std::string>>;
// The decoded pairs of URL-encoded text ("a=1&b=2"), in order and with repeats; a part without
// "=" is a name with an empty value.
FieldList parse_query(const std::string& text);

struct Part {
  std::string name;
  std::string filename;  // empty when the part carried none
  std::string content;
};
struct Multipart {
  std::vector<Part> parts;  // in order
  bool complete = false;    // false when the body breaks off or errs before the closing delimiter
};
// The parts of a multipart/form-data body with the given boundary.
Multipart parse_multipart(const std::string& body, const std::string& boundary);

}  // namespace http_request
