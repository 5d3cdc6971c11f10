/*
 * Turns frames into the compressed bytes of one continuous zlib stream. Every method that produces
 * output goes through `deflate_bytes`, which carries the compressor's state from call to call, so
 * the returned pieces must be sent in the order they were made. Finishing the stream is final: any
 * later call that compresses or flushes throws.
 */
#include "tools/sync_peer/server_stream_writer.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace sync_peer {

namespace {

int zlib_flush(ServerStreamWriter::Flush flush) {
  switch (flush) {
    case ServerStreamWriter::Flush::kNone:
      return Z_NO_FLUSH;
    case ServerStreamWriter::Flush::kSync:
      return Z_SYNC_FLUSH;
    case ServerStreamWriter::Flush::kFinish:
      return Z_FINISH;
  }
  return Z_NO_FLUSH;
}

}  // namespace

ServerStreamWriter::ServerStreamWriter() {
  // `stream_` is zero-initialised in the class, which makes zlib use its default allocator.
  if (deflateInit(&stream_, Z_DEFAULT_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit failed");
}

ServerStreamWriter::~ServerStreamWriter() { deflateEnd(&stream_); }

std::vector<unsigned char> ServerStreamWriter::frame(const std::string& payload, Flush flush) {
  const uint32_t length = static_cast<uint32_t>(payload.size() + 4);
  std::vector<unsigned char> framed(4 + payload.size());
  // Lowest byte first: a 300-byte payload gives length 304, or 0x130, written as 30 01 00 00.
  for (int i = 0; i < 4; ++i) framed[i] = static_cast<unsigned char>(length >> (8 * i));
  std::copy(payload.begin(), payload.end(), framed.begin() + 4);
  return deflate_bytes(framed.data(), framed.size(), zlib_flush(flush));
}

std::vector<unsigned char> ServerStreamWriter::repeated_frame(uint32_t length, const std::string& open,
                                                              const std::string& unit, Flush flush) {
  // This also keeps the subtraction for `left` below from wrapping around.
  if (length < 4 + open.size() || unit.empty()) throw std::invalid_argument("no room for the frame's text");
  unsigned char prefix[4];
  for (int i = 0; i < 4; ++i) prefix[i] = static_cast<unsigned char>(length >> (8 * i));
  std::vector<unsigned char> out = deflate_bytes(prefix, 4, Z_NO_FLUSH);
  auto append = [&](const std::vector<unsigned char>& more) {
    out.insert(out.end(), more.begin(), more.end());
  };
  append(deflate_bytes(reinterpret_cast<const unsigned char*>(open.data()), open.size(), Z_NO_FLUSH));
  std::string block;
  while (block.size() < 65536) block += unit;
  for (size_t left = length - 4 - open.size(); left > 0;) {
    const size_t take = std::min(left, block.size());
    append(deflate_bytes(reinterpret_cast<const unsigned char*>(block.data()), take, Z_NO_FLUSH));
    left -= take;
  }
  append(deflate_bytes(nullptr, 0, zlib_flush(flush)));
  return out;
}

// Nothing counts the bytes that follow: the caller must feed exactly `payload_size` of them before
// starting another frame.
std::vector<unsigned char> ServerStreamWriter::begin_frame(uint32_t payload_size) {
  const uint32_t length = payload_size + 4;
  unsigned char prefix[4];
  for (int i = 0; i < 4; ++i) prefix[i] = static_cast<unsigned char>(length >> (8 * i));
  return deflate_bytes(prefix, sizeof prefix, Z_NO_FLUSH);
}

std::vector<unsigned char> ServerStreamWriter::feed(const void* data, size_t size, Flush flush) {
  return deflate_bytes(static_cast<const unsigned char*>(data), size, zlib_flush(flush));
}

std::vector<unsigned char> ServerStreamWriter::flush(Flush flush) {
  return deflate_bytes(nullptr, 0, zlib_flush(flush));
}

std::vector<unsigned char> ServerStreamWriter::deflate_bytes(const unsigned char* data, size_t size,
                                                             int flush) {
  std::vector<unsigned char> out;
  if (finished_) throw std::logic_error("the server's zlib stream has already finished");
  stream_.next_in = const_cast<unsigned char*>(data);
  stream_.avail_in = static_cast<uInt>(size);
  unsigned char buffer[16384];
  int result;
  do {
    stream_.next_out = buffer;
    stream_.avail_out = sizeof(buffer);
    result = ::deflate(&stream_, flush);
    // Z_BUF_ERROR is let through, as it only means there was nothing to do, for instance on a
    // second sync flush in a row.
    if (result == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
    out.insert(out.end(), buffer, buffer + (sizeof(buffer) - stream_.avail_out));
  } while (stream_.avail_out == 0 || stream_.avail_in > 0);
  if (result == Z_STREAM_END) finished_ = true;
  return out;
}

}  // namespace sync_peer
