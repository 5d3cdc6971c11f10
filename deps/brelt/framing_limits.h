// Bounds on what a server can make the client hold in memory, and spend in time, for one frame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brelt {

// Largest frame the length decoder accepts: the inflated size of one message. The local sync
// server's largest frames outside snapshots are replies of at most 4 MiB of documents; a longer
// frame is refused as soon as its length has arrived, before any more of it is inflated or held.
inline constexpr uint32_t kDefaultMaxFrameLength = 16u * 1024 * 1024;
// Most that the parsed value of one frame may take in memory, with the parser's working stack.
// Documents take about three to five times their text.
inline constexpr size_t kDefaultMaxParsedBytes = 64u * 1024 * 1024;
// The bounds while a reply that holds a whole account is awaited: an account's snapshot comes in
// one frame (the protocol has no way to continue one), so the frame bound is what the largest
// account needs, 1 GiB for about 300,000 conversations of three e-mails, and a frame longer than
// the ordinary one parses into the ordinary bound and as much again for each whole ordinary
// length it holds (four times its length for the longest), at most this. Such a frame still
// costs memory only as its bytes arrive.
inline constexpr uint32_t kLargeReplyMaxFrameLength = 1024u * 1024 * 1024;
inline constexpr size_t kLargeReplyMaxParsedBytes =
    size_t{kLargeReplyMaxFrameLength} / kDefaultMaxFrameLength * kDefaultMaxParsedBytes;
// The inflate stage hands its output on in pieces of at most this size, so a chunk that inflates
// to a great deal costs no more than a piece before the length decoder has judged the frame.
inline constexpr size_t kInflatePieceBytes = 256u * 1024;

}  // namespace brelt
