// HTTP/1.1 requests as the test server records them: the head (read as every local server of the
// tools reads it), the body by Content-Length, and the fields of a query string, a URL-encoded
// form or a multipart form.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/http_request/http_request.h"

namespace https_test_server {

using Part = http_request::Part;

struct Request : http_request::Request {
  // Query members for GET, form fields for a URL-encoded or multipart POST (multipart: the parts
  // without a file name).
  std::map<std::string, std::string> fields;
  std::vector<Part> parts;  // every part of a multipart body, in order
};

// Parses a request head (everything before the blank line). Nothing when it is malformed.
std::optional<Request> parse_head(const std::string& head);
// Fills fields and parts from the query and the body.
void parse_fields(Request& request);

}  // namespace https_test_server
