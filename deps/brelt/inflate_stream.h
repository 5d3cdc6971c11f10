// Inflates the server's byte stream, which is one zlib stream for the whole connection, and passes
// on what each written chunk yields, in pieces of bounded size. Frame boundaries are not its
// concern.
#pragma once

#include <zlib.h>

#include <cstddef>

#include "brelt/framing_limits.h"
#include "brelt/streams.h"

namespace brelt {

class InflateStream : public WritableStream<bytes, CompressionError>,
                      public ReadableStream<bytes, CompressionError> {
 public:
  explicit InflateStream(size_t piece = kInflatePieceBytes);
  ~InflateStream() override;

  // Inflates nothing more, the rest of a chunk being inflated included, and reports nothing: the
  // owner calls it when a later stage failed, from inside the data callback.
  void stop() { failed_ = true; }

 protected:
  // Output goes on in pieces of at most `piece` bytes as it is produced. A zlib failure is
  // reported once (Z_MEM_ERROR as a read error, every other as a write error); the output of the
  // chunk from that point is dropped and so is all later input: bytes after a gap would only be
  // misread as frames. The end of the zlib stream calls `on_end`, once. An end of the input
  // before the end of the zlib stream is a read error "TRUNCATED", not an end: the server's last
  // frames may be missing.
  void _write(bytes&& input) override;
  void _end() override;

 private:
  void fail(int result);

  z_stream zstream_{};
  bool initialized_ = false;
  bool failed_ = false;    // failed or stopped
  bool finished_ = false;  // the zlib stream has ended and `on_end` was called
  size_t piece_;
};

}  // namespace brelt
