// Splits a byte stream into frames: a 32-bit little-endian length that counts its own four bytes,
// then the payload. Passes on each payload, without the length, however the bytes were split
// across writes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "brelt/framing_limits.h"
#include "brelt/streams.h"

namespace brelt {

class LengthDecoder : public WritableStream<bytes>, public ReadableStream<bytes> {
 public:
  explicit LengthDecoder(uint32_t max_frame_length = kDefaultMaxFrameLength);

  // Takes effect at the next length read; a frame whose length has arrived keeps its judgement.
  void set_max_frame_length(uint32_t max_frame_length) { max_frame_length_ = max_frame_length; }

  // Sees each piece of a frame's payload as it arrives, before the frame is whole: `first` for a
  // frame's first piece, `payload_size` its whole length. An error it returns refuses the frame
  // there, as a read error, and everything after it is dropped.
  using PayloadCheck = std::function<std::optional<Error>(const unsigned char* data, size_t size, bool first,
                                                          uint32_t payload_size)>;
  void set_payload_check(PayloadCheck check) { check_ = std::move(check); }

 protected:
  // A length below 4 ("FRAME_TOO_SHORT") or above the maximum ("FRAME_TOO_LONG") cannot start a
  // frame we will read: it is reported once as a read error and everything after it is dropped,
  // since no later byte can be trusted to start a frame.
  void _write(bytes&& chunk) override;
  // Bytes of an unfinished frame at the end are a read error "FRAME_TRUNCATED" in place of the
  // end.
  void _end() override;

 private:
  uint32_t max_frame_length_;
  unsigned char prefix_[4] = {};
  uint32_t prefix_size_ = 0;   // length bytes of the current frame so far
  uint32_t frame_length_ = 0;  // known once all four length bytes have arrived
  // The current frame's text so far, copied in as it comes. It grows by doubling from what has
  // arrived until kDefaultMaxFrameLength bytes of the frame are here, and only then is room for
  // the whole declared length reserved: reserved room counts against an address-space limit even
  // untouched, so a length that is declared but not sent must not claim it, while a large frame
  // that does arrive is moved at most up to that point and copied once after it.
  bytes pending_;
  PayloadCheck check_;
  bool failed_ = false;
};

}  // namespace brelt
