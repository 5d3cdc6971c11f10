/*
 * Answers questions about a contact or an auto-swipe rule by asking the wrapped core object on
 * each call and converting what it returns. Rule text goes through textOrNothing, and JSON through
 * a parser, so an absent or unusable answer reaches the caller as nullopt.
 */
#include "app/bridge/shared_values.h"

#include <jansson.h>

#include "app/bridge/conversions.h"
#include "app/bridge/value_helpers.h"
#include "app/bridge/people_text.h"
#include "ui/kit/bundle.h"

namespace kestrun {

std::string Contact::noteToSelfDisplayText() { return kui::localized("Note to self"); }
std::string Contact::meShortDisplayName() { return kui::localized("Me"); }

std::string Contact::formattedNameAndEmail() const {
  const std::string& full = contact_->fullDisplayName();
  const std::string& address = contact_->emailAddress();
  if (full == address) return full;
  return KestrunUtilsString::stringWithFormat(kui::localized("%@ <%@>"), {full, address});
}

std::optional<jsonette::Json> Contact::generateShortenedFromRepresentationWithDate(double date) const {
  // The date is already rounded up to a whole number here, so the cast drops no fraction: 1.0001 s
  // is passed as 1001.
  const auto milliseconds = static_cast<int64_t>(millisecondsSince1970(date));
  patch::JanssonPtr representation(contact_->generateShortenedFromRepresentation(milliseconds, false));
  return ApiConversions::dictionaryFromCJSON(representation.get());
}

std::optional<jsonette::Json> AutoSwipe::deferralData() const {
  return JSONObjectFromString(rule_->deferralData());
}

std::optional<std::string> AutoSwipe::formattedToolTipString() const {
  return textOrNothing(rule_->formattedToolTipString());
}

std::optional<std::string> AutoSwipe::toolTipString() const {
  // This is a copy, so the core's own text keeps its line feeds. Each is replaced one for one: two
  // in a row leave two blanks.
  std::optional<std::string> text = formattedToolTipString();
  if (text) {
    for (char& c : *text) {
      if (c == '\n') c = ' ';
    }
  }
  return text;
}

std::optional<std::string> AutoSwipe::bannerText() const { return textOrNothing(rule_->bannerText()); }
std::optional<std::string> AutoSwipe::canonicalDescription() const {
  return textOrNothing(rule_->canonicalDescription());
}
std::optional<std::string> AutoSwipe::shortIdentifierString() const {
  // The flag selects the form: false gives the name alone, true adds the address.
  return textOrNothing(rule_->identifierString(false));
}
std::optional<std::string> AutoSwipe::identifierString() const {
  return textOrNothing(rule_->identifierString(true));
}

}  // namespace kestrun
