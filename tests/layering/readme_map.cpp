/*
 * Checks a README's table of behaviours against the source tree and returns one text per problem.
 * The reader skips to the heading, then to the first line that starts with a pipe, and splits each
 * row into cells. A row's file is looked up under the root, and its text is searched for a
 * definition of the row's function. That search works on characters alone, without parsing C++.
 */
#include "layering/readme_map.h"

#include <cctype>
#include <fstream>
#include <optional>
#include <string>

#include "support/damaged_files.h"

namespace kestrun_test {

namespace {

// The cells of a table line "| a | b | c |", trimmed.
std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> out;
  size_t start = line.find('|');
  // Each pipe closes one cell and opens the next, so text after the last pipe is dropped.
  while (start != std::string::npos) {
    const size_t end = line.find('|', start + 1);
    if (end == std::string::npos) break;
    std::string cell = line.substr(start + 1, end - start - 1);
    const size_t first = cell.find_first_not_of(' ');
    const size_t last = cell.find_last_not_of(' ');
    out.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    start = end;
  }
  return out;
}

// std::isalnum is undefined for a negative char, which a byte of UTF-8 text can be, hence the
// cast.
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

size_t skip_space(const std::string& text, size_t at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) ++at;
  return at;
}

// Whether `text` defines `function`: the name as a whole word, its parameter list, then its body,
// after any of const, noexcept, override and final. A call, or a name the function's is only the
// start of, is no definition.
bool defines(const std::string& text, const std::string& function) {
  static const char* const kQualifiers[] = {"const", "noexcept", "override", "final"};
  for (size_t at = text.find(function); at != std::string::npos; at = text.find(function, at + 1)) {
    size_t end = at + function.size();
    // A search for "Row::def" meets "Row::defer" and is turned away by the 'e' after it. A colon
    // is no name character, so plain "defer" matches there.
    if ((at > 0 && is_name_char(text[at - 1])) || (end < text.size() && is_name_char(text[end]))) continue;
    end = skip_space(text, end);
    if (end >= text.size() || text[end] != '(') continue;
    int depth = 0;
    // Counts depth so that a nested pair, as in "(int a = f(1))", does not end the list early.
    for (; end < text.size(); ++end) {
      if (text[end] == '(') ++depth;
      if (text[end] == ')' && --depth == 0) break;
    }
    if (end >= text.size()) continue;
    end = skip_space(text, end + 1);
    // Passes repeat until one finds no qualifier, so their order in the text does not matter.
    for (bool more = true; more;) {
      more = false;
      for (const char* word : kQualifiers) {
        const size_t length = std::char_traits<char>::length(word);
        if (text.compare(end, length, word) == 0 &&
            (end + length >= text.size() || !is_name_char(text[end + length]))) {
          end = skip_space(text, end + length);
          more = true;
        }
      }
    }
    if (end < text.size() && text[end] == '{') return true;
  }
  return false;
}

// The text of a cell that is one name in backticks.
std::optional<std::string> quoted(const std::string& cell) {
  if (cell.size() < 3 || cell.front() != '`' || cell.back() != '`') return std::nullopt;
  std::string name = cell.substr(1, cell.size() - 2);
  if (name.find('`') != std::string::npos) return std::nullopt;
  return name;
}

}  // namespace

std::vector<std::string> readme_map_problems(const std::filesystem::path& readme,
                                             const std::filesystem::path& root) {
  std::ifstream in(readme);
  std::string line;
  while (std::getline(in, line) && line != kBehavioursHeading) {
  }
  if (!in) return {readme.filename().string() + ": no \"" + kBehavioursHeading + "\" heading"};
  while (std::getline(in, line) && line.rfind('|', 0) != 0) {
  }
  std::vector<std::string> problems;
  int rows = 0;
  bool header = true;
  // The stream is tested too, because a failed read at the end can leave the last row in the line,
  // and the loop would then never stop.
  for (; in && line.rfind('|', 0) == 0; std::getline(in, line)) {
    const std::vector<std::string> row = cells(line);
    // The heading row and the line under it.
    if (header || (!row.empty() && row[0].find_first_not_of("-:") == std::string::npos)) {
      header = false;
      continue;
    }
    ++rows;
    // A line with a single pipe has no cells, so the whole line names the problem.
    const std::string behaviour = row.empty() ? line : row[0];
    const std::optional<std::string> file = row.size() == 3 ? quoted(row[1]) : std::nullopt;
    const std::optional<std::string> function = row.size() == 3 ? quoted(row[2]) : std::nullopt;
    if (!file || !function) {
      problems.push_back(behaviour + ": not a row of a file and a function, each in backticks");
      continue;
    }
    if (!std::filesystem::is_regular_file(root / *file)) {
      problems.push_back(behaviour + ": no file " + *file);
      continue;
    }
    if (!defines(read_file(root / *file), *function))
      problems.push_back(behaviour + ": " + *function + " is not defined in " + *file);
  }
  // A table with only its heading rows would otherwise pass without checking anything.
  if (rows == 0)
    problems.push_back(readme.filename().string() + ": no rows under \"" + kBehavioursHeading + "\"");
  return problems;
}

}  // namespace kestrun_test
