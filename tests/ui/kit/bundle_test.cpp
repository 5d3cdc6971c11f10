// The bundle's identity, resources and the texts looked up by their English keys.
#include "ui/kit/bundle.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace {

using kui::Bundle;

// Real files in a temporary folder stand behind each lookup that succeeds, and the bundle is
// expected to hand back the full path, not only the name.
TEST(BundleTest, FindsResourcesInItsFolderOnly) {
  kestrun_test::TempDir dir;
  std::ofstream(dir.file("body.js")) << "//";
  std::ofstream(dir.file("plain")) << "x";
  Bundle bundle({"com.kestrun.mail", "2.1", "2104", dir.path()});
  EXPECT_EQ(bundle.identifier(), "com.kestrun.mail");
  EXPECT_EQ(bundle.shortVersion(), "2.1");
  EXPECT_EQ(bundle.version(), "2104");
  EXPECT_EQ(bundle.pathForResource("body", "js"), dir.file("body.js"));
  // An empty extension adds no dot, so the file is looked for as "plain" itself.
  EXPECT_EQ(bundle.pathForResource("plain", ""), dir.file("plain"));
  EXPECT_EQ(bundle.pathForResource("body", "css"), std::nullopt);
  // A name that climbs out of the folder and an absolute one both give nullopt, the same answer as
  // a missing file.
  EXPECT_EQ(bundle.pathForResource("../etc/passwd", ""), std::nullopt);
  EXPECT_EQ(bundle.pathForResource("/etc/passwd", ""), std::nullopt);
}

TEST(BundleTest, AnUnknownKeyIsItsOwnText) {
  Bundle bundle({"id", "1", "1", "/nowhere"}, {{"Mark as Spam", "Als Spam markieren"}});
  EXPECT_EQ(bundle.localizedString("Mark as Spam"), "Als Spam markieren");
  EXPECT_EQ(bundle.localizedString("Unstar"), "Unstar");

  Bundle::setMain(nullptr);
  EXPECT_EQ(kui::localized("Mark as Spam"), "Mark as Spam");
  // The main bundle is shared by the whole process, so it gets a heap copy of the local one, and
  // is cleared again below to keep later tests from finding German texts.
  Bundle::setMain(std::make_shared<Bundle>(bundle));
  EXPECT_EQ(kui::localized("Mark as Spam"), "Als Spam markieren");
  Bundle::setMain(nullptr);
}

TEST(BundleTest, StringsFilesAreReadOrRefusedWithTheirName) {
  kestrun_test::TempDir dir;
  std::ofstream(dir.file("de.json")) << R"({"Star": "Markieren", "Unstar": "Markierung entfernen"})";
  std::ofstream(dir.file("broken.json")) << R"({"Star": )";
  std::ofstream(dir.file("numbers.json")) << R"({"Star": 5})";
  auto table = Bundle::loadStrings(dir.file("de.json"));
  ASSERT_TRUE(std::holds_alternative<Bundle::StringTable>(table));
  EXPECT_EQ(std::get<Bundle::StringTable>(table).at("Unstar"), "Markierung entfernen");
  // The three refusals differ: JSON cut short, a value that is not a string, and no file at all.
  for (const char* name : {"broken.json", "numbers.json", "missing.json"}) {
    auto refused = Bundle::loadStrings(dir.file(name));
    ASSERT_TRUE(std::holds_alternative<kui::Error>(refused)) << name;
    EXPECT_NE(std::get<kui::Error>(refused).description().find(dir.file(name)), std::string::npos);
  }
}

}  // namespace
