// readFileContents: the whole of a small file in one string, for every reader of one (bundle
// resources and images, system files, stored keys), with every system call checked.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>

namespace kui {

// The bytes of the file at `path`. nullopt, with errno saying why, when the file cannot be opened,
// a read fails (a directory fails with EISDIR), it holds more than `maxBytes` (EFBIG) or closing
// it fails. Reads through interruptions; safe on any thread.
std::optional<std::string> readFileContents(const std::string& path,
                                            size_t maxBytes = std::numeric_limits<size_t>::max());

}  // namespace kui
