// Small conversions that the bridge, the value classes and the views share: URL query strings to
// dictionaries and values to query text, URL parameter escaping, MIME types and file extensions,
// an e-mail address check, Unicode white space and trimming, contact-name cleaning, an MD5 hex
// digest, newline to HTML line-break conversion and the user's double-click interval. UTF-8 repair
// is in utf8_healing.h.
//
// Plain functions over UTF-8 strings; any thread (the views call them on the main thread).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ui/kit/defaults.h"

namespace kestrun {

// "a=1&b=&c" gives a: "1", b: "", c: "". A part splits at its first "=" ("x=1=2" gives x: "1=2");
// a later part replaces an earlier one of the same key; key and value are percent-unescaped, and a
// part that cannot be unescaped is left out. An empty query gives the empty key with "".
std::map<std::string, std::string> dictionaryFromURLQuery(const std::string& query);
// Escaped for a query value: what may not stand in a URL, "#", "&", "+", "[" and "]" as escapes,
// and each space as "+".
std::string encodedAsURLQueryValue(const std::string& value);
// Escaped for a URL parameter: what may not stand in a URL and each of :/=,!$&'"()*+;[]@#?.
std::string encodedURLParameterString(const std::string& value);
// Every percent escape replaced by its character (URL escapes, despite the name, not HTML
// entities); a malformed escape stays as it is.
std::string decodeHTMLString(const std::string& text);

// From the system's table of MIME types (/etc/mime.types): a type's preferred extension, and the
// type of an extension (in any letter case). Nothing when the table does not know it.
std::optional<std::string> fileExtensionForMimeType(const std::string& mimeType);
std::optional<std::string> mimeTypeForFileExtension(const std::string& extension);

// Whether the whole string is one e-mail address (letters in any case): a local part of atoms
// (letters, digits and !#$%&'*+/=?^_`{|}~-) joined by single dots, "@", then two or more labels
// (letters, digits and inner hyphens) joined by dots. Linear in the length.
bool stringIsValidEmailAddress(const std::string& string);
// Whether the URL's scheme is "mailto", in any letter case as schemes go.
bool hasMailtoScheme(std::string_view url);
// The scheme a URL begins with, in lower case: a letter, then letters, digits, "+", "-" or ".",
// up to the first ":"; none when the text does not begin so.
std::optional<std::string> urlScheme(std::string_view url);
// The bytes of the white space or line break character that starts at byte `at`, or 0: Unicode's
// white space (spaces, tabs, line breaks, the no-break, typographic and ideographic spaces). The
// zero-width space and the byte-order mark are not white space.
size_t whiteSpaceLength(std::string_view text, size_t at);
// Without the white space and line breaks (whiteSpaceLength) at both ends.
std::string trimmedOfWhiteSpaceAndLineBreaks(std::string_view text);
// Trimmed of white space and line breaks at both ends, without backslashes or double quotes.
std::string sanitizedContactNameString(const std::string& name);
// 32 lower-case hexadecimal digits of the MD5 of the string's bytes up to its first zero byte.
std::string md5(const std::string& string);
// Each line break character (line feed, carriage return, vertical tab, form feed, U+0085, U+2028,
// U+2029) becomes "<br />"; a carriage return and line feed pair becomes two.
void replaceNewlineWithHTMLBreaks(std::string& text);

// The double-click interval in seconds: the setting "com.apple.mouse.doubleClickThreshold" when
// it is above 0, else 0.3.
double doubleClickTime(const kui::Defaults& defaults);

}  // namespace kestrun
