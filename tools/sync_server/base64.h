// Standard base64 (with "+", "/" and "=" padding) over OpenSSL's block coder.
#pragma once

#include <string>

namespace sync_server {

std::string base64(const std::string& bytes);
// The bytes of `text`; empty when it is not base64.
std::string unbase64(const std::string& text);

}  // namespace sync_server
