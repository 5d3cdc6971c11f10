// Settings in a JSON file: typed reads, atomic rewrites, and a damaged file moved aside.
#include "ui/kit/defaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/damaged_files.h"
#include "support/temp_dir.h"
#include "ui/kit/testing/log_capture.h"

namespace {

using kui::Defaults;
namespace fs = std::filesystem;

// The setters return an optional error, so EXPECT_FALSE on one means that the change was written.
// The first object is gone before the second opens the folder, so what is read back can only come
// from the file.
TEST(DefaultsTest, ValuesSurviveARestart) {
  kestrun_test::TempDir dir;
  std::string folder = dir.file("config/kestrun");  // made on the first change
  {
    Defaults defaults(folder);
    EXPECT_FALSE(defaults.loadError());
    // Opening settings writes nothing, and a missing file is no load error.
    EXPECT_FALSE(fs::exists(defaults.path()));
    EXPECT_FALSE(defaults.setBool("autoSwipeEnabled", true));
    EXPECT_FALSE(defaults.setInteger("sidebarWidth", 192));
    EXPECT_FALSE(defaults.setDouble("splitRatio", 0.375));
    EXPECT_FALSE(defaults.setString("signature", "Sent from Kestrun ✉"));
    EXPECT_FALSE(defaults.setObject("windowFrame", jsonette::Json::array{10, 20, 1280, 860}));
    // Written and then removed, so that the reopened settings show the removal reached the file
    // too.
    EXPECT_FALSE(defaults.setString("gone", "soon"));
    EXPECT_FALSE(defaults.remove("gone"));
  }
  Defaults reopened(folder);
  EXPECT_FALSE(reopened.loadError());
  EXPECT_TRUE(reopened.boolForKey("autoSwipeEnabled"));
  EXPECT_EQ(reopened.integerForKey("sidebarWidth"), 192);
  // 0.375 is 3/8, exact in binary, so comparing with plain equality is sound.
  EXPECT_EQ(reopened.doubleForKey("splitRatio"), 0.375);
  EXPECT_EQ(reopened.stringForKey("signature"), "Sent from Kestrun ✉");
  EXPECT_EQ(reopened.objectForKey("windowFrame"), (jsonette::Json::array{10, 20, 1280, 860}));
  EXPECT_FALSE(reopened.hasKey("gone"));
  // No temporary file is left beside the settings.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(DefaultsTest, ReadsAsAnotherTypeGiveTheFallbackExceptBetweenNumbersAndBooleans) {
  kestrun_test::TempDir dir;
  Defaults defaults(dir.path());
  defaults.setString("text", "5");
  defaults.setInteger("count", 3);
  defaults.setBool("flag", true);
  // Text is not parsed as a number: "5" gives the fallback. Between numbers and booleans there is
  // a conversion, so 3 reads as true and true as 1.
  EXPECT_EQ(defaults.integerForKey("text", -1), -1);
  EXPECT_FALSE(defaults.boolForKey("text"));
  EXPECT_EQ(defaults.stringForKey("count"), std::nullopt);
  EXPECT_TRUE(defaults.boolForKey("count"));
  EXPECT_EQ(defaults.integerForKey("flag"), 1);
  EXPECT_EQ(defaults.doubleForKey("missing", 2.5), 2.5);
  EXPECT_TRUE(defaults.objectForKey("missing").is_null());
}

TEST(DefaultsTest, ADamagedFileIsMovedAsideReportedAndReplaced) {
  kestrun_test::TempDir dir;
  std::string path = dir.file("defaults.json");
  // Three kinds of damage: an object cut short, valid JSON that is not an object, and bytes that
  // are not JSON at all.
  for (const char* damaged : {"{\"sidebarWidth\": 19", "[1, 2, 3]", "\xff\xfe garbage"}) {
    SCOPED_TRACE(damaged);
    std::ofstream(path, std::ios::trunc) << damaged;
    // Has to exist before the settings do, since the file is read and the error logged while they
    // are constructed.
    kui::testing::LogCapture log;
    Defaults defaults(dir.path());
    ASSERT_TRUE(defaults.loadError());
    EXPECT_EQ(defaults.loadError()->code, Defaults::kDamaged);
    std::string moved = defaults.loadError()->info.at(Defaults::kMovedToKey);
    EXPECT_EQ(kestrun_test::read_file(moved), damaged);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(log.messages(kui::LogLevel::kError), std::vector<std::string>{defaults.loadError()->description()});
    // The settings start empty and can be written again.
    EXPECT_FALSE(defaults.hasKey("sidebarWidth"));
    EXPECT_FALSE(defaults.setInteger("sidebarWidth", 200));
    // A second object reads the file afresh, which proves that the new value was saved and not
    // just held in memory.
    EXPECT_EQ(Defaults(dir.path()).integerForKey("sidebarWidth"), 200);
    fs::remove(path);
  }
  // Each damaged file kept its own name.
  EXPECT_TRUE(fs::exists(path + ".damaged"));
  // A number is added when the name is taken, so a later damaged file does not overwrite an
  // earlier one.
  EXPECT_TRUE(fs::exists(path + ".damaged-2"));
  EXPECT_TRUE(fs::exists(path + ".damaged-3"));
}

TEST(DefaultsTest, AChangeThatCannotBeWrittenStaysInMemoryAndIsReported) {
  kestrun_test::TempDir dir;
  std::string folder = dir.file("kestrun");
  Defaults defaults(folder);
  ASSERT_FALSE(defaults.setInteger("kept", 1));
  // The settings folder is taken by a file: nothing can be written there.
  fs::remove_all(folder);
  // A plain file now has the folder's name, so the folder cannot be made again and the write has
  // to fail.
  std::ofstream(folder) << "not a folder";
  kui::testing::LogCapture log;
  std::optional<kui::Error> error = defaults.setInteger("kept", 2);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, Defaults::kUnwritable);
  EXPECT_EQ(log.messages(kui::LogLevel::kError), std::vector<std::string>{error->description()});
  // The new value counts in memory although the caller was told that it could not be saved.
  EXPECT_EQ(defaults.integerForKey("kept"), 2);
  EXPECT_EQ(kestrun_test::read_file(folder), "not a folder");
}

