// The credential file: the key and cipher against known answers, and a real caches directory where
// the saved user loads back, a copy elsewhere or a damaged file reads as none.
#include "app/shell/harnvik/harnvik_credential_store.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "harnvik_fixture.h"

namespace harnvik_test {
namespace {

using kestrun::HarnvikCredentials;
using kestrun::HarnvikCredentialStore;

// Checks a store that keeps one user's sign-in as encrypted JSON in a file named "keys". The first
// two tests call the key and cipher functions directly, with fixed inputs and no file. The fixture
// tests save a user, then inspect, replace or move the file and load again, so a failure there
// points at the file handling or at the link between directory and key. That key comes from the
// identity of the directory holding the file, which is why the same bytes do not open from another
// place.
std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// Binary mode and stream-buffer iterators keep the encrypted bytes as they are, with no whitespace
// skipped. A file that cannot be opened gives an empty string.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(HarnvikCredentialKeyTest, KnownAnswer) {
  const kestrun::Md5Digest key = HarnvikCredentialStore::uniqueIdentifierForIdentity(12345, "");
  EXPECT_EQ(kestrun::md5Hex(key), "eabc23f3b0a85607535332613a62245b");
  // The key is the MD5 digest of a text with the inode 12345 written in decimal inside it.
  // Changing that text changes the key, and files saved before would no longer open.
  EXPECT_EQ(kestrun::md5Hex(HarnvikCredentialStore::MD5OfString("qT712345_wZ-ek58")), kestrun::md5Hex(key));

  const std::string plain = R"({"u1":{"token":"t","token_secret":"s","user_name":"Ann"}})";
  const std::optional<std::string> sealed =
      HarnvikCredentialStore::doCryptoOpWithKey(HarnvikCredentialStore::kEncrypt, plain, key);
  ASSERT_TRUE(sealed);
  // The 57 bytes of JSON come out as 64, which is four whole 16-byte blocks with 7 bytes of
  // padding.
  EXPECT_EQ(hex(*sealed),
            "42d1399dc97ddbd304b9744262eaa38c3301d3fc63ff6f5e5fbd314967a19f206326f70054e1de1891bb77e1839ec44e"
            "bc0049ad4cafdc7021e5e84547cd6c3d");
  EXPECT_EQ(HarnvikCredentialStore::doCryptoOpWithKey(HarnvikCredentialStore::kDecrypt, *sealed, key), plain);

  // Another volume or inode is another key, under which the text does not come back.
  for (const auto& [inode, uuid] :
       {std::pair<uint64_t, std::string>{12346, ""}, {12345, "0f2c6b1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b"}}) {
    const kestrun::Md5Digest other = HarnvikCredentialStore::uniqueIdentifierForIdentity(inode, uuid);
    // An empty result counts as different too, so this holds whether the wrong key makes the
    // cipher fail or just yields other bytes.
    EXPECT_NE(HarnvikCredentialStore::doCryptoOpWithKey(HarnvikCredentialStore::kDecrypt, *sealed, other),
              plain);
  }
}

TEST(HarnvikCredentialKeyTest, DecryptingBadLengthsFails) {
  const kestrun::Md5Digest key = HarnvikCredentialStore::uniqueIdentifierForIdentity(1, "");
  // Sealed data is one or more whole 16-byte blocks, so nothing at all, one byte too few and one
  // byte too many must each be turned down.
  for (const std::string& data : {std::string(), std::string(15, 'x'), std::string(17, 'x')}) {
    EXPECT_FALSE(HarnvikCredentialStore::doCryptoOpWithKey(HarnvikCredentialStore::kDecrypt, data, key))
        << data.size();
  }
}

class HarnvikCredentialStoreTest : public CachesTest {
 protected:
  // The fields are user id, token, token secret and user name, in that order. It returns a new
  // value, so a test can blank one field and still compare with an untouched user.
  static HarnvikCredentials ann() { return {"1001", "tok-1", "sec-1", "Ann Lee"}; }
};

TEST_F(HarnvikCredentialStoreTest, SavedUserLoadsBackFromAPrivateFile) {
  ASSERT_TRUE(HarnvikCredentialStore::saveCredentials(ann()));
  const std::string path = caches() + "/keys";
  ASSERT_EQ(HarnvikCredentialStore::filePath(), path);
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  // The mask drops the file type bits from the mode. What is left must be read and write for the
  // owner and nothing for group or others.
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  const std::optional<HarnvikCredentials> loaded = HarnvikCredentialStore::loadCredentials();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->userId, "1001");
  EXPECT_EQ(loaded->token, "tok-1");
  EXPECT_EQ(loaded->tokenSecret, "sec-1");
  EXPECT_EQ(loaded->userName, "Ann Lee");

  // The file holds exactly the one object, encrypted under this directory's key.
  const std::optional<kestrun::Md5Digest> key = HarnvikCredentialStore::uniqueIdentifierForPath(caches());
  ASSERT_TRUE(key);
  // The key is taken from the directory and not from the file, so it stays the same when a save
  // renames a new file into place.
  EXPECT_EQ(HarnvikCredentialStore::doCryptoOpWithKey(HarnvikCredentialStore::kDecrypt, readAll(path), *key),
            R"({"1001":{"token":"tok-1","token_secret":"sec-1","user_name":"Ann Lee"}})");
  // Comparing the whole list also shows that saving, asking for the path and loading wrote one
  // info line between them.
  EXPECT_EQ(log_.messages(kui::LogLevel::kInfo), std::vector<std::string>{"path: " + path});
  // Only the file is left behind: the temporary one was renamed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(caches()), {}), 1);

