#include "ui/kit/file_contents.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "support/temp_dir.h"

namespace {

void write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// Bytes come back as written, NULs and all, across more than one read; the limit is inclusive.
TEST(FileContentsTest, ReadsEveryByteUpToTheLimit) {
  kestrun_test::TempDir dir;
  std::string bytes(10000, 'x');
  bytes[17] = '\0';
  bytes.back() = '\xff';
  write(dir.file("big"), bytes);
  write(dir.file("empty"), "");

  EXPECT_EQ(kui::readFileContents(dir.file("big")), bytes);
  EXPECT_EQ(kui::readFileContents(dir.file("big"), bytes.size()), bytes);
  EXPECT_EQ(kui::readFileContents(dir.file("empty")), std::string());
}

// Each failure is an empty answer with errno naming the cause.
TEST(FileContentsTest, SaysWhyAFileCannotBeRead) {
  kestrun_test::TempDir dir;
  write(dir.file("big"), std::string(10000, 'x'));
  struct Case {
    std::string path;
    size_t limit;
    int error;
  };
  const Case cases[] = {
      {dir.file("missing"), 100, ENOENT},
      {dir.path(), 100, EISDIR},
      {dir.file("big"), 9999, EFBIG},
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(kui::readFileContents(c.path, c.limit), std::nullopt) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
  }
}

}  // namespace
