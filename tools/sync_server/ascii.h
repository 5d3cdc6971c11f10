// Byte-wise text helpers of the server: ASCII case folding (addresses, header names, search
// words) and hexadecimal text of bytes (ids, digests). Bytes outside ASCII pass unchanged.
#pragma once

#include <string>

namespace sync_server {

// `text` with the ASCII letters in lower case.
std::string ascii_lower(std::string text);
// Two hexadecimal digits for each byte of `bytes`, in lower case or, when `upper`, upper case.
std::string hex_text(const std::string& bytes, bool upper = false);

}  // namespace sync_server
