// The signed-in maker account's credentials kept between runs: one small file, "keys", in the
// application's caches directory, holding the compact JSON text
//   {"<user id>":{"token":..,"token_secret":..,"user_name":..}}
// encrypted with AES-128-CBC and PKCS7 padding under a fixed initialisation vector and a key tied to
// where the caches directory lives: the MD5 of "qT7<identity>wZ-ek58", the identity being
// "<inode>_<volume uuid>" of that directory (the UUID in lower case, "" when its volume has none,
// as on tmpfs or overlay). A copy of the file in another directory or on another volume is
// therefore unreadable, and so is the file once the directory was recreated.
//
// A file that is missing, does not decrypt or does not hold that object reads as no credentials.
// The file is replaced atomically and is readable by its owner only: it holds the account's token.
//
// Class methods only, no state; one caller at a time (the main thread).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/controls/md5_digest.h"

namespace kestrun {

class KSUser;

// A plain value read back from the file.
struct HarnvikCredentials {
  std::string userId;
  std::string token;
  std::string tokenSecret;
  std::string userName;
};

class HarnvikCredentialStore {
 public:
  enum CryptoOp : int { kEncrypt = 0, kDecrypt = 1 };

  // Writes the user's id, token pair and name (see saveCredentials).
  static bool saveUser(const KSUser& user);
  // Writes the credentials; a user without a name is stored with "". Without a user id, token or
  // token secret, or without a caches directory, nothing is written. False when nothing was.
  static bool saveCredentials(const HarnvikCredentials& credentials);
  // The saved credentials; none when there is no readable file.
  static std::optional<HarnvikCredentials> loadCredentials();
  // Removes the file; a missing one is no error.
  static void clearCredentials();

  // The caches directory, and the file in it; none without a caches directory.
  static std::optional<std::string> masterPath();
  static std::optional<std::string> filePath();

  static std::optional<std::string> obfuscateData(const std::string& data);
  static std::optional<std::string> unobfuscateData(const std::string& data);
  // The cipher step under the key of masterPath(); none on any failure (no caches directory, a
  // wrong key or damaged data on decryption).
  static std::optional<std::string> doCryptoOp(CryptoOp op, const std::string& data);
  // The same under a given key.
  static std::optional<std::string> doCryptoOpWithKey(CryptoOp op, const std::string& data,
                                                      const Md5Digest& key);

  static Md5Digest MD5OfString(const std::string& text);
  // The path's inode number; none when it cannot be read.
  static std::optional<uint64_t> inodeForPath(const std::string& path);
  // The lower-case UUID of the volume holding the path: the /dev/disk/by-uuid entry that names the
  // device the path lives on; "" when none does.
  static std::string volumeUUIDForPath(const std::string& path);
  // The key of a path, and of an identity given as its two parts.
  static std::optional<Md5Digest> uniqueIdentifierForPath(const std::string& path);
  static Md5Digest uniqueIdentifierForIdentity(uint64_t inode, const std::string& volumeUUID);
};

}  // namespace kestrun
