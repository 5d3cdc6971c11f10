// Small file helpers of the ledger's tests: gzip files written and read whole, plain files, and
// a folder's names.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/analytics/ledger/file_functions.h"

namespace ledger_test {

// Writes test input and reads results back, either compressed through zlib or byte for byte, with
// gzip reading done by the ledger's own function so that the tests exercise it too.
inline void write_gzip(const std::string& path, const std::string& text, const char* mode = "wb") {
  gzFile file = gzopen(path.c_str(), mode);
  ASSERT_NE(file, nullptr) << path;
  // gzwrite also returns 0 for an error, so an empty text is left out and gives a gzip file
  // without content.
  if (!text.empty()) {
    ASSERT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
  }
  ASSERT_EQ(gzclose(file), Z_OK);
}

// A failed read is recorded but does not end the test; the caller goes on with whatever text was
// read.
inline std::string read_gzip(const std::string& path) {
  std::string text;
  EXPECT_EQ(libledger::read_gzip_file(path, &text), 0) << path;
  return text;
}

inline void write_plain(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string read_plain(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace ledger_test