TEST(DefaultsTest, TheStandardDirectoryFollowsXdgConfigHome) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied at once, because setenv may invalidate the pointer that getenv returned. The pointer
  // itself is used later only to tell unset from set.
  std::string restore = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
  EXPECT_EQ(Defaults::standardDirectory(), "/tmp/xdg/kestrun");
  ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
  // A relative path is passed over in favour of .config under the home folder.
  EXPECT_EQ(Defaults::standardDirectory(), std::string(std::getenv("HOME")) + "/.config/kestrun");
  if (saved) {
    ::setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

TEST(DefaultsTest, TheStandardSettingsAreMadeOnceOverTheStandardDirectoryAndReplaceable) {
  kestrun_test::TempDir dir;
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  std::string restore = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  // Drops any settings that an earlier test left as the standard ones; otherwise the changed
  // variable would not be looked at.
  Defaults::setStandard(nullptr);

  std::shared_ptr<Defaults> standard = Defaults::standard();
  EXPECT_EQ(standard->path(), dir.path() + "/kestrun/defaults.json");
  EXPECT_EQ(Defaults::standard(), standard);
  EXPECT_FALSE(standard->setString("key", "kept"));

  auto own = std::make_shared<Defaults>(dir.file("own"));
  Defaults::setStandard(own);
  EXPECT_EQ(Defaults::standard(), own);
  // Dropped: the next use reads the file again.
  Defaults::setStandard(nullptr);
  // The first object is still held by the local pointer, so the new one cannot have its address by
  // chance.
  EXPECT_NE(Defaults::standard(), standard);
  EXPECT_EQ(Defaults::standard()->stringForKey("key"), "kept");

  // Dropped before the variable is restored, so later tests do not keep settings in a folder about
  // to be deleted.
  Defaults::setStandard(nullptr);
  if (saved) {
    ::setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
