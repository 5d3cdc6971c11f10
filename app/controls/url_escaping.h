// Percent escapes of UTF-8 text in URLs, and file URLs of paths. Plain functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrun {

// Escapes every byte that may not stand in a URL as it is (anything but the unreserved and the
// reserved characters of RFC 3986; "%" included, so that the text comes back unchanged) and every
// character of `alsoEscape`, as "%XX" with upper-case digits.
std::string percentEscape(std::string_view text, std::string_view alsoEscape = {});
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
