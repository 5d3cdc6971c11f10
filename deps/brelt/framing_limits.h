// Bounds on what a server can make the client hold in memory for one frame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brelt {

// Largest frame the length decoder accepts, and the most the inflate stage produces from one
// written chunk. Above these a broken or hostile server gets an error, not our memory. An account's
// snapshot comes whole in one frame (the protocol has no way to continue one), so the frame bound
// is what the largest account needs: 1 GiB holds about 300,000 conversations of three e-mails.
inline constexpr uint32_t kDefaultMaxFrameLength = 1024u * 1024 * 1024;
inline constexpr size_t kDefaultMaxInflateOutput = 64u * 1024 * 1024;

}  // namespace brelt
