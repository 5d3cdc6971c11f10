/*
 * Works out what to say about a file from three independent sources: its name, its first bytes and
 * its size. pathExtension cuts the extension from a path or URL, and MimeTypeTable looks an
 * extension up in a map filled when the table is made. imageTypeOfFile ignores the name and
 * compares the file's head with a list of signatures. A type or extension that is not found is an
 * empty string, not an error.
 */
#include "app/bridge/file_types.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace kestrun {

namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char above 0x7F can have.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The words of one line, up to a comment.
std::vector<std::string_view> wordsOf(std::string_view line) {
  line = line.substr(0, line.find('#'));
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && isBlank(line[at])) ++at;
    size_t end = at;
    while (end < line.size() && !isBlank(line[end])) ++end;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

struct Signature {
  std::string_view type;
  std::string_view bytes;
};

// Tested in this order; the longest is the JPEG 2000 box.
constexpr size_t kLongestSignature = 12;
// The lengths are written out because some signatures contain zero bytes, at which a string_view
// made from the bare literal would stop. An entry longer than kLongestSignature could not match,
// as no more bytes than that are read.
constexpr std::array<Signature, 7> kSignatures = {{
    {"image/png", std::string_view("\x89PNG\r\n\x1a\n", 8)},
    {"image/jpeg", std::string_view("\xff\xd8\xff", 3)},
    {"image/jp2", std::string_view("\x00\x00\x00\x0cjP  \r\n\x87\n", 12)},
    {"image/tiff", std::string_view("II*\x00", 4)},
    {"image/tiff", std::string_view("MM\x00*", 4)},
    {"image/gif", std::string_view("GIF87a", 6)},
    {"image/gif", std::string_view("GIF89a", 6)},
}};

}  // namespace

MimeTypeTable::MimeTypeTable(std::string_view text) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::vector<std::string_view> words = wordsOf(text.substr(0, end));
    // The first word is the type, so the extensions start at 1 and a type alone adds nothing.
    // emplace leaves an existing key untouched, which makes the first listing win.
    for (size_t i = 1; i < words.size(); ++i) types_.emplace(lowered(words[i]), std::string(words[0]));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

const MimeTypeTable& MimeTypeTable::system() {
  static const MimeTypeTable table([] {
    std::ifstream file("/etc/mime.types", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }());
  return table;
}

std::string MimeTypeTable::typeForExtension(std::string_view extension) const {
  if (extension.empty()) return "";
  const auto found = types_.find(lowered(extension));
  return found == types_.end() ? "" : found->second;
}

namespace {

// Whether the text begins with a URL scheme ("file:", "https:").
bool hasScheme(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (char c : text.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return std::isalpha(static_cast<unsigned char>(text[0])) != 0;
}

}  // namespace

std::string pathExtension(std::string_view pathOrURL) {
  // A path may hold "?" and "#" in its names; in a URL they end the path.
  if (hasScheme(pathOrURL)) pathOrURL = pathOrURL.substr(0, pathOrURL.find_first_of("?#"));
  const size_t slash = pathOrURL.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? pathOrURL : pathOrURL.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  // The last dot counts: "archive.tar.gz" gives "gz", and a name ending in a dot gives "".
  return std::string(name.substr(dot + 1));
}

std::string imageTypeOfFile(const std::string& path) {
  // Opening a pipe or a device could block the main thread or never end.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return "";
  std::ifstream file(path, std::ios::binary);
  std::array<char, kLongestSignature> head{};
  file.read(head.data(), head.size());
  const std::string_view read(head.data(), static_cast<size_t>(file.gcount()));
  for (const Signature& signature : kSignatures) {
    // A file shorter than the signature gives a shorter substr, which cannot be equal, so short
    // and empty files fall through.
    if (read.substr(0, signature.bytes.size()) == signature.bytes) return std::string(signature.type);
  }
  return "";
}

std::string byteCountText(uint64_t bytes) {
  if (bytes == 1) return "1 byte";
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  static constexpr std::array<const char*, 6> kUnits = {"kB", "MB", "GB", "TB", "PB", "EB"};
  uint64_t unit = 1000;
  size_t index = 0;
  // Tenths of the unit, rounded half up; a value that rounds to 1000 is written in the next unit.
  auto tenths = [&bytes](uint64_t of) {
    const uint64_t tenth = of / 10;
    const uint64_t half = tenth / 2;
    return bytes > UINT64_MAX - half ? bytes / tenth : (bytes + half) / tenth;
  };
  // 999,950 bytes give (999950 + 50) / 100 = 10000 tenths of a kB, so the loop moves on and the
  // text is "1.0 MB", not "1000.0 kB"; 999,949 bytes stay at "999.9 kB". The index test ends the
  // climb at EB.
  while (index + 1 < kUnits.size() && tenths(unit) >= 10000) {
    unit *= 1000;
    ++index;
  }
  const uint64_t value = tenths(unit);
  return std::to_string(value / 10) + "." + std::to_string(value % 10) + " " + kUnits[index];
}

}  // namespace kestrun
