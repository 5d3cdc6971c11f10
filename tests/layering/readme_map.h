// The README's table of behaviours names, for each thing a user does, a file and a function in it.
// The check reads that table and reports each row whose file is gone or no longer defines the
// function, so that the map is corrected in the change that moves or renames its target.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrun_test {

// The heading the table follows; the table is the first run of "|" lines after it.
inline constexpr char kBehavioursHeading[] = "### Behaviours";

// Each row of the table that no longer holds, as "<behaviour>: <what is wrong>": a row without a
// file or a function in backticks, a file that does not exist under `root`, a file that does not
// define the function as written: the name as a whole word ("Class::member" for an out-of-line
// member), its parameter list and its body, so that a call or a longer name does not count. A
// README without the heading or without rows under it is one entry.
std::vector<std::string> readme_map_problems(const std::filesystem::path& readme,
                                             const std::filesystem::path& root);

}  // namespace kestrun_test
