/*
 * Keeps one account's credentials in an encrypted file. Saving builds a JSON text, encrypts it and
 * swaps the result in for the old file; loading runs the same steps backwards, and a failure at
 * any step gives no credentials. Both directions work out the key afresh from the inode and volume
 * of the caches directory, so the key itself is never written, and a load succeeds only while that
 * directory is the one the save saw.
 */
#include "app/shell/harnvik/harnvik_credential_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <jansson.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "app/bridge/lib_kestrun.h"
#include "app/shell/harnvik/ks_user.h"
#include "ui/kit/file_contents.h"
#include "ui/kit/log.h"

namespace kestrun {

namespace {

constexpr char kFileName[] = "keys";
constexpr char kByUuid[] = "/dev/disk/by-uuid";
// Part of the file format: under another value the first 16 bytes of an existing file would
// decrypt wrongly, and loading would find no JSON object.
constexpr unsigned char kInitialisationVector[16] = {0x9e, 0x41, 0xd2, 0xa0, 0x7b, 0xc3, 0x5f, 0x18,
                                                     0xe6, 0x24, 0x0d, 0xab, 0x31, 0xf9, 0x7c, 0x05};

struct JsonFree {
  void operator()(json_t* value) const { json_decref(value); }
};
using JsonPtr = std::unique_ptr<json_t, JsonFree>;
struct CipherFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
struct DirFree {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Owns a descriptor, so that each early return closes it. It cannot be copied, since two owners
// would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting the result (a failed close may mean lost data).
  bool close_now() {
    const int fd = fd_;
    // Cleared before the close, so that the destructor does not close the number again once it may
    // belong to another file.
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

// Writes a sibling temporary file of mode 0600, flushes it and renames it over `path`.
bool writeFileAtomically(const std::string& path, const std::string& data) {
  // mkostemp replaces the X's in place, so this string then holds the real name that rename and
  // unlink need. The file sits beside the target because rename cannot cross file systems.
  std::string temporary = path + ".XXXXXX";
  Fd fd(mkostemp(temporary.data(), O_CLOEXEC));  // mode 0600
  if (fd.get() < 0) return false;
  bool written = true;
  // A write may take fewer bytes than asked: of 100 bytes the first call may take 60, and the next
  // starts at 60 with 40 left. A result of 0 counts as failure, which keeps the loop from turning
  // forever.
  for (size_t done = 0; written && done < data.size();) {
    const ssize_t wrote = write(fd.get(), data.data() + done, data.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    written = wrote > 0;
    if (written) done += static_cast<size_t>(wrote);
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // on an incomplete file.
  written = written && fsync(fd.get()) == 0;
  // close_now stands first so that it runs even after a failed write.
  written = fd.close_now() && written;
  // Until the rename succeeds the old file is untouched, so a failure costs only the temporary
  // one.
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// jansson answers null for a missing member, a member that is no string and an `object` that is no
// object; all of them read as "".
std::string memberText(json_t* object, const char* name) {
  const char* text = json_string_value(json_object_get(object, name));
  return text ? text : "";
}

}  // namespace

std::optional<std::string> HarnvikCredentialStore::masterPath() {
  return LibKestrun::applicationCachesDirectory();
}

std::optional<std::string> HarnvikCredentialStore::filePath() {
  std::optional<std::string> master = masterPath();
  if (!master) return std::nullopt;
  return *master + "/" + kFileName;
}

bool HarnvikCredentialStore::saveUser(const KSUser& user) {
  return saveCredentials({user.userId(), user.token(), user.tokenSecret(), user.userName()});
}

bool HarnvikCredentialStore::saveCredentials(const HarnvikCredentials& credentials) {
  if (credentials.userId.empty() || credentials.token.empty() || credentials.tokenSecret.empty())
    return false;
  const std::optional<std::string> path = filePath();
  if (!path) return false;
  // The object starts empty rather than from the saved file, so saving one user drops the previous
  // one. json_object_set_new takes over the string's reference, while the final json_object_set
  // adds its own, which leaves `entry` to be released here.
  JsonPtr entry(json_object());
  JsonPtr object(json_object());
  // json_string refuses text that is not UTF-8: such a user cannot be written.
  if (!entry || !object ||
      json_object_set_new(entry.get(), "token", json_string(credentials.token.c_str())) != 0 ||
      json_object_set_new(entry.get(), "token_secret", json_string(credentials.tokenSecret.c_str())) != 0 ||
      json_object_set_new(entry.get(), "user_name", json_string(credentials.userName.c_str())) != 0 ||
      json_object_set(object.get(), credentials.userId.c_str(), entry.get()) != 0) {
    return false;
  }
  std::unique_ptr<char, decltype(&free)> text(json_dumps(object.get(), JSON_COMPACT), &free);
  if (!text) return false;
  const std::optional<std::string> sealed = obfuscateData(text.get());
  if (!sealed || !writeFileAtomically(*path, *sealed)) return false;
  kui::Log::info("path: " + *path);
  return true;
}

std::optional<HarnvikCredentials> HarnvikCredentialStore::loadCredentials() {
  const std::optional<std::string> path = filePath();
  if (!path) return std::nullopt;
  const std::optional<std::string> sealed = kui::readFileContents(*path);
  if (!sealed) return std::nullopt;
  const std::optional<std::string> text = unobfuscateData(*sealed);
  if (!text) return std::nullopt;
  JsonPtr object(json_loadb(text->data(), text->size(), 0, nullptr));
  // Only the first member is read, as saving writes exactly one. An empty object has no iterator
  // and counts as no credentials.
  void* first = object && json_is_object(object.get()) ? json_object_iter(object.get()) : nullptr;
  if (!first) return std::nullopt;
  json_t* entry = json_object_iter_value(first);
  HarnvikCredentials credentials;
  credentials.userId = json_object_iter_key(first);
  credentials.token = memberText(entry, "token");
  credentials.tokenSecret = memberText(entry, "token_secret");
  credentials.userName = memberText(entry, "user_name");
  return credentials;
}

void HarnvikCredentialStore::clearCredentials() {
  if (const std::optional<std::string> path = filePath()) unlink(path->c_str());
}

std::optional<std::string> HarnvikCredentialStore::obfuscateData(const std::string& data) {
  return doCryptoOp(kEncrypt, data);
}

std::optional<std::string> HarnvikCredentialStore::unobfuscateData(const std::string& data) {
  return doCryptoOp(kDecrypt, data);
}

std::optional<std::string> HarnvikCredentialStore::doCryptoOp(CryptoOp op, const std::string& data) {
  const std::optional<std::string> master = masterPath();
  if (!master) return std::nullopt;
  const std::optional<Md5Digest> key = uniqueIdentifierForPath(*master);
  if (!key) return std::nullopt;
  return doCryptoOpWithKey(op, data, *key);
}

std::optional<std::string> HarnvikCredentialStore::doCryptoOpWithKey(CryptoOp op, const std::string& data,
                                                                     const Md5Digest& key) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> context(EVP_CIPHER_CTX_new());
  // OpenSSL counts in int; the margin of 32 keeps the length plus a padding block within its
  // range.
  if (!context || data.size() > static_cast<size_t>(INT32_MAX) - 32 ||
      EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key.data(), kInitialisationVector,
                        op == kEncrypt ? 1 : 0) != 1) {
    return std::nullopt;
  }
  // Padding adds 1 to 16 bytes, so one extra block is enough. Encrypting 20 bytes gives 32: 16
  // from the update and 16 from the final call. Decrypting those 32 gives 16 and then 4, and the
  // resize cuts the string to 20.
  std::string out(data.size() + 16, '\0');
  int length = 0;
  int last = 0;
  auto* output = reinterpret_cast<unsigned char*>(out.data());
  // On decryption the final call checks the padding, which is where a wrong key usually shows. A
  // wrong key can pass by chance, so loadCredentials still has to check that the text is a JSON
  // object.
  if (EVP_CipherUpdate(context.get(), output, &length, reinterpret_cast<const unsigned char*>(data.data()),
                       static_cast<int>(data.size())) != 1 ||
      EVP_CipherFinal_ex(context.get(), output + length, &last) != 1) {
    return std::nullopt;
  }
  out.resize(static_cast<size_t>(length + last));
  return out;
}

Md5Digest HarnvikCredentialStore::MD5OfString(const std::string& text) { return md5Digest(text); }

std::optional<uint64_t> HarnvikCredentialStore::inodeForPath(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return static_cast<uint64_t>(status.st_ino);
}

// An unreadable path, a system without the by-uuid directory and a volume not listed there all
// give "", and the key then rests on the inode alone.
std::string HarnvikCredentialStore::volumeUUIDForPath(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return "";
  std::unique_ptr<DIR, DirFree> dir(opendir(kByUuid));
  if (!dir) return "";
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat device;
    // The entry is a link to the block device; stat follows it.
    if (stat((std::string(kByUuid) + "/" + name).c_str(), &device) != 0 || !S_ISBLK(device.st_mode)) continue;
    // st_rdev is the device that the entry's node stands for, st_dev the device that holds the
    // path; they are equal for the path's own volume.
    if (device.st_rdev != status.st_dev) continue;
    // The UUID goes into the hashed text, where "AB12" and "ab12" would give different keys.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
  }
  return "";
}

std::optional<Md5Digest> HarnvikCredentialStore::uniqueIdentifierForPath(const std::string& path) {
  const std::optional<uint64_t> inode = inodeForPath(path);
  // Without an inode there is no identity to tie the file to: no key rather than a shared one.
  if (!inode) return std::nullopt;
  return uniqueIdentifierForIdentity(*inode, volumeUUIDForPath(path));
}

// Inode 42 with UUID "ab-1" hashes "qT742_ab-1wZ-ek58", and with no UUID "qT742_wZ-ek58". Changing
// this text makes existing files unreadable.
Md5Digest HarnvikCredentialStore::uniqueIdentifierForIdentity(uint64_t inode, const std::string& volumeUUID) {
  return MD5OfString("qT7" + std::to_string(inode) + "_" + volumeUUID + "wZ-ek58");
}

}  // namespace kestrun
