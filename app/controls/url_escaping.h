// Percent escapes of UTF-8 text in URLs (percentEscape: app/bridge/percent_escape.h), and file URLs
// of paths. Plain functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/bridge/percent_escape.h"

namespace kestrun {

// Replaces every escape by its byte. Nothing for a "%" not followed by two hexadecimal digits or
// for bytes that are not UTF-8.
std::optional<std::string> percentUnescape(std::string_view text);
// Replaces every well-formed escape by its byte and keeps a malformed one as it stands; bytes that
// are not UTF-8 are repaired (utf8_healing.h).
std::string percentDecodeLeniently(std::string_view text);

// "file://" and the path, escaped; with a "/" at the end for a directory that lacks it.
std::string fileURLWithPath(std::string_view path, bool isDirectory = false);
// The path of a "file:" URL with an empty host or "localhost", unescaped; nothing for another URL.
// Query and fragment are not part of the path.
std::optional<std::string> pathFromFileURL(std::string_view url);

}  // namespace kestrun
