// The little of HTTP/1.1 the HTTPS side needs: one request per connection, its body sized by
// Content-Length (no chunked bodies), and the three ways clients send fields: a JSON object,
// URL-encoded pairs and multipart/form-data (whose file part is kept apart).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/http_request/http_request.h"

namespace sync_server {

using HttpRequest = http_request::Request;

// Reads a request from the start of `bytes`. Empty while more bytes are needed; `error` is set
// (and the result empty) when the bytes cannot be a request or its body exceeds `max_body`.
std::optional<HttpRequest> parse_http_request(const std::string& bytes, size_t max_body, std::string* error);

struct FormData {
  std::map<std::string, std::string> fields;
  std::string file_name;  // the file part's name, empty when there is none
  std::string file;       // its bytes
};

// The request's fields by its Content-Type; false when the body does not match its type.
bool parse_form(const HttpRequest& request, FormData* form);

using http_request::url_decode;
// Percent-encoding of everything but the unreserved characters (letters, digits, "-._~"), hex
// digits in upper case: one form for query values, redirect parameters and OAuth signing.
std::string url_encode(const std::string& text);

// `url` with `query` (encoded "a=1&b=2") added to its query, before any fragment.
std::string with_query(const std::string& url, const std::string& query);

using http_request::FieldList;
using http_request::parse_query;
// The fields of the query, then those of a URL-encoded body (other bodies give none).
FieldList request_fields(const HttpRequest& request);
// The first value of `name` among `fields`; empty when there is none.
std::string field_value(const FieldList& fields, const std::string& name);

// The named cookie of the request's Cookie header; empty when it has none.
std::string request_cookie(const HttpRequest& request, const std::string& name);

using HeaderList = std::vector<std::pair<std::string, std::string>>;
// A whole response that closes the connection. Header values lose any CR or LF, so that text
// taken from a request cannot add headers.
std::string http_response(int status, const std::string& content_type, const std::string& body,
                          const HeaderList& headers = {});

}  // namespace sync_server
