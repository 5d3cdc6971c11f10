#include "app/controls/md5_digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace kestrun {

Md5Digest md5Digest(std::string_view bytes) {
  Md5Digest digest{};
  unsigned int length = 0;
  // Fails only when the library cannot allocate; a wrong digest must never pass as a right one.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 ||
      length != digest.size()) {
    throw std::runtime_error("MD5 digest failed");
  }
  return digest;
}

std::string md5Hex(const Md5Digest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(digest.size() * 2);
  for (uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

}  // namespace kestrun
