#include "app/compose/email_template.h"

#include <cctype>

#include "app/bridge/percent_escape.h"
#include "app/controls/string_helpers.h"

namespace kestrun {
namespace {

// Besides what may not stand in a URL, what the query's parser reads as structure ("&" ends a
// pair, "=" ends a key, "?" and "#" end the query elsewhere) or as an escape ("%" itself, already
// escaped, and "+", which some readers take for a space).
constexpr std::string_view kQueryEscapes = "&=#+?";

std::string lowercased(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::optional<EmailTemplate> EmailTemplate::fromURLString(std::string_view urlString) {
  const size_t colon = urlString.find(':');
  if (colon == std::string_view::npos || urlString.substr(0, colon) != "mailto") return std::nullopt;
  const size_t question = urlString.find('?', colon + 1);
  const std::string addressPart(urlString.substr(colon + 1, question - (colon + 1)));
  const std::string query(question == std::string_view::npos ? std::string_view() : urlString.substr(question + 1));

  EmailTemplate result;
  for (const auto& [key, value] : dictionaryFromURLQuery(query)) {
    const std::string name = lowercased(key);
    if (name == "to") {
      result.to_ = addressPart + "," + value;
    } else if (name == "cc") {
      result.cc_ = value;
    } else if (name == "bcc") {
      result.bcc_ = value;
    } else if (name == "subject") {
      result.subject_ = value;
    } else if (name == "body") {
      result.body_ = value;
    }
  }
  if (!result.to_ && !addressPart.empty()) result.to_ = addressPart;
  return result;
}

std::string EmailTemplate::generateMailtoLink() const {
  std::string link = "mailto:";
  // "?" and "#" would end the address part: a recipient text holding them could add fields.
  if (to_ && !to_->empty()) link += percentEscape(*to_, "?#");
  if (!cc_ && !bcc_ && !subject_ && !body_) return link;
  link += '?';
  appendToMailtoStr(link, "cc", cc_);
  appendToMailtoStr(link, "bcc", bcc_);
  appendToMailtoStr(link, "subject", subject_);
  appendToMailtoStr(link, "body", body_);
  return link;
}

void EmailTemplate::appendToMailtoStr(std::string& mailtoStr, std::string_view key,
                                      const std::optional<std::string>& value) {
  if (!value || value->empty()) return;
  if (mailtoStr.empty() || mailtoStr.back() != '?') mailtoStr += '&';
  mailtoStr += percentEscape(key, kQueryEscapes);
  mailtoStr += '=';
  mailtoStr += percentEscape(*value, kQueryEscapes);
}

}  // namespace kestrun
