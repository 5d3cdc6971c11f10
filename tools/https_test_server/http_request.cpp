/*
 * Adds the test server's own view to the shared request reader: one map of fields and a list of
 * parts. parse_head comes first and fills only the shared members; parse_fields runs once the body
 * has been stored.
 */
#include "tools/https_test_server/http_request.h"

#include <utility>

namespace https_test_server {

std::optional<Request> parse_head(const std::string& head) {
  std::optional<http_request::Request> read = http_request::parse_head(head);
  if (!read) return std::nullopt;
  Request request;
  // Moves only the base part across, so fields and parts stay empty until parse_fields.
  static_cast<http_request::Request&>(request) = std::move(*read);
  return request;
}

void parse_fields(Request& request) {
  // The query goes in first, so a body field of the same name replaces its value; among repeats
  // the last wins.
  for (auto& [name, value] : http_request::parse_query(request.query)) request.fields[name] = std::move(value);
  const std::string type = http_request::media_type(request);
  if (type == "application/x-www-form-urlencoded") {
    for (auto& [name, value] : http_request::parse_query(request.body)) request.fields[name] = std::move(value);
  } else if (type == "multipart/form-data") {
    // at() cannot throw here, since media_type found this header to return a type.
    const std::string boundary = http_request::header_parameter(request.headers.at("content-type"), "boundary");
    // The parts before any damage: a test sees what arrived.
    for (Part& part : http_request::parse_multipart(request.body, boundary).parts) {
      // The content is copied, because the whole part is moved into parts next.
      if (part.filename.empty()) request.fields[part.name] = part.content;
      request.parts.push_back(std::move(part));
    }
  }
}

}  // namespace https_test_server
