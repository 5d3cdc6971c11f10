// Builds the server's side of the wire: frames (a 32-bit little-endian length counting its own four
// bytes, then the JSON text, no signature) fed through one zlib stream for the whole connection.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sync_peer {

class ServerStreamWriter {
 public:
  enum class Flush { kNone, kSync, kFinish };

  ServerStreamWriter();
  ~ServerStreamWriter();
  ServerStreamWriter(const ServerStreamWriter&) = delete;
  ServerStreamWriter& operator=(const ServerStreamWriter&) = delete;

  // Compresses `payload` behind its length prefix and returns the compressed bytes this produced,
  // which is little or nothing until a flush.
  std::vector<unsigned char> frame(const std::string& payload, Flush flush = Flush::kNone);
  // A frame of `length` bytes, its prefix included, whose text is `open` and then `unit` over and
  // over (the last one cut short), compressed without ever holding the whole text: the shape of a
  // compression bomb.
  std::vector<unsigned char> repeated_frame(uint32_t length, const std::string& open, const std::string& unit,
                                            Flush flush = Flush::kNone);
  std::vector<unsigned char> flush(Flush flush);
  // A frame too large to hold at once: its length prefix for `payload_size` bytes, then the
  // payload in any number of pieces through `feed`, the last one with a flush.
  std::vector<unsigned char> begin_frame(uint32_t payload_size);
  std::vector<unsigned char> feed(const void* data, size_t size, Flush flush = Flush::kNone);

 private:
  std::vector<unsigned char> deflate_bytes(const unsigned char* data, size_t size, int flush);

  z_stream stream_{};
  bool finished_ = false;
};

}  // namespace sync_peer
