// The MIME table, picture detection by content and the size text of attached files.
#include "app/bridge/file_types.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace kestrun_test {
namespace {

using kestrun::byteCountText;
using kestrun::MimeTypeTable;

TEST(MimeTypeTableTest, ParsesTypesExtensionsAndComments) {
  // The text covers runs of tabs, a trailing comment, a CRLF line end, an extension claimed twice,
  // a type without extensions and a last line with no newline.
  const MimeTypeTable table(
      "# a comment line\n"
      "application/pdf\t\t\t\tpdf\n"
      "image/jpeg jpeg jpg jpe # trailing comment\n"
      "text/plain txt\r\n"
      "text/other txt\n"
      "application/empty\n"
      "application/last ext");
  // Lookup ignores case, as JPG shows. For txt the first line that names it wins over text/other.
  // Words after a # are not taken as extensions, and a type's own name is not one either.
  const struct {
    const char* extension;
    const char* type;
  } cases[] = {
      {"pdf", "application/pdf"},  {"JPG", "image/jpeg"}, {"jpe", "image/jpeg"}, {"txt", "text/plain"},
      {"ext", "application/last"}, {"comment", ""},       {"trailing", ""},      {"", ""},
      {"application/empty", ""}};
  for (const auto& c : cases) EXPECT_EQ(table.typeForExtension(c.extension), c.type) << c.extension;
}

TEST(MimeTypeTableTest, SystemTableAndExtensionsOfPathsAndURLs) {
  EXPECT_EQ(MimeTypeTable::system().typeForExtension("pdf"), "application/pdf");
  // A query and a fragment are cut from file URLs but not from plain paths, where # and ? are
  // ordinary characters: "/a/b#1.pdf" still ends in pdf. The case of the extension is kept. A dot
  // in a directory name, at the start of a name or at its end yields none.
  const struct {
    const char* pathOrURL;
    const char* extension;
  } cases[] = {{"/home/a/report.PDF", "PDF"},
               {"file:///a/b.tar.gz", "gz"},
               {"file:///a/b.png?x=1.jpg#c.gif", "png"},
               {"/a.dir/name", ""},
               {"/a/.profile", ""},
               {"/a/name.", ""},
               {"plain.txt", "txt"},
               {"/a/b#1.pdf", "pdf"},
               {"/a/b?.pdf", "pdf"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(kestrun::pathExtension(c.pathOrURL), c.extension) << c.pathOrURL;
}

TEST(ImageTypeOfFileTest, PicturesAreKnownByTheirFirstBytes) {
  TempDir dir;
  // Contents with zero bytes are given an explicit length, since a plain literal would stop at the
  // first zero. The near misses are an unknown GIF version and a PNG signature cut short.
  const struct {
    std::string content;
    const char* type;
  } cases[] = {
      {std::string("\x89PNG\r\n\x1a\n\0\0", 10), "image/png"},
      {"\xff\xd8\xff\xe0 jfif", "image/jpeg"},
      {std::string("\0\0\0\x0cjP  \r\n\x87\n\0", 13), "image/jp2"},
      {std::string("II*\0\x08", 5), "image/tiff"},
      {std::string("MM\0*\0", 5), "image/tiff"},
      {"GIF87a...", "image/gif"},
      {"GIF89a", "image/gif"},
      {"GIF90a", ""},
      {"\x89PN", ""},
      {"%PDF-1.7", ""},
      {"", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The .dat name hints at no type, so the answer must come from the content.
    const std::string path = dir.file("f" + std::to_string(n++) + ".dat");
    std::ofstream(path, std::ios::binary) << c.content;
    EXPECT_EQ(kestrun::imageTypeOfFile(path), c.type) << path;
  }
  EXPECT_EQ(kestrun::imageTypeOfFile(dir.file("missing")), "");
  EXPECT_EQ(kestrun::imageTypeOfFile(dir.path()), "");
  // A pipe with no writer would block the reader for good.
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  EXPECT_EQ(kestrun::imageTypeOfFile(dir.file("pipe")), "");
}

TEST(ByteCountTextTest, DecimalUnitsWithOneDecimal) {
  // The unit is chosen after rounding: 999949 is 999.949 kB and shows as 999.9 kB, but 999950
  // would round to 1000.0 kB and so moves up to 1.0 MB. Units step by 1000, not 1024, and the
  // largest 64-bit count still fits, at 18.4 EB.
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0 bytes"},         {1, "1 byte"},          {999, "999 bytes"}, {1000, "1.0 kB"},
               {1536, "1.5 kB"},       {999949, "999.9 kB"},   {999950, "1.0 MB"}, {1234567, "1.2 MB"},
               {5000000000, "5.0 GB"}, {UINT64_MAX, "18.4 EB"}};
  for (const auto& c : cases) EXPECT_EQ(byteCountText(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace kestrun_test
