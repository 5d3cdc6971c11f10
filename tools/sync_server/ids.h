// Fresh identifiers and secrets from OpenSSL's generator.
#pragma once

#include <string>

namespace sync_server {

// `count` bytes from the secure random source.
std::string random_bytes(size_t count);
// `bytes` random bytes as lower-case hex.
std::string random_hex(size_t bytes);
// A random UUID in upper-case text, as the client writes object ids.
std::string random_uuid();

// Whether two secrets (tokens, codes, form keys) are equal, compared in a time that does not tell
// where they differ.
bool same_secret(const std::string& a, const std::string& b);

}  // namespace sync_server
