// What the compose view is told about a file it attaches: the MIME type its name suggests, whether
// its content is a picture, and its size as the desktop writes sizes. Plain functions and an
// immutable table; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kestrun {

// Extensions to MIME types, in the system's mime.types format: one type a line followed by its
// extensions, separated by blanks; "#" starts a comment. An extension listed twice keeps its first
// type.
class MimeTypeTable {
 public:
  explicit MimeTypeTable(std::string_view text);
  // The table of /etc/mime.types, read once on first use; empty when the file cannot be read.
  static const MimeTypeTable& system();

  // The type of `extension` (without the dot, in any letter case); "" when it is not listed.
  std::string typeForExtension(std::string_view extension) const;

 private:
  std::unordered_map<std::string, std::string> types_;  // lower-case extension -> type
};

// The extension of a path's or URL's last component (a URL's query and fragment left out), without
// the dot; "" when the name has none or is only an extension (".profile").
std::string pathExtension(std::string_view pathOrURL);

// The picture type the file's first bytes show: "image/png", "image/jpeg", "image/jp2",
// "image/tiff" or "image/gif"; "" for anything else, for what is not a regular file (a pipe, a
// device), or when the file cannot be read.
std::string imageTypeOfFile(const std::string& path);

// A byte count in decimal units, as the desktop shows file sizes: "0 bytes", "1 byte", "999 bytes",
// then one decimal in kB, MB, GB, TB, PB or EB (1,536 bytes read "1.5 kB").
std::string byteCountText(uint64_t bytes);

}  // namespace kestrun
