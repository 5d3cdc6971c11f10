#include "brelt/inflate_stream.h"

#include <algorithm>
#include <string>

#include "brelt/log.h"

namespace brelt {

namespace {

constexpr const char* kLogTag = "InflateStream";

const char* zlib_tag(int result) {
  switch (result) {
    case Z_NEED_DICT:
      return "Z_NEED_DICT";
    case Z_ERRNO:
      return "Z_ERRNO";
    case Z_STREAM_ERROR:
      return "Z_STREAM_ERROR";
    case Z_DATA_ERROR:
      return "Z_DATA_ERROR";
    case Z_MEM_ERROR:
      return "Z_MEM_ERROR";
    case Z_VERSION_ERROR:
      return "Z_VERSION_ERROR";
  }
  return "UNKNOWN";
}

}  // namespace

InflateStream::InflateStream(size_t piece) : piece_(piece) {
  if (inflateInit(&zstream_) == Z_OK) {
    initialized_ = true;
  } else {
    log_error(kLogTag, "could not be initialized");
  }
}

InflateStream::~InflateStream() {
  if (initialized_ && inflateEnd(&zstream_) != Z_OK) log_error(kLogTag, "could not be destroyed");
}

void InflateStream::fail(int result) {
  failed_ = true;
  CompressionError error(result, zlib_tag(result));
  if (result == Z_MEM_ERROR) {
    _notify_read_error(error);
  } else {
    _notify_write_error(error);
  }
}

void InflateStream::_write(bytes&& input) {
  if (failed_ || finished_ || input.empty()) return;
  if (!initialized_) {
    fail(Z_STREAM_ERROR);
    return;
  }
  const size_t n = input.size();
  zstream_.next_in = input.data();
  zstream_.avail_in = static_cast<uInt>(n);
  // The first piece is three times the input; each full piece goes on at once and the next is
  // twice as large, up to `piece_`. So the first bytes of a chunk reach the next stage early (which
  // may refuse them before more is inflated), and a chunk that inflates to a great deal goes on in
  // large pieces, none copied to grow.
  bytes output(std::min(n * 3, piece_));
  size_t produced = 0;
  int result;
  for (;;) {
    zstream_.next_out = output.data() + produced;
    zstream_.avail_out = static_cast<uInt>(output.size() - produced);
    result = inflate(&zstream_, Z_SYNC_FLUSH);
    produced = output.size() - zstream_.avail_out;
    if (result != Z_OK && result != Z_BUF_ERROR && result != Z_STREAM_END) {
      fail(result);
      return;
    }
    // Room left over once the input is used up (or no progress is possible) means zlib has given
    // everything this input yields.
    const bool drained = result == Z_STREAM_END ||
                         (zstream_.avail_out != 0 && (zstream_.avail_in == 0 || result == Z_BUF_ERROR));
    if (drained) break;
    if (zstream_.avail_out != 0) continue;
    const size_t next = std::min(output.size() * 2, piece_);
    _notify_data(std::move(output));
    if (failed_) return;  // stopped by the owner
    output = bytes(next);
    produced = 0;
  }
  output.resize(produced);
  _notify_data(std::move(output));
  if (result == Z_STREAM_END && !failed_) {
    finished_ = true;
    _notify_end();
  }
}

void InflateStream::_end() {
  if (finished_ || failed_) return;
  failed_ = true;
  _notify_read_error(
      CompressionError(0, "TRUNCATED", "the input ended before the end of the compressed stream"));
}

}  // namespace brelt
