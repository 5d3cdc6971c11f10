#include "brelt/length_decoder.h"

#include <algorithm>
#include <string>
#include <utility>

namespace brelt {

LengthDecoder::LengthDecoder(uint32_t max_frame_length) : max_frame_length_(max_frame_length) {}

void LengthDecoder::_write(bytes&& chunk) {
  size_t offset = 0;
  while (!failed_ && offset < chunk.size()) {
    if (prefix_size_ < 4) {
      while (prefix_size_ < 4 && offset < chunk.size()) prefix_[prefix_size_++] = chunk[offset++];
      if (prefix_size_ < 4) return;
      frame_length_ = static_cast<uint32_t>(prefix_[0]) | static_cast<uint32_t>(prefix_[1]) << 8 |
                      static_cast<uint32_t>(prefix_[2]) << 16 | static_cast<uint32_t>(prefix_[3]) << 24;
      if (frame_length_ < 4 || frame_length_ > max_frame_length_) {
        failed_ = true;
        const bool short_frame = frame_length_ < 4;
        _notify_read_error(NetworkError(
            frame_length_, short_frame ? "FRAME_TOO_SHORT" : "FRAME_TOO_LONG",
            short_frame ? "frame length does not cover its own four bytes"
                        : "frame length exceeds " + std::to_string(max_frame_length_) + " bytes"));
        return;
      }
    }
    const size_t payload = frame_length_ - 4;
    const size_t take = std::min<size_t>(payload - pending_.size(), chunk.size() - offset);
    // Up to the ordinary frame bound the vector grows by doubling from what has arrived, so a
    // declared length costs nothing by itself. Past it the sender has shown this many bytes, and
    // the rest is reserved at once: a large frame is then copied once more, not moved at every
    // doubling, while a hostile length still costs at most about twice what was really sent.
    if (pending_.size() >= kDefaultMaxFrameLength && pending_.capacity() < payload) {
      pending_.reserve(payload);
    }
    const bool first = pending_.empty();
    pending_.insert(pending_.end(), chunk.begin() + static_cast<std::ptrdiff_t>(offset),
                    chunk.begin() + static_cast<std::ptrdiff_t>(offset + take));
    offset += take;
    if (check_ && take > 0) {
      std::optional<Error> refused =
          check_(pending_.data() + pending_.size() - take, take, first, static_cast<uint32_t>(payload));
      if (refused) {
        failed_ = true;
        pending_ = bytes();
        _notify_read_error(std::move(*refused));
        return;
      }
    }
    if (pending_.size() < payload) return;
    prefix_size_ = 0;
    frame_length_ = 0;
    _notify_data(std::exchange(pending_, bytes()));
  }
}

void LengthDecoder::_end() {
  if (failed_) return;
  if (prefix_size_ > 0) {
    failed_ = true;
    const size_t held = prefix_size_ + pending_.size();
    _notify_read_error(
        NetworkError(static_cast<int64_t>(held), "FRAME_TRUNCATED",
                     "the input ended inside a frame, " + std::to_string(held) + " bytes into it"));
    return;
  }
  _notify_end();
}

}  // namespace brelt