  HarnvikCredentialStore::clearCredentials();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(HarnvikCredentialStore::loadCredentials());
  HarnvikCredentialStore::clearCredentials();  // a missing file is no error
}

// A user name may be empty, but the user id, the token and the secret may not, and the name has to
// be valid text.
TEST_F(HarnvikCredentialStoreTest, WhatCannotBeStoredWritesNothing) {
  HarnvikCredentials nameless = ann();
  nameless.userName.clear();
  ASSERT_TRUE(HarnvikCredentialStore::saveCredentials(nameless));
  EXPECT_EQ(HarnvikCredentialStore::loadCredentials()->userName, "");
  // The file must be gone before the refused saves, or the checks that no file exists would see
  // this one.
  HarnvikCredentialStore::clearCredentials();

  HarnvikCredentials noToken = ann(), noSecret = ann(), noUser = ann(), notText = ann();
  noToken.token.clear();
  noSecret.tokenSecret.clear();
  noUser.userId.clear();
  // The bytes 0xff and 0xfe do not occur in UTF-8, so this name cannot be written as JSON text.
  notText.userName = "\xff\xfe";
  for (const HarnvikCredentials& bad : {noToken, noSecret, noUser, notText}) {
    EXPECT_FALSE(HarnvikCredentialStore::saveCredentials(bad));
    EXPECT_FALSE(std::filesystem::exists(caches() + "/keys"));
  }
}

TEST_F(HarnvikCredentialStoreTest, SavingReplacesTheEarlierUser) {
  ASSERT_TRUE(HarnvikCredentialStore::saveCredentials(ann()));
  ASSERT_TRUE(HarnvikCredentialStore::saveCredentials({"2002", "tok-2", "sec-2", "Bo"}));
  EXPECT_EQ(HarnvikCredentialStore::loadCredentials()->userId, "2002");
}

TEST_F(HarnvikCredentialStoreTest, ACopyInAnotherDirectoryReadsAsNone) {
  ASSERT_TRUE(HarnvikCredentialStore::saveCredentials(ann()));
  const std::string other = dir_.file("other-caches");
  // The copy sits under the same identifier folder, so the store finds it there and fails on the
  // key, not on a missing file.
  std::filesystem::create_directories(other + "/" + kIdentifier);
  std::filesystem::copy_file(caches() + "/keys", other + "/" + kIdentifier + "/keys");
  caches_env_.set(other);
  EXPECT_FALSE(HarnvikCredentialStore::loadCredentials());
  // Going back to the first directory shows that the failed load left the original file alone.
  caches_env_.set(dir_.file("caches"));
  EXPECT_TRUE(HarnvikCredentialStore::loadCredentials());
}

TEST_F(HarnvikCredentialStoreTest, DamagedFilesReadAsNone) {
  ASSERT_TRUE(HarnvikCredentialStore::saveCredentials(ann()));
  const std::string path = caches() + "/keys";
  const std::string good = readAll(path);
  const std::optional<kestrun::Md5Digest> key = HarnvikCredentialStore::uniqueIdentifierForPath(caches());
  // Seals a text under the directory's real key, so that those cases get through decryption and
  // fail on what the text says.
  auto sealed = [&](const std::string& text) {
    return *HarnvikCredentialStore::doCryptoOpWithKey(HarnvikCredentialStore::kEncrypt, text, *key);
  };
  // "cut short" drops exactly one block, so the length is still a multiple of 16 and a length
  // check alone would not notice. The exclusive or with 0x5a is sure to change the last byte.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() - 16)},
      {"last byte changed", good.substr(0, good.size() - 1) + static_cast<char>(good.back() ^ 0x5a)},
      {"plain text", R"({"1001":{"token":"a","token_secret":"b","user_name":"c"}})"},
      {"not JSON", sealed("token=a")},
      {"an array", sealed(R"([{"token":"a"}])")},
      {"an empty object", sealed("{}")},
  };
  for (const auto& c : cases) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the load reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    const std::optional<HarnvikCredentials> loaded = HarnvikCredentialStore::loadCredentials();
    // A changed last byte may still decrypt to valid padding; it then fails as JSON.
    EXPECT_FALSE(loaded) << c.name;
  }
}

TEST_F(HarnvikCredentialStoreTest, NoCachesDirectoryMeansNoFile) {
  // The path contains the bundle's identifier, so without a main bundle there is no path to save
  // to or load from.
  kui::Bundle::setMain(nullptr);
  EXPECT_FALSE(HarnvikCredentialStore::filePath());
  EXPECT_FALSE(HarnvikCredentialStore::saveCredentials(ann()));
  EXPECT_FALSE(HarnvikCredentialStore::loadCredentials());
}

}  // namespace
}  // namespace harnvik_test
