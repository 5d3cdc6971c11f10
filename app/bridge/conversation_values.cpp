/*
 * Turns what the core's shared objects hold into values the views can use: dates, parsed
 * participant objects, optional wrappers and finished participant texts. Item's participant texts
 * start from threadSenders and threadReceivers, which parse the core's stored text anew on each
 * call, and membersOf lets a missing set count as an empty one. A core getter that yields a null
 * object gives nullopt instead of a wrapper around nothing. Email builds its from-label from the
 * same kind of address-to-person object, gathered from its contacts. The one thing kept between
 * calls is Email's parsed stylings.
 */
#include "app/bridge/conversation_values.h"

#include <algorithm>

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/people_text.h"
#include "app/bridge/triage_values.h"
#include "app/bridge/value_helpers.h"
#include "ui/kit/bundle.h"
#include "ui/kit/text_measurer.h"

namespace kestrun {
namespace {

using jsonette::Json;

// Compared with autoSwipeField to choose between the "From %@" and "To %@" lines; any other field
// falls through to the ordinary participants line.
constexpr int kSenderField = 31;
constexpr int kRecipientField = 32;

// The members of a people set that may be missing.
const Json::object& membersOf(const std::optional<Json>& people) {
  // Static, so that a reference into it outlives the call. When `people` has a value the result
  // refers into that optional instead, so a caller must keep the optional alive while it uses the
  // members.
  static const Json none;
  return peopleIn(people ? *people : none);
}

}  // namespace

double Item::threadTimestamp() const {
  return dateWithMillisecondsSince1970(static_cast<double>(item_->threadTimestamp()));
}
double Item::modifiedAt() const {
  return dateWithMillisecondsSince1970(static_cast<double>(item_->modifiedAt()));
}
double Item::remindAt() const {
  return dateWithMillisecondsSince1970(static_cast<double>(item_->remindAt()));
}

std::optional<Json> Item::threadSenders() const { return JSONObjectFromString(item_->threadSenders()); }
std::optional<Json> Item::threadReceivers() const { return JSONObjectFromString(item_->threadReceivers()); }

std::optional<List> Item::list() const {
  std::shared_ptr<KSList> list = item_->list();
  if (!list) return std::nullopt;
  return List(std::move(list));
}

std::optional<AutoSwipe> Item::autoSwipe() const {
  std::shared_ptr<KSAutoSwipe> rule = item_->autoSwipe();
  if (!rule) return std::nullopt;
  return AutoSwipe(std::move(rule));
}

std::vector<Email> Item::emails() const {
  std::vector<Email> emails;
  if (auto list = item_->emails()) {
    emails.reserve(list->size());
    for (const auto& email : *list) emails.emplace_back(email);
  }
  return emails;
}

Json::object Item::allThreadParticipants() const {
  // The members are copied out before the temporary optional dies at the end of this statement.
  // The receivers are looped over, so they need a named optional that lives as long as the loop.
  Json::object everyone = membersOf(threadSenders());
  const std::optional<Json> receivers = threadReceivers();
  // Assignment by key overwrites: senders {a, b} and receivers {b, c} give three entries, with b's
  // person taken from the receivers. numberOfThreadParticipants counts this merged object.
  for (const auto& [address, person] : membersOf(receivers)) everyone[address] = person;
  return everyone;
}

std::string Item::allThreadParticipantsString() const {
  return KestrunUtilsString::generateCommaSeparatedStringForAllPeople(Json(allThreadParticipants()));
}

// The cases are tried in order: a suggested sender or recipient rule, then the ordinary line, then
// the draft lines. A suggested rule therefore wins over drafts.
std::string Item::threadParticipantsWithFont(const kui::Font& font, double maxWidth) const {
  if (autoSwipeState() == AutoSwipeState::Suggested) {
    const int field = autoSwipeField();
    if (field == kSenderField || field == kRecipientField) {
      std::optional<AutoSwipe> rule = autoSwipe();
      // A missing rule or a rule without a short identifier leaves the name empty, so the line is
      // still the "From" or "To" text with nothing filled in.
      std::optional<std::string> name = rule ? rule->shortIdentifierString() : std::nullopt;
      return KestrunUtilsString::stringWithFormat(kui::localized(field == kSenderField ? "From %@" : "To %@"),
                                                  {name.value_or("")});
    }
  }
  const std::optional<Json> senders = threadSenders();
  const std::optional<Json> receivers = threadReceivers();
  // Any other suggested rule (one over the whole conversation) keeps the ordinary line, drafts or
  // not.
  if (autoSwipeState() == AutoSwipeState::Suggested || !threadHasDrafts()) {
    return KestrunUtilsString::generateParticipantsListForSenders(senders.value_or(Json::object{}),
                                                                  receivers.value_or(Json::object{}), font,
                                                                  maxWidth);
  }

  // Compared exactly, case included, with the keys of the participant objects.
  const std::string own = Api::emailAddressForAccountID(accountID());
  PeopleList people;
  for (const auto* members : {&membersOf(senders), &membersOf(receivers)}) {
    for (const auto& [address, person] : *members) {
      if (address != own) people.push_back(person);
    }
  }
  if (!people.empty()) {
    static const std::string kDraftTo = "Draft to ";
    // The prefix uses up part of the width, so the names are fitted to what remains: with maxWidth
    // 200 and a prefix 50 wide, they get 150.
    const double room = maxWidth - KestrunUtilsString::widthOfText(kDraftTo, font);
    return kDraftTo +
           KestrunUtilsString::generateCommaSeparatedNamesForPeople(people, false, 0, font, room).stringValue;
  }
  // No one else was found, so if either set has members they are all the account's own address.
  // With both sets empty the draft has no participants yet and gets the plain text.
  if (!membersOf(senders).empty() || !membersOf(receivers).empty()) return kui::localized("Draft to self");
  return kui::localized("Draft");
}

std::vector<std::string> Item::contactsInOrder(const std::optional<Json>& people) {
  std::vector<std::pair<double, std::string>> keyed;
  for (const auto& [address, person] : membersOf(people)) {
    keyed.emplace_back(person[Contact::sentAtKey()].number_value(), address);
  }
  // Only the times are compared, and stability keeps equal ones in key order: a at 5, b without a
  // time and c at 0 come out as b, c, a.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> addresses;
  addresses.reserve(keyed.size());
  for (auto& entry : keyed) addresses.push_back(std::move(entry.second));
  return addresses;
}

std::vector<std::string> Item::contactsInAlphabeticalOrder(const std::optional<Json>& people) {
  std::vector<std::string> addresses;
  for (const auto& member : membersOf(people)) addresses.push_back(member.first);
  std::stable_sort(addresses.begin(), addresses.end(), caseInsensitiveLess);
  return addresses;
}

// The division is done on integers before the cast: 1999 milliseconds give 1.0, where Item's dates
// would give 1.999.
double Email::createdAt() const {
  // Whole seconds, truncated toward zero, as the e-mail's rows are dated.
  return static_cast<double>(email_->get_CREATEDAT() / 1000);
}

std::shared_ptr<const Json::array> Email::parsedServerStylings() const {
  // The outer pointer is the holder shared by copies, and a null inner pointer means not parsed
  // yet. Text that fails to parse stores an empty array, which is not null, so it is not parsed
  // again.
  if (!*parsedStylings_) {
    std::string error;
    const Json parsed = Json::parse(email_->get_SERVERSTYLINGS(), error);
    *parsedStylings_ = std::make_shared<const Json::array>(
        error.empty() && parsed.is_array() ? parsed.array_items() : Json::array{});
  }
  return *parsedStylings_;
}

std::optional<Item> Email::parentItem() const {
  std::shared_ptr<KSItem> item = email_->parentItem();
  if (!item) return std::nullopt;
  return Item(std::move(item));
}

bool Email::isInSpam() const {
  std::optional<Item> item = parentItem();
  return item && item->state() == ItemState::Spam;
}

std::optional<Contact> Email::from() const {
  std::shared_ptr<KSContact> contact = email_->from();
  if (!contact) return std::nullopt;
  return Contact(std::move(contact));
}

std::vector<Contact> Email::contacts(const KSEmail::Contacts& list) {
  std::vector<Contact> contacts;
  if (list) {
    contacts.reserve(list->size());
    for (const auto& contact : *list) contacts.emplace_back(contact);
  }
  return contacts;
}

std::string Email::emailFromLabelWithFont(const kui::Font& font, double maxWidth,
                                          int32_t numPeopleOnThread) const {
  const double date = createdAt();
  const std::optional<Contact> sender = from();
  std::optional<Json> senderPart;
  // Set once one of the user's own addresses has been met, as the sender or as a recipient; later
  // own addresses are then skipped. With another person as sender, to = {me, ann} and cc = {my
  // second address}, the recipients are me and ann.
  bool userSeen = false;
  if (sender) {
    senderPart = sender->generateShortenedFromRepresentationWithDate(date);
    userSeen = Api::hasEmailAddress(sender->emailAddress());
  }

  Json::object recipients;
  for (const std::vector<Contact>& list : {to(), cc()}) {
    for (const Contact& contact : list) {
      const bool isUser = Api::hasEmailAddress(contact.emailAddress());
      if (isUser && userSeen) continue;
      if (std::optional<Json> entry = contact.generateShortenedFromRepresentationWithDate(date)) {
        // Keyed by address, so a contact in both to and cc appears once, with the entry from cc.
        for (const auto& [address, person] : membersOf(entry)) recipients[address] = person;
      }
      // Updated after the entry is added, so that the first own address among the recipients still
      // gets in.
      userSeen = userSeen || isUser;
    }
  }
  return KestrunUtilsString::generateFromLabelForEmailWithSender(
      senderPart.value_or(Json::object{}), Json(recipients), font, maxWidth, numPeopleOnThread);
}

// The argument is ignored and the core is given false in every case, so both values return the
// same text.
std::string Email::generateReplyBodyText(bool) const { return email_->generateReplyBodyText(false); }

std::optional<EmailAccount> Email::generateUserResponseFromEmailAccount() const {
  std::shared_ptr<KSEmailAccount> account = email_->generateUserResponseFromEmailAccount();
  if (!account) return std::nullopt;
  return EmailAccount(std::move(account));
}

std::optional<Draft> ConvoItem::getDraft() const {
  // The row's type is checked before the core is asked for its draft; getEmail does the same for
  // its e-mail.
  if (!isDraft()) return std::nullopt;
  return Draft(convoItem_->get_draft());
}

std::optional<Email> ConvoItem::getEmail() const {
  if (!isEmail()) return std::nullopt;
  return Email(convoItem_->get_shared_email());
}

}  // namespace kestrun
