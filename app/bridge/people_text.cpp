/*
 * Turns sets of people into display lines such as "A, B & 2 others", shortened to a given width. A
 * set is flattened into a sorted list, the list is tried with a growing number of names until the
 * measured text overflows, and the number settled on picks a format whose placeholders are then
 * filled. The formats sit in one static table of localization keys, and no result is kept between
 * calls. The inbox-row and from-label methods settle simple one-to-one cases by name first,
 * without measuring, and turn to the fitting for larger groups. Number formatting and UUIDs stand
 * apart from this path.
 */
#include "app/bridge/people_text.h"

#include <unicode/numfmt.h>
#include <unicode/stringoptions.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/shared_values.h"
#include "ui/kit/attributed_text.h"
#include "ui/kit/bundle.h"
#include "ui/kit/text_measurer.h"
#include "ui/kit/utf16.h"

namespace kestrun {
namespace {

using jsonette::Json;

// k placeholders: the first k-1 joined by ", ", the last by " & ".
std::string placeholders(int k) {
  // With k = 3 the loop gives "%@, %@ & %@", as " & " is chosen at i = 2, the last index; k = 1
  // gives a bare "%@" and k = 0 an empty text. The result ends up in a localization key, so
  // changing a separator here changes which translation is looked up.
  std::string text;
  for (int i = 0; i < k; ++i) {
    if (i > 0) text += i == k - 1 ? " & " : ", ";
    text += "%@";
  }
  return text;
}

std::string shortName(const Json& person) {
  return person[Contact::shortenedDisplayNameKey()].string_value();
}

std::string fullName(const Json& person) { return person[Contact::fullDisplayNameKey()].string_value(); }

// Widths compared as the fitting compares them: single precision, rounded to whole points.
float roundedWidth(double width) { return std::round(static_cast<float>(width)); }

}  // namespace

const Json::object& peopleIn(const Json& people) {
  // Static because a reference is returned: the empty set has to outlive the call. For a real
  // object the reference points into `people`, so the caller must keep that value alive while
  // using it.
  static const Json::object none;
  return people.is_object() ? people.object_items() : none;
}

// Names that differ only in case compare as equal, so a stable sort leaves them in the order they
// came in.
bool caseInsensitiveLess(const std::string& a, const std::string& b) {
  // Full Unicode case folding: names are rarely all ASCII, and "Érica" must sort as "érica".
  return icu::UnicodeString::fromUTF8(a).caseCompare(icu::UnicodeString::fromUTF8(b),
                                                     U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER) < 0;
}

const KestrunUtilsString::FormatTable& KestrunUtilsString::formatStringMap() {
  static const FormatTable table = [] {
    FormatTable built;
    // Starts at 1: zero names without a count have no format, and the absent entry is what makes
    // the generator return an empty text.
    for (int n = 1; n <= kMaxNames; ++n) {
      // The table stores the key and not its translation; kui::localized runs each time a format
      // is used.
      built[kSuffixTypeNone][n] = [format = placeholders(n)] { return kui::localized(format); };
    }
    for (int n = 0; n <= kMaxNames; ++n) {
      // One placeholder more than there are names, because the count takes the last: n = 2 gives
      // "%@, %@ & %@ others", n = 0 gives "%@ others".
      built[kSuffixTypeOthers][n] = [format = placeholders(n + 1) + " others"] {
        return kui::localized(format);
      };
      built[kSuffixTypeParticipants][n] = [format = placeholders(n + 1) + " participants"] {
        return kui::localized(format);
      };
    }
    return built;
  }();
  return table;
}

std::string KestrunUtilsString::generateCommaSeparatedStringForPeople(const PeopleList& people,
                                                                      const std::string& key, unsigned numNames,
                                                                      int32_t additionalCount) {
  if (numNames > kMaxNames) {
    // Calls itself once, since kMaxNames no longer passes the test above. Fifteen people asked for
    // in full without a count come out as twelve names and "3 others": the family has to change,
    // as the plain one has no place for the 3.
    return generateCommaSeparatedStringForPeople(
        people, key == kSuffixTypeNone ? kSuffixTypeOthers : key, kMaxNames,
        static_cast<int32_t>(people.size()) - kMaxNames);
  }
  // The smaller of the two numbers keeps people[i] below within the list and is also the key into
  // the format table.
  const int n = static_cast<int>(std::min<size_t>(numNames, people.size()));
  const auto family = formatStringMap().find(key);
  if (family == formatStringMap().end()) return "";
  const auto block = family->second.find(n);
  if (block == family->second.end()) return "";

  std::vector<std::string> arguments;
  for (int i = 0; i < n; ++i) {
    const Json& entry = people[i];
    // Both kinds of entry occur: person objects from the sorted sets, and ready-made name strings
    // from generateCommaSeparatedStringForAllPeople.
    if (entry.is_object()) {
      arguments.push_back(KestrunUtilsDictionary::isCurrentUser(entry) ? Contact::meShortDisplayName()
                                                                       : shortName(entry));
    } else {
      arguments.push_back(entry.string_value());
    }
  }
  // Pushed after the names so that it fills the last placeholder, the one before " others" or "
  // participants".
  if (key != kSuffixTypeNone) arguments.push_back(std::to_string(additionalCount));
  return stringWithFormat(block->second(), arguments);
}

FittedNames KestrunUtilsString::generateCommaSeparatedNamesForPeople(const PeopleList& people,
                                                                     bool peopleAreSenders,
                                                                     int32_t additionalCount,
                                                                     const kui::Font& font, double maxWidth) {
  FittedNames result;
  if (people.empty()) return result;
  const int count = static_cast<int>(people.size());
  const float room = roundedWidth(maxWidth);
  // Tries one name more each round and stops at the first text that is too wide. For A, B and C
  // with nobody additional, the trials are "A & 2 others", "A, B & 1 others" and "A, B, C & 0
  // others". Past twelve names the trial text no longer changes, because the generator caps it.
  for (int i = 1; i <= count; ++i) {
    const std::string text =
        generateCommaSeparatedStringForPeople(people, kSuffixTypeOthers, i, count - i + additionalCount);
    if (roundedWidth(widthOfText(text, font)) <= room) continue;
    result.truncationOccurred = true;
    // The trial that overflowed here names everyone and ends in a count of 0, so the list is given
    // without the count. A single name that is too wide also lands here and is returned whole.
    if (i == count && additionalCount == 0) {
      result.stringValue = generateCommaSeparatedStringForPeople(people, kSuffixTypeNone, count, 0);
    } else if (i > 1) {
      // Goes back to the previous round, which fitted. If "A, B & 1 others" was too wide at i = 2
      // of 3, this gives one name and 3 - 1 = 2 others.
      result.stringValue =
          generateCommaSeparatedStringForPeople(people, kSuffixTypeOthers, i - 1, count - (i - 1) + additionalCount);
    } else {
      // Not even one name fitted, so the text is a bare count that includes the additional people:
      // three senders and two others give "5 participants".
      result.stringValue = generateCommaSeparatedStringForPeople(
          people, peopleAreSenders ? kSuffixTypeParticipants : kSuffixTypeOthers, 0, count + additionalCount);
    }
    return result;
  }
  result.stringValue = generateCommaSeparatedStringForPeople(people, kSuffixTypeNone, count, 0);
  return result;
}

std::string KestrunUtilsString::generateParticipantsListForSenders(const Json& senders, const Json& recipients,
                                                                   const kui::Font& font, double maxWidth) {
  const Json::object& sent = peopleIn(senders);
  Json::object others;
  // Matched by address, the key of the set, so the same person under two addresses is counted
  // twice.
  for (const auto& [address, person] : peopleIn(recipients)) {
    if (sent.count(address) == 0) others[address] = person;
  }

  // One sender and at most one other person: the names are returned as they are, and maxWidth
  // plays no part. The order of the tests matters, since each later line relies on the earlier
  // ones having ruled out the user as sender, then as recipient, then a null `r`.
  if (sent.size() == 1 && others.size() <= 1) {
    const Json& s = sent.begin()->second;
    const Json* r = others.empty() ? nullptr : &others.begin()->second;
    const bool senderIsUser = KestrunUtilsDictionary::isCurrentUser(s);
    const bool recipientIsUser = r != nullptr && KestrunUtilsDictionary::isCurrentUser(*r);
    if (senderIsUser && (r == nullptr || recipientIsUser)) return Contact::noteToSelfDisplayText();
    if (senderIsUser) return stringWithFormat(kui::localized("Me to %@"), {fullName(*r)});
    if (recipientIsUser) return fullName(s);
    if (r == nullptr) return shortName(s);
    return stringWithFormat(kui::localized("%@ to %@"), {shortName(s), shortName(*r)});
  }

  // The remaining recipients go in as the additional count, so a shortened sender text already
  // includes them. That is why the method can return below without adding a recipient part.
  const FittedNames fittedSenders = generateCommaSeparatedNamesForPeople(
      sortedSenders(senders), true, static_cast<int32_t>(others.size()), font, maxWidth);
  std::string senderPart = fittedSenders.stringValue;
  if (senderPart.empty()) senderPart = localizedUnknownSenderString();
  if (fittedSenders.truncationOccurred || others.empty()) return senderPart;

  // Takes the sender text and the localized " to " off the room, leaving the rest for the
  // recipients. If that rest is negative, the fitting falls back to a count or to a lone name.
  const float used = static_cast<float>(static_cast<float>(widthOfText(kui::localized(" to "), font)) +
                                        widthOfText(senderPart, font));
  const FittedNames fittedRecipients =
      generateCommaSeparatedNamesForPeople(sortedRecipients(Json(others)), false, 0, font, maxWidth - used);
  return stringWithFormat(kui::localized("%@ to %@"), {senderPart, fittedRecipients.stringValue});
}

std::string KestrunUtilsString::generateFromLabelForEmailWithSender(const Json& sender, const Json& recipients,
                                                                    const kui::Font& font, double maxWidth,
                                                                    int32_t numPeopleOnThread) {
  const Json::object& senderMembers = peopleIn(sender);
  const Json s = senderMembers.empty() ? Json() : senderMembers.rbegin()->second;
  const Json::object& to = peopleIn(recipients);
  const bool senderIsUser = KestrunUtilsDictionary::isCurrentUser(s);
  // An empty recipient set is treated like a message to the user alone.
  const bool sentToUser =
      to.empty() || (to.size() == 1 && KestrunUtilsDictionary::isCurrentUser(to.begin()->second));

  if (sentToUser && senderIsUser) return Contact::noteToSelfDisplayText();
  if (senderIsUser && numPeopleOnThread == 2) return Contact::meShortDisplayName();
  std::string name = shortName(s);
  if (name.empty()) name = localizedUnknownSenderString();
  if (sentToUser) {
    return numPeopleOnThread == 2 ? name : stringWithFormat(kui::localized("%@ to me"), {name});
  }
  // Sender plus recipients are fewer than the thread's people, so the message did not reach
  // everyone and its recipients are named: two recipients among five people give 3 < 5. The cast
  // keeps the comparison signed.
  if (static_cast<int64_t>(to.size()) + 1 < numPeopleOnThread) {
    if (senderIsUser) name = Contact::meShortDisplayName();
    const float used = static_cast<float>(static_cast<float>(widthOfText(kui::localized(" to "), font)) +
                                          widthOfText(name, font));
    const FittedNames fitted =
        generateCommaSeparatedNamesForPeople(sortedRecipients(recipients), false, 0, font, maxWidth - used);
    return stringWithFormat(kui::localized("%@ to %@"), {name, fitted.stringValue});
  }
  if (!senderIsUser && to.size() == 1) {
    return stringWithFormat(kui::localized("%@ to %@"), {name, shortName(to.begin()->second)});
  }
  return stringWithFormat(kui::localized("%@ to Everyone"), {name});
}

std::string KestrunUtilsString::generateCommaSeparatedStringForAllPeople(const Json& people) {
  std::vector<std::string> names;
  for (const auto& member : peopleIn(people)) {
    names.push_back(KestrunUtilsDictionary::nameForThreadHeader(member.second));
  }
  std::stable_sort(names.begin(), names.end(), caseInsensitiveLess);
  // Each name becomes a string value, which the generator takes as it stands, so the thread-header
  // names are not replaced by short names.
  PeopleList list(names.begin(), names.end());
  return generateCommaSeparatedStringForPeople(list, kSuffixTypeNone, static_cast<unsigned>(list.size()), 0);
}

PeopleList KestrunUtilsString::sortedSenders(const Json& people) {
  PeopleList list;
  for (const auto& member : peopleIn(people)) list.push_back(member.second);
  // Stable, so that senders with equal times keep the set's key order and the line doesn't change
  // from call to call.
  std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
    return a[Contact::sentAtKey()].number_value() > b[Contact::sentAtKey()].number_value();
  });
  return list;
}

