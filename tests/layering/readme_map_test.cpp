// The README's map from behaviours to files and functions points at code that exists, and the
// check finds each kind of row that has drifted.
#include "layering/readme_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/damaged_files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kestrun_test::readme_map_problems;

// A file of the temporary tree, with its folders.
void add_file(const fs::path& root, const std::string& file, const std::string& text) {
  // For a file directly in the root the parent is the root itself, and creating a folder that
  // exists is no error.
  fs::create_directories((root / file).parent_path());
  // A failed ASSERT returns from this helper only, so the calling test goes on.
  ASSERT_TRUE(kestrun_test::write_file(root / file, text)) << file;
}

TEST(ReadmeMapTest, EveryRowOfTheReadmeNamesAFunctionOfAnExistingFile) {
  // Comparing with an empty vector, not just testing for emptiness, makes a failure print the
  // stale rows.
  EXPECT_EQ(readme_map_problems(fs::path(KESTRUN_SOURCE_DIR) / "README.md", KESTRUN_SOURCE_DIR),
            std::vector<std::string>{});
}

TEST(ReadmeMapTest, NamesEachRowWhoseFileOrFunctionIsGone) {
  kestrun_test::TempDir dir;
  const fs::path root = dir.path();
  // The definition of Row::count spans lines and has two qualifiers, so both the search for the
  // closing parenthesis and the qualifier loop are needed to reach its brace. Row::undo appears
  // only as a call, where a semicolon follows the parentheses.
  add_file(root, "app/inbox/row.cpp",
           "void Row::archive() {}\n"
           "void Row::defer() { Row::undo(); }\n"
           "int Row::count(int a,\n"
           "               int b) const noexcept {\n"
           "  return a + b;\n"
           "}\n");
  // The tables before and after the one under the heading name files that do not exist. If the
  // reader started too early or ran past the blank line, their rows would show up as extra
  // problems.
  add_file(root, "README.md",
           "## Layout\n\n| file | function |\n|---|---|\n| `gone.cpp` | `gone` |\n\n"  // another table
           "### Behaviours\n\n"
           "| behaviour | file | function |\n"
           "|---|---|---|\n"
           "| archive | `app/inbox/row.cpp` | `Row::archive` |\n"
           "| defer | `app/inbox/row.cpp` | `Row::defer` |\n"
           "| count | `app/inbox/row.cpp` | `Row::count` |\n"                // over lines, qualified
           "| move to a list | `app/inbox/row.cpp` | `Row::fileInList` |\n"  // renamed away
           "| defer a little | `app/inbox/row.cpp` | `Row::def` |\n"         // a longer name's start
           "| undo | `app/inbox/row.cpp` | `Row::undo` |\n"                  // only called there
           "| search | `app/inbox/search.cpp` | `Search::start` |\n"         // moved away
           "| compose | app/compose/compose.cpp | `Compose::open` |\n"       // no backticks
           "| redo | `app/inbox/row.cpp` |\n"                                // a cell short
           "\n"
           "| after | `the/table.cpp` | `ends` |\n");
  // Problems come in the order of the rows. The first three rows hold and add nothing, and the bad
  // ones do not stop the reading.
  EXPECT_EQ(readme_map_problems(root / "README.md", root),
            (std::vector<std::string>{
                "move to a list: Row::fileInList is not defined in app/inbox/row.cpp",
                "defer a little: Row::def is not defined in app/inbox/row.cpp",
                "undo: Row::undo is not defined in app/inbox/row.cpp",
                "search: no file app/inbox/search.cpp",
                "compose: not a row of a file and a function, each in backticks",
                "redo: not a row of a file and a function, each in backticks",
            }));
}

TEST(ReadmeMapTest, AReadmeWithoutTheTableIsAProblem) {
  kestrun_test::TempDir dir;
  const fs::path root = dir.path();
  // The table alone is not enough: without the heading line it is never looked at.
  add_file(root, "no_heading.md", "# Kestrun\n\n| behaviour | file | function |\n|---|---|---|\n");
  add_file(root, "no_rows.md", "### Behaviours\n\n| behaviour | file | function |\n|---|---|---|\n\ntext\n");
  EXPECT_EQ(readme_map_problems(root / "no_heading.md", root),
            std::vector<std::string>{"no_heading.md: no \"### Behaviours\" heading"});
  // The heading row and the dashes under it are not counted as rows, which leaves none.
  EXPECT_EQ(readme_map_problems(root / "no_rows.md", root),
            std::vector<std::string>{"no_rows.md: no rows under \"### Behaviours\""});
}

}  // namespace
