/*
 * Finds classes under tests/ that share a name with a class of the application. A first walk over
 * the headers in app/ maps each class name to its header; a second walk over tests/ looks up each
 * definition in that map. Both read line by line, so a definition counts only when its name and
 * the colon or brace after it share a line.
 */
#include "layering/stand_ins.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>

namespace kestrun_test {

namespace fs = std::filesystem;

namespace {

// "class Name", "struct Name final", then a base list or the body: a definition, not a declaration.
const std::regex kDefinition(R"((?:^|[\s;{}])(?:class|struct)\s+([A-Za-z_]\w*)\s*(?:final\s*)?[:{])");
// Anchored to the first column, which is what leaves indented, nested classes out.
const std::regex kTopLevelDefinition(R"(^(?:class|struct)\s+([A-Za-z_]\w*)\s*(?:final\s*)?[:{])");

template <class Visit>
void each_file(const fs::path& folder, const std::vector<std::string>& extensions, Visit visit) {
  if (!fs::is_directory(folder)) return;
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
      files.push_back(entry.path());
  }
  // Directory iteration has no set order; sorting keeps the report stable, and also which header
  // wins below, since emplace keeps the first one for a repeated name.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) visit(file);
}

}  // namespace

std::vector<std::string> stand_in_classes(const fs::path& root) {
  std::map<std::string, std::string> application;  // class name to the header that defines it
  each_file(root / "app", {".h"}, [&](const fs::path& header) {
    std::ifstream in(header);
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
      if (std::regex_search(line, match, kTopLevelDefinition))
        application.emplace(match[1].str(), fs::relative(header, root).generic_string());
    }
  });

  std::vector<std::string> found;
  each_file(root / "tests", {".h", ".cpp"}, [&](const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      // One line can hold several definitions, and each is looked up.
      for (std::sregex_iterator it(line.begin(), line.end(), kDefinition), end; it != end; ++it) {
        auto named = application.find((*it)[1].str());
        if (named == application.end()) continue;
        found.push_back(fs::relative(file, root).generic_string() + ":" + std::to_string(number) + ": defines " +
                        named->first + ", a class of " + named->second);
      }
    }
  });
  return found;
}

}  // namespace kestrun_test