PeopleList KestrunUtilsString::sortedRecipients(const Json& people) {
  PeopleList list;
  for (const auto& member : peopleIn(people)) list.push_back(member.second);
  std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
    const bool aIsUser = KestrunUtilsDictionary::isCurrentUser(a);
    const bool bIsUser = KestrunUtilsDictionary::isCurrentUser(b);
    // When just one of the two is the user, `a` comes first exactly if `b` is the user. Length is
    // compared only between entries of the same kind.
    if (aIsUser != bIsUser) return bIsUser;
    return kui::utf16Length(shortName(a)) < kui::utf16Length(shortName(b));
  });
  return list;
}

std::string KestrunUtilsString::stringWithFormat(const std::string& format,
                                                 const std::vector<std::string>& arguments) {
  std::string result;
  size_t next = 0;
  size_t at = 0;
  while (at < format.size()) {
    const size_t found = format.find("%@", at);
    if (found == std::string::npos || next == arguments.size()) break;
    result.append(format, at, found - at);
    // The search resumes behind the placeholder in `format`, never in the inserted text, so a name
    // that itself contains "%@" is kept literally.
    result += arguments[next++];
    at = found + 2;
  }
  result.append(format, at, std::string::npos);
  return result;
}

std::string KestrunUtilsString::localizedUnknownSenderString() { return kui::localized("Unknown sender"); }

