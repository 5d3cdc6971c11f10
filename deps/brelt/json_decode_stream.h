// Parses each chunk as one JSON value. A large array in a chunk is left as the text of its items
// (see Json::parse_shared): the value then holds the chunk's buffer until it is dropped, and a
// consumer that takes the items one at a time builds one at a time, so a large frame such as an
// account's snapshot costs little more than its text.
#pragma once

#include <cstddef>

#include "brelt/framing_limits.h"
#include "brelt/streams.h"
#include "jsonette/json.h"

namespace brelt {

class JsonDecodeStream : public WritableStream<bytes>, public ReadableStream<jsonette::Json> {
 public:
  // A value that would take more than `max_value_bytes` in memory is refused as it is parsed.
  explicit JsonDecodeStream(size_t max_value_bytes = kDefaultMaxParsedBytes)
      : max_value_bytes_(max_value_bytes) {}

  // Takes effect at the next value.
  void set_max_value_bytes(size_t max_value_bytes) { max_value_bytes_ = max_value_bytes; }

 protected:
  // Text that does not parse, or whose value would be too large, is reported as a read error
  // "JSON_DECODE_ERROR" carrying the parser's message. The stream then delivers nothing more: the owner takes
  // the error as the end of the connection, and values that came after a lost one would be out of order for
  // it.
  void _write(bytes&& chunk) override;
  void _end() override;

 private:
  size_t max_value_bytes_;
  bool failed_ = false;
};

}  // namespace brelt
