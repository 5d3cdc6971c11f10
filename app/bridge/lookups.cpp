// The answers the views need at once: objects by id, counts, the badge, the undo step, list names
// and the small utilities.
#include <memory>
#include <unordered_set>
#include <utility>

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/value_helpers.h"

namespace kestrun {

namespace {

// The value over a core object, or nullopt for none.
template <class Value, class Object>
std::optional<Value> valueOf(std::shared_ptr<Object> object) {
  // Without this test a missing object would become an optional that holds a value wrapped round a
  // null pointer, and callers that check only the optional would take it for found.
  if (!object) return std::nullopt;
  // The pointer came in by value, so it can be moved on into Value instead of being copied.
  return Value(std::move(object));
}

// Builds one value per non-null object and keeps the core's order. Null entries are skipped, so
// the result can be shorter than the input: {a, null, b} gives two values, a and b, and positions
// in the two lists need not match.
template <class Value, class Object>
std::vector<Value> valuesOf(const std::vector<std::shared_ptr<Object>>& objects) {
  std::vector<Value> values;
  values.reserve(objects.size());
  for (const auto& object : objects) {
    // The list is const here, so its pointers stay in place and the source list is not emptied.
    if (object) values.emplace_back(object);
  }
  return values;
}

}  // namespace

std::optional<Item> Api::itemWithID(const std::string& itemID) {
  // Only Item is named; Object is deduced from the std::shared_ptr that comes back through
  // withCore. The lambda must therefore yield such a pointer, since deduction does not look
  // through a conversion. A null pointer turns into nullopt in valueOf, and the other
  // single-object lookups below follow the same path.
  return valueOf<Item>(withCore(__func__, [&](libkestrun::Api& core) { return core.item_with_id(itemID); }));
}

std::optional<Email> Api::emailWithID(const std::string& emailID) {
  return valueOf<Email>(
      withCore(__func__, [&](libkestrun::Api& core) { return core.email_with_id(emailID); }));
}

std::optional<List> Api::listWithID(const std::string& listID) {
  return valueOf<List>(withCore(__func__, [&](libkestrun::Api& core) { return core.list_with_id(listID); }));
}

std::optional<List> Api::listWithName(const std::string& name) {
  return valueOf<List>(withCore(__func__, [&](libkestrun::Api& core) { return core.list_with_name(name); }));
}

std::optional<Contact> Api::contactWithID(const std::string& contactID) {
  return valueOf<Contact>(
      withCore(__func__, [&](libkestrun::Api& core) { return core.contact_with_id(contactID); }));
}

std::optional<Contact> Api::contactWithEmailAddress(const std::string& address) {
  return valueOf<Contact>(
      withCore(__func__, [&](libkestrun::Api& core) { return core.contact_with_email_address(address); }));
}

std::optional<Contact> Api::contactWithEmailAddressAndName(const std::string& address,
                                                           const std::string& name) {
  return valueOf<Contact>(withCore(__func__, [&](libkestrun::Api& core) {
    return core.contact_with_email_address_and_name(address, name);
  }));
}

std::vector<Contact> Api::getContactsWithEmailAddress(const std::string& address) {
  // The vector returned by withCore is a temporary that lives to the end of this statement, long
  // enough for valuesOf to read it by reference. An empty list comes back as an empty vector.
  return valuesOf<Contact>(withCore(
      __func__, [&](libkestrun::Api& core) { return core.get_contacts_with_email_address(address); }));
}

std::vector<Contact> Api::getContactsMatchingSearchString(const std::string& text) {
  return valuesOf<Contact>(withCore(
      __func__, [&](libkestrun::Api& core) { return core.get_contacts_matching_search_string(text); }));
}

std::optional<AutoSwipe> Api::autoSwipeWithID(const std::string& autoSwipeID) {
  return valueOf<AutoSwipe>(
      withCore(__func__, [&](libkestrun::Api& core) { return core.auto_swipe_with_id(autoSwipeID); }));
}

std::string Api::getEmailID() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.get_email_id(); });
}

int64_t Api::numberOfItems() {
  // This count and those that follow are plain pass-throughs: the return converts the core's
  // number to int64_t, and nothing is cached here, so each call asks the core again.
  return withCore(__func__, [&](libkestrun::Api& core) { return core.number_of_items(); });
}

int64_t Api::numberOfActiveItems() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.number_of_active_items(); });
}

int64_t Api::numberOfActiveItemsForAccount(const std::string& accountID) {
  return withCore(__func__,
                  [&](libkestrun::Api& core) { return core.number_of_active_items_for_account(accountID); });
}

int64_t Api::numberOfCompletedItems() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.number_of_completed_items(); });
}

int64_t Api::numberOfItemsInList(const std::string& listID) {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.number_of_items_in_list(listID); });
}

int64_t Api::numberOfSentItems() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.number_of_sent_items(); });
}

int64_t Api::numberOfAutoSwipeItems() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.number_of_auto_swipe_items(); });
}

int64_t Api::numberOfDraftItems() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.number_of_draft_items(); });
}

int64_t Api::totalSignificantActiveCount() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.total_significant_active_count(); });
}

int64_t Api::totalSignificantActiveCountForAccount(const std::string& accountID) {
  return withCore(__func__, [&](libkestrun::Api& core) {
    return core.total_significant_active_count_for_account(accountID);
  });
}

int64_t Api::accumulateActiveCountForAllAccounts() {
  return withCore(__func__,
                  [&](libkestrun::Api& core) { return core.accumulate_active_count_for_all_accounts(); });
}

int64_t Api::totalSignificantCompletedCount() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.total_significant_completed_count(); });
}

int64_t Api::totalSignificantDeletedCount() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.total_significant_deleted_count(); });
}

