/*
 * Turns a JSON value into one canonical line and hashes it between a key and a nonce, so that
 * sender and server reach the same signature whatever the order of object members. The value must
 * not be null, since its type is read through the pointer.
 */
#include "tools/sync_server/object_signature.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools/sync_server/ascii.h"

namespace sync_server {

std::string canonical_text(const json_t* value) {
  switch (json_typeof(value)) {
    case JSON_NULL:
      return "null";
    case JSON_TRUE:
      return "1";
    case JSON_FALSE:
      return "0";
    case JSON_INTEGER:
      return std::to_string(json_integer_value(value));
    case JSON_REAL: {
      double number = std::trunc(json_real_value(value));
      // Written as a negation so that NaN also gives "0"; a cast beyond the range of long long
      // would be undefined.
      if (!(number > -9.2e18 && number < 9.2e18)) return "0";
      return std::to_string(static_cast<long long>(number));
    }
    case JSON_STRING:
      return std::string(json_string_value(value), json_string_length(value));
    case JSON_ARRAY: {
      std::string text;
      for (size_t i = 0; i < json_array_size(value); ++i) {
        if (i > 0) text += ',';
        text += canonical_text(json_array_get(value, i));
      }
      return text;
    }
    case JSON_OBJECT: {
      std::vector<std::string> keys;
      const char* key;
      json_t* member;
      json_object_foreach(const_cast<json_t*>(value), key, member) keys.emplace_back(key);
      // Sorting makes the text independent of insertion order: {"b":true,"a":[1,2]} gives
      // "a:1,2,b:1".
      std::sort(keys.begin(), keys.end());
      std::string text;
      for (const std::string& name : keys) {
        if (&name != &keys.front()) text += ',';
        text += name + ":" + canonical_text(json_object_get(value, name.c_str()));
      }
      return text;
    }
  }
  return "";
}

std::string object_signature(const std::vector<unsigned char>& key, const json_t* signed_object,
                             const std::string& nonce) {
  // Copied by range, so zero bytes in the key count as well.
  std::string text(key.begin(), key.end());
  text += canonical_text(signed_object) + nonce;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 failed");
  return hex_text(std::string(reinterpret_cast<const char*>(digest), length));
}

}  // namespace sync_server