std::string KestrunUtilsString::generateUUID() { return Api::generateUniqueID(); }

std::string KestrunUtilsString::numberFormattedString(int32_t number) {
  // ICU calls do nothing when the status passed in already holds a failure, so it has to start as
  // U_ZERO_ERROR.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(
      icu::NumberFormat::createInstance(icu::Locale::getDefault(), UNUM_DECIMAL, status));
  if (U_FAILURE(status) || format == nullptr) return std::to_string(number);
  icu::UnicodeString text;
  format->format(number, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

double KestrunUtilsString::widthOfText(const std::string& text, const kui::Font& font) {
  kui::TextAttributes attributes;
  attributes.font = font;
  return kui::TextMeasurer::current()->lineWidth(kui::AttributedText(text, attributes));
}

bool KestrunUtilsDictionary::isCurrentUser(const Json& person) {
  const Json& flag = person[Contact::isCurrentUserKey()];
  if (flag.is_bool()) return flag.bool_value();
  if (flag.is_number()) return flag.number_value() != 0;
  // Reached when the flag is absent or neither a boolean nor a number. The comparison is with the
  // literal "Me", not with its localized form.
  return shortName(person) == "Me";
}

std::string KestrunUtilsDictionary::nameForThreadHeader(const Json& person) {
  return isCurrentUser(person) ? Contact::meShortDisplayName() : fullName(person);
}

}  // namespace kestrun
