// The short texts that name the people of a conversation: the participants line of an inbox row,
// the from-label of an e-mail, the list of all participants, fitted to a width in a font where the
// row asks for it.
//
// People set: a JSON object from e-mail address to person; a person is an object with
// "short_display_name", "full_display_name", "is_current_user" and, when known, "sent_at" (keys in
// shared_values.h). People list: person objects or plain name strings, in order. Sets are walked in
// their key order, so every text repeats.
//
// Formats: three families of formats for k names (the first k-1 joined by ", ", the last by
// " & "): "SUFFIX_TYPE_NONE" with 1 to 12 names, "SUFFIX_TYPE_OTHERS" and
// "SUFFIX_TYPE_PARTICIPANTS" with 0 to 12 names followed by the count of the rest and " others" or
// " participants". Each format is a localization key, looked up as it stands; every placeholder is
// "%@", filled in order. At most twelve names appear in any text.
//
// Widths are those of the current text measurer (kui::TextMeasurer::current()) on one line in the
// font alone.
//
// Threads: the main thread (the format table is made on first use, unguarded).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "jsonette/json.h"
#include "ui/kit/font.h"

namespace kestrun {

// Person objects or name strings.
using PeopleList = std::vector<jsonette::Json>;

// The members of a people set; none for any other value.
const jsonette::Json::object& peopleIn(const jsonette::Json& people);
// Code point order after full Unicode case folding; malformed UTF-8 compares as U+FFFD.
bool caseInsensitiveLess(const std::string& a, const std::string& b);

// Names fitted to a width, and whether some had to be left out or counted.
struct FittedNames {
  std::string stringValue;
  bool truncationOccurred = false;
};

class KestrunUtilsString {
 public:
  static constexpr const char* kSuffixTypeNone = "SUFFIX_TYPE_NONE";
  static constexpr const char* kSuffixTypeOthers = "SUFFIX_TYPE_OTHERS";
  static constexpr const char* kSuffixTypeParticipants = "SUFFIX_TYPE_PARTICIPANTS";
  static constexpr int kMaxNames = 12;

  // Family -> number of names -> the localized format.
  using FormatTable = std::map<std::string, std::map<int, std::function<std::string()>>>;
  static const FormatTable& formatStringMap();

  // The first `numNames` of `people` (cut to the list's length) in the family `key`, with
  // `additionalCount` as the count of the rest for every family but "SUFFIX_TYPE_NONE". Asked for
  // more than twelve names, twelve with the rest counted as others. A person reads as "Me" when it
  // is the user, else its short name. "" where the family has no format for the number (no names
  // without a count).
  static std::string generateCommaSeparatedStringForPeople(const PeopleList& people, const std::string& key,
                                                           unsigned numNames, int32_t additionalCount);
  // As many names as fit `maxWidth` with the rest counted as others; all of them, uncounted, when
  // all fit; with none fitting, the count and " participants" for senders, " others" otherwise.
  // Widths are compared rounded to whole points. An empty list gives "".
  static FittedNames generateCommaSeparatedNamesForPeople(const PeopleList& people, bool peopleAreSenders,
                                                          int32_t additionalCount, const kui::Font& font,
                                                          double maxWidth);
  // The line of an inbox row: one sender and at most one other recipient by name ("Note to self",
  // "Me to %@", "%@ to %@"); otherwise the fitted senders, then " to " and the fitted recipients
  // when the senders fit whole. A recipient who also sent counts as a sender only.
  static std::string generateParticipantsListForSenders(const jsonette::Json& senders,
                                                        const jsonette::Json& recipients,
                                                        const kui::Font& font, double maxWidth);
  // The label of one e-mail among `numPeopleOnThread` people; `sender` holds the sender (the person
  // under its last key).
  static std::string generateFromLabelForEmailWithSender(const jsonette::Json& sender,
                                                         const jsonette::Json& recipients,
                                                         const kui::Font& font, double maxWidth,
                                                         int32_t numPeopleOnThread);
  // Every person's thread-header name, sorted ignoring case; "" for nobody.
  static std::string generateCommaSeparatedStringForAllPeople(const jsonette::Json& people);
  // The persons by "sent_at", latest first (none counts 0); and by the length of their short name,
  // shortest first, the user last. Ties keep the set's order.
  static PeopleList sortedSenders(const jsonette::Json& people);
  static PeopleList sortedRecipients(const jsonette::Json& people);
  // `format` with each "%@" replaced by the next argument; a placeholder without one stays.
  static std::string stringWithFormat(const std::string& format, const std::vector<std::string>& arguments);
  // "Unknown sender", localized.
  static std::string localizedUnknownSenderString();
  // A fresh upper-case UUID text.
  static std::string generateUUID();
  // `number` in the current locale's decimal style ("1,234,567" in "en_US", "1.234.567" in
  // "de_DE"); the plain digits should the locale have no number format.
  static std::string numberFormattedString(int32_t number);
  // The width of `text` on one line in `font`.
  static double widthOfText(const std::string& text, const kui::Font& font);
};

// Person objects.
class KestrunUtilsDictionary {
 public:
  // "is_current_user" when present, else whether the short name is "Me".
  static bool isCurrentUser(const jsonette::Json& person);
  // "Me" (localized) for the user, else the full display name.
  static std::string nameForThreadHeader(const jsonette::Json& person);
};

}  // namespace kestrun
