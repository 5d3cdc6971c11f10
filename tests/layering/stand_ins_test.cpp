// The tests define no class of the application's, and the check finds one that does.
#include "layering/stand_ins.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kestrun_test::stand_in_classes;

void write_source(const fs::path& root, const std::string& file, const std::string& text) {
  fs::create_directories((root / file).parent_path());
  std::ofstream(root / file) << text;
}

TEST(StandInsTest, NoTestDefinesAClassOfTheApplication) {
  EXPECT_EQ(stand_in_classes(KESTRUN_SOURCE_DIR), std::vector<std::string>{});
}

TEST(StandInsTest, FindsDefinitionsButNotDeclarationsOrNestedNames) {
  kestrun_test::TempDir dir;
  const fs::path root = dir.path();
  write_source(root, "app/compose/compose_window.h",
        "class ComposeWindow : public kui::Window {\n"
        "  struct Options {};\n"  // nested: not the application's name to guard
        "};\n"
        "struct DraftState final {\n"
        "};\n"
        "class InboxView;\n");  // a declaration names no class of this header
  write_source(root, "app/compose/compose_window.cpp", "class Helper {};\n");  // not a header
  write_source(root, "tests/app/compose/fakes.h",
        "class ComposeWindow {\n"  // a stand-in
        "};\n"
        "class InboxView : public kui::View {};\n"
        "  struct Options {};\n"
        "class Helper {};\n"
        "namespace { struct DraftState final : Base {}; }\n"
        "class ComposeWindow;\n");  // a declaration of the real one
  write_source(root, "tests/app/compose/window_test.cpp", "std::shared_ptr<ComposeWindow> window;\n");

  const std::vector<std::string> expected = {
      "tests/app/compose/fakes.h:1: defines ComposeWindow, a class of app/compose/compose_window.h",
      "tests/app/compose/fakes.h:6: defines DraftState, a class of app/compose/compose_window.h",
  };
  EXPECT_EQ(stand_in_classes(root), expected);
}

}  // namespace
