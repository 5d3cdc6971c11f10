/*
 * Checks a bundle's resource files against a list of MD5 digests, first with a small bundle
 * written into a temporary folder, then with the bundle the build produced. Every kind of damage
 * is applied to a state that passes, so a failed check comes from that one change.
 */
#include "app/controls/integrity_checker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace kestrun {
namespace {

namespace fs = std::filesystem;

// Replaces the whole content of the file. Binary mode keeps a line feed as one byte on every
// platform, which matters because the digest covers the exact bytes. The stream closes on return,
// so a check that follows reads the full content.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

kui::Bundle bundleAt(const std::string& folder) { return kui::Bundle(kui::BundleInfo{"id", "1", "1", folder}); }

class IntegrityCheckerTest : public ::testing::Test {
 protected:
  IntegrityCheckerTest() {
    writeFile(dir_.file("body.css"), "p { margin: 0; }\n");
    writeFile(dir_.file("compose.css.txt"), "");
  }

  kestrun_test::TempDir dir_;
  // One digest is in lower case and the other in upper case, so the comparison has to accept both.
  std::vector<ResourceDigest> digests_ = {{"body.css", "292af459cbe0fdb4d4cd50608453cb50"},
                                          {"compose.css.txt", "D41D8CD98F00B204E9800998ECF8427E"}};
};

TEST_F(IntegrityCheckerTest, FilesAsShippedPass) {
  EXPECT_TRUE(KTIntegrityChecker::checkIntegrity(bundleAt(dir_.path()), digests_));
  // With an empty list there is nothing to compare, and the check passes.
  EXPECT_TRUE(KTIntegrityChecker::checkIntegrity(bundleAt(dir_.path()), {}));
}

TEST_F(IntegrityCheckerTest, AChangedMissingOrBadlyListedResourceFails) {
  struct Case {
    const char* what;
    std::function<void()> damage;
  };
  // The lambdas capture by reference and run only in the loop below, so each one damages the
  // fixture's files or digests at its own turn.
  const Case cases[] = {
      {"one byte changed", [&] { writeFile(dir_.file("body.css"), "p { margin: 1; }\n"); }},
      {"a byte added to an empty file", [&] { writeFile(dir_.file("compose.css.txt"), " "); }},
      {"the empty file removed", [&] { fs::remove(dir_.file("compose.css.txt")); }},
      {"the style sheet removed", [&] { fs::remove(dir_.file("body.css")); }},
      {"a stored digest too short", [&] { digests_[0].md5.pop_back(); }},
      {"a stored digest with a stray character", [&] { digests_[0].md5[31] = 'g'; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two of the cases change the digests rather than a file, so the list is copied before the
    // damage and put back after it, along with both files.
    std::vector<ResourceDigest> kept = digests_;
    c.damage();
    EXPECT_FALSE(KTIntegrityChecker::checkIntegrity(bundleAt(dir_.path()), digests_));
    digests_ = kept;
    writeFile(dir_.file("body.css"), "p { margin: 0; }\n");
    writeFile(dir_.file("compose.css.txt"), "");
  }
}

TEST(BuiltBundleTest, TheBundleAsBuiltPassesAndAChangedCopyFails) {
  const std::vector<ResourceDigest>& shipped = KTIntegrityChecker::shippedDigests();
  for (const ResourceDigest& entry : shipped) {
    EXPECT_EQ(entry.md5.size(), 32u) << entry.resource;
  }
  EXPECT_TRUE(KTIntegrityChecker::checkIntegrity(bundleAt(KESTRUN_BUNDLE_RESOURCES), shipped));

  kui::Bundle::setMain(std::make_shared<kui::Bundle>(kui::BundleInfo{"id", "1", "1", KESTRUN_BUNDLE_RESOURCES}));
  EXPECT_TRUE(KTIntegrityChecker::checkIntegrity());
  kui::Bundle::setMain(nullptr);
  // Without a main bundle the check can pass only if no digests are shipped, so the expected
  // result depends on the list.
  EXPECT_EQ(KTIntegrityChecker::checkIntegrity(), shipped.empty());

  // Each shipped resource, changed by one byte in a copy of the bundle, fails the check.
  for (const ResourceDigest& entry : shipped) {
    // A fresh copy for each resource, so that exactly one file differs from the built bundle.
    kestrun_test::TempDir copy;
    fs::copy(KESTRUN_BUNDLE_RESOURCES, copy.path(), fs::copy_options::recursive);
    std::fstream file(copy.file(entry.resource), std::ios::in | std::ios::out | std::ios::binary);
    char first = 0;
    file.get(first);
    // Reading moved the file position on by one, so it goes back to 0 to overwrite the same byte;
    // a file stream also needs a seek between a read and a write. Flipping the lowest bit always
    // gives a different byte, for example 0x70 becomes 0x71.
    file.seekp(0);
    file.put(static_cast<char>(first ^ 1));
    // Closing flushes the changed byte to disk before the check opens the file.
    file.close();
    EXPECT_FALSE(KTIntegrityChecker::checkIntegrity(bundleAt(copy.path()), shipped)) << entry.resource;
  }
}

}  // namespace
}  // namespace kestrun
