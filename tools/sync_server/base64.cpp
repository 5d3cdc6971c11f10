/*
 * Codes whole strings in one call to OpenSSL and then cuts the buffer to the true length.
 */
#include "tools/sync_server/base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace sync_server {

std::string base64(const std::string& bytes) {
  // The extra byte takes the NUL that EVP_EncodeBlock writes after the text.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(length));
  return out;
}

std::string unbase64(const std::string& text) {
  std::string out(3 * (text.size() / 4) + 3, '\0');
  int length =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (length < 0) return "";
  // EVP_DecodeBlock counts padding as zero bytes: "QQ==" gives length 3, and two "=" cut it to 1.
  size_t padding = 0;
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++padding;
  out.resize(static_cast<size_t>(length) - std::min(padding, static_cast<size_t>(length)));
  return out;
}

}  // namespace sync_server
