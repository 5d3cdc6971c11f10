/*
 * Turns bytes from OpenSSL's generator into hex text and UUIDs, all through random_bytes, which
 * throws when the draw fails.
 */
#include "tools/sync_server/ids.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "tools/sync_server/ascii.h"

namespace sync_server {

std::string random_bytes(size_t count) {
  std::string bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
    throw std::runtime_error("no random bytes");
  return bytes;
}

std::string random_hex(size_t bytes) { return hex_text(random_bytes(bytes)); }

std::string random_uuid() {
  std::string bytes = random_bytes(16);
  // Sets version 4 and, in byte 8, the variant bits 10: a 0xff in both becomes 0x4f and 0xbf.
  bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);
  const std::string digits = hex_text(bytes, true);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) text += '-';
    text += digits[i];
  }
  return text;
}

bool same_secret(const std::string& a, const std::string& b) {
  // CRYPTO_memcmp reads a.size() bytes of both, so the lengths must match first.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace sync_server