int64_t Api::totalSignificantSentCount() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.total_significant_sent_count(); });
}

int64_t Api::totalListCountForList(const std::string& listName) {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.total_list_count_for_list(listName); });
}

int64_t Api::totalSignificantListCountForList(const std::string& listName) {
  return withCore(
      __func__, [&](libkestrun::Api& core) { return core.total_significant_list_count_for_list(listName); });
}

int64_t Api::totalAutoSwipeCount() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.total_auto_swipe_count(); });
}

bool Api::activeIsExact() {
  // The exactness questions are separate core calls from the counts, so a count and a flag read
  // one after the other are two reads, and nothing here ties them to the same moment.
  return withCore(__func__, [&](libkestrun::Api& core) { return core.active_is_exact(); });
}

bool Api::completedIsExact() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.completed_is_exact(); });
}

bool Api::deletedIsExact() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.deleted_is_exact(); });
}

bool Api::sentIsExact() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.sent_is_exact(); });
}

bool Api::activeIsExactForAccount(const std::string& accountID) {
  return withCore(__func__,
                  [&](libkestrun::Api& core) { return core.active_is_exact_for_account(accountID); });
}

bool Api::listIsExactForList(const std::string& listName) {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.list_is_exact_for_list(listName); });
}

bool Api::hasNonGmailAccountWithNonexactCountForList(const std::string& listName) {
  return withCore(__func__, [&](libkestrun::Api& core) {
    return core.has_non_gmail_account_with_nonexact_count_for_list(listName);
  });
}

int64_t Api::getBadgeCount() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.get_badge_count(); });
}

int64_t Api::getMacBadgeCount() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.get_mac_badge_count(); });
}

void Api::setLaunchBadgeCount(int64_t count) {
  // The count is a signed 64-bit number here and reaches the core through coreInt32, so the
  // conversion sits in that helper and not at the call.
  withCore(__func__, [&](libkestrun::Api& core) { return core.set_launch_badge_count(coreInt32(count)); });
}

// The menu asks while it validates its commands, which it may do before set-up or after shut-down.
bool Api::hasActionToUndo() {
  return withCore(__func__, [](libkestrun::Api& core) { return core.has_action_to_undo(); });
}

std::string Api::alertMessageForCurrentState() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.alert_message_for_current_state(); });
}

void Api::performUndoAction() {
  withCore(__func__, [&](libkestrun::Api& core) { return core.perform_undo_action(); });
}

std::string Api::sanitizePotentialListName(const std::string& name) {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.sanitize_potential_list_name(name); });
}

int Api::getStatusOfPotentialListName(const std::string& name,
                                      const std::optional<std::string>& existingListID) {
  // The status leaves as a plain int, so the core's numbering becomes part of what callers rely
  // on.
  return static_cast<int>(withCore(__func__, [&](libkestrun::Api& core) {
    // The id may be absent, while the core call is given a string in either case; value_or
    // supplies it.
    return core.get_status_of_potential_list_name(name, existingListID.value_or(""));
  }));
}

bool Api::isValidEmailAddress(const std::string& text) {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.is_valid_email_address(text); });
}

std::optional<std::string> Api::generateShortNameFromName(const std::optional<std::string>& name) {
  // A missing name is still sent to the core, as the value_or fallback, so the core decides on the
  // short name in that case too.
  std::string shortName = withCore(
      __func__, [&](libkestrun::Api& core) { return core.generate_short_name_from_name(name.value_or("")); });
  // An empty answer from the core becomes nullopt, which leaves callers one test for no short
  // name; a returned string has at least one character.
  if (shortName.empty()) return std::nullopt;
  return shortName;
}

std::string Api::printConversation(const std::string& itemID) {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.print_conversation(itemID); });
}

std::string Api::printEmail(const std::string& emailID) {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.print_email(emailID); });
}

std::vector<Email> Api::emailsToReplyToFromItemID(const std::string& itemID, int sendType,
                                                  const std::vector<std::string>& visibleEmailIDs,
                                                  const std::vector<std::string>& openedEmailIDs) {
  // The opened ids become a set, which drops order and repeats: {a, b, a} leaves a and b. The
  // visible ids go over as the vector they came in, with order and repeats kept. The set is built
  // outside the lambda, which refers to it, so it lives until withCore returns.
  const std::unordered_set<std::string> opened(openedEmailIDs.begin(), openedEmailIDs.end());
  return valuesOf<Email>(withCore(__func__, [&](libkestrun::Api& core) {
    // sendType has the same numbering as in sendEmailWithID, as both cast to EmailSendType.
    return core.emails_to_reply_to_from_item_id(itemID, static_cast<libkestrun::EmailSendType>(sendType),
                                                visibleEmailIDs, opened);
  }));
}

void Api::respondToRsvpAtUrl(const std::string& url, const std::string& emailID) {
  // The core takes the email id first and the URL second, the reverse of this method. Both are
  // strings, so the compiler would accept them in the wrong order without a word.
  withCore(__func__, [&](libkestrun::Api& core) { return core.respond_to_rsvp_at_url(emailID, url); });
}

double Api::defaultDateValue() {
  // The core answers in milliseconds since 1970. The cast to double is exact up to 2^53, about
  // 9.0e15, far above a present-day value of about 1.7e12. The helper then turns the result into
  // the date number this method returns.
  return dateWithMillisecondsSince1970(static_cast<double>(
      withCore(__func__, [&](libkestrun::Api& core) { return core.default_date_value(); })));
}

void Api::memoryWarning() {
  withCore(__func__, [&](libkestrun::Api& core) { return core.memory_warning(); });
}

void Api::createDirectory(const std::string& path) {
  withCore(__func__, [&](libkestrun::Api& core) { return core.create_directory(path); });
}

}  // namespace kestrun
