// MD5 digests of bytes, for the string helper md5() and the resource integrity check. MD5 serves
// here to recognise files and texts, never to protect against a forger. Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrun {

using Md5Digest = std::array<uint8_t, 16>;

Md5Digest md5Digest(std::string_view bytes);
// The digest as 32 lower-case hexadecimal digits.
std::string md5Hex(const Md5Digest& digest);

}  // namespace kestrun
