// One styled range of a plain-text body: a web link, an e-mail link, bold, italic, underlined or
// indented (quoted) text. The server sends a list of them with each e-mail; the text view keeps
// the links among them, and the links it finds itself, as KSStyledLinks (kt_text_view.h).
//
// The range counts UTF-16 code units of the text, as the server counts them.
//
// A plain value; main thread, like the views that hold it.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "jsonette/json.h"
#include "ui/kit/utf16.h"

namespace kestrun {

// The styling types, as the server numbers them.
enum KSStyledLinkType : int32_t {
  KSStyledLinkTypeNone = 0,
  KSStyledLinkTypeURL = 1,
  KSStyledLinkTypeBold = 2,
  KSStyledLinkTypeItalic = 3,
  KSStyledLinkTypeUnderline = 4,
  KSStyledLinkTypeIndent = 5,
  KSStyledLinkTypeEmail = 6,
};

class KSStyledLink {
 public:
  // The location of a range that names no place in the text.
  static constexpr size_t kNotFound = static_cast<size_t>(std::numeric_limits<int64_t>::max());

  // A KSStyledLinkType, or any other number the server sent; 0 until set.
  int32_t type() const { return type_; }
  void setType(int32_t type) { type_ = type; }
  kui::TextRange range() const { return range_; }
  void setRange(kui::TextRange range) { range_ = range; }
  // The target of a web link.
  const std::optional<std::string>& url() const { return url_; }
  void setUrl(std::optional<std::string> url) { url_ = std::move(url); }
  // The target of an e-mail link: an object with "email", "subject" and "body" from the server,
  // or {"mailto": the whole link} for a mail link found in the text.
  const std::optional<jsonette::Json>& emailLinkData() const { return emailLinkData_; }
  void setEmailLinkData(std::optional<jsonette::Json> data) { emailLinkData_ = std::move(data); }
  // The indentation of an indented range, in percent of the reference width.
  std::optional<double> indentWidthPercentage() const { return indentWidthPercentage_; }
  void setIndentWidthPercentage(std::optional<double> percentage) { indentWidthPercentage_ = percentage; }

  // A known type (1 to 6) over at least one code unit at a real place.
  bool isValidLink() const {
    return type_ >= KSStyledLinkTypeURL && type_ <= KSStyledLinkTypeEmail && range_.location != kNotFound &&
           range_.length != 0;
  }

 private:
  int32_t type_ = KSStyledLinkTypeNone;
  kui::TextRange range_;
  std::optional<std::string> url_;
  std::optional<jsonette::Json> emailLinkData_;
  std::optional<double> indentWidthPercentage_;
};

}  // namespace kestrun
