// Percent escapes of UTF-8 text in URLs: the attachment links, and the URL helpers of the layers
// above. Plain functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace kestrun {

// Escapes every byte that may not stand in a URL as it is (anything but the unreserved and the
// reserved characters of RFC 3986; "%" included, so that the text comes back unchanged) and every
// character of `alsoEscape`, as "%XX" with upper-case digits.
std::string percentEscape(std::string_view text, std::string_view alsoEscape = {});

// What a path escapes besides: a "?", "#", "[" or "]" in a file name would end the path early.
inline constexpr std::string_view kPathEscapes = "?#[]";

// Every reserved character: escaping them besides leaves only the unreserved ones (letters,
// digits, "-", ".", "_", "~") as they are, as a URL parameter or an OAuth signature needs.
inline constexpr std::string_view kReservedEscapes = ":/?#[]@!$&'()*+,;=";

}  // namespace kestrun
