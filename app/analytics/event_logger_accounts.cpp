// The events of the user's accounts (the maker account, mail accounts and aliases), lists,
// signatures, settings and written messages.
#include <algorithm>

#include "app/analytics/event_logger.h"
#include "app/analytics/view_stack.h"

namespace kestrun {

namespace {

using jsonette::Json;

// The cast picks one signed integer type for the JSON value. A count above the largest signed
// 64-bit number would turn negative, so 2^64-1 would be reported as -1.
Json size_field(uint64_t n) { return static_cast<long long>(n); }

}  // namespace

// An empty object still counts as data. logEvent drops an event only when the optional itself is
// empty, so an event with nothing to add must pass Json::object{} and not nullopt.
void PVEventLogger::createdAccount() { logEvent("user_created_account", Json::object{}); }

// is_onboarding is read at the moment of the call, so an account linked before markOnboarded runs
// is reported as part of onboarding. numExisting is already signed and needs no size_field.
void PVEventLogger::linkedEmailOfType(int emailAccountType, int64_t numExisting) {
  logEvent("user_linked_email", Json::object{{"is_onboarding", isOnboarding()},
                                             {"num_existing", static_cast<long long>(numExisting)},
                                             {"type", emailAccountTypeName(emailAccountType)}});
}

void PVEventLogger::unlinkedEmailOfType(int emailAccountType, uint64_t numExisting, bool globally) {
  logEvent("user_unlinked_email", Json::object{{"type", emailAccountTypeName(emailAccountType)},
                                               {"num_existing", size_field(numExisting)},
                                               {"from_everywhere", globally}});
}

void PVEventLogger::linkedHarnvik() {
  logEvent("user_linked_harnvik", Json::object{{"view", PVViewStack::current()}});
}

void PVEventLogger::unlinkedHarnvikWithReason(const std::string& reason) {
  logEvent("user_unlinked_harnvik", Json::object{{"reason", reason}});
}

void PVEventLogger::createdAlias() { logEvent("user_created_alias", Json::object{}); }

void PVEventLogger::deletedAlias() { logEvent("user_deleted_alias", Json::object{}); }

// The status goes out as the bare number, with no name looked up for it. The view comes from
// last(), as in the other list events, and not from current() as in linkedHarnvik.
void PVEventLogger::createdListWithStatus(int status) {
  logEvent("user_created_list", Json::object{{"view", PVViewStack::last()}, {"status", status}});
}

void PVEventLogger::deletedList(const std::string& name, uint64_t n) {
  const std::vector<std::string>& builtIn = defaultListNames();
  // The match is exact and case-sensitive: "To Buy" is reported as it is, while "to buy" becomes
  // "custom". This keeps names the user typed out of the record.
  const bool known = std::find(builtIn.begin(), builtIn.end(), name) != builtIn.end();
  logEvent("user_deleted_list",
           Json::object{
               {"name", known ? name : "custom"}, {"count", size_field(n)}, {"view", PVViewStack::last()}});
}

void PVEventLogger::renamedList() { logEvent("user_renamed_list", Json::object{}); }

// Only the length is reported, never the signature's text. A length of 0 is logged like any other.
void PVEventLogger::editedSignatureToLength(uint64_t length) {
  logEvent("user_edited_signature", Json::object{{"length", size_field(length)}});
}

// The value keeps whatever JSON type the caller gives it, and the name is not checked against the
// vocabulary.
void PVEventLogger::changedSetting(const std::string& name, const Json& value) {
  logEvent("user_changed_setting", Json::object{{"name", name}, {"value", value}});
}

// The four numbers and the five flags are positional and of equal types, so swapped arguments
// compile silently and mislabel the record. Nothing is cross-checked here either: noteToSelf is
// taken as given, even if the recipient counts contradict it.
void PVEventLogger::sentMessageWithType(const std::string& type, uint64_t numTo, uint64_t numCC,
                                        uint64_t numBCC, uint64_t messageLength, bool photoAttached,
                                        bool harnvikAttached, bool fromAlias, bool fromDefault,
                                        bool noteToSelf) {
  logEvent("user_sent_message", Json::object{{"type", type},
                                             {"num_to", size_field(numTo)},
                                             {"num_cc", size_field(numCC)},
                                             {"num_bcc", size_field(numBCC)},
                                             {"length", size_field(messageLength)},
                                             {"attached_photo", photoAttached},
                                             {"attached_harnvik", harnvikAttached},
                                             {"from_alias", fromAlias},
                                             {"from_default", fromDefault},
                                             {"note_to_self", noteToSelf}});
}

void PVEventLogger::changedFromAddress() {
  logEvent("user_changed_from_address", Json::object{{"view", PVViewStack::last()}});
}

void PVEventLogger::addedRecipientVia(const std::string& source) {
  logEvent("user_added_recipient", Json::object{{"source", source}});
}

void PVEventLogger::dismissedCompose() { logEvent("user_dismissed_compose", Json::object{}); }

void PVEventLogger::viewedExternalHelpPage(const Json& value, const std::string& source) {
  logEvent("user_viewed_external", Json::object{{"value", value}, {"source", source}});
}

}  // namespace kestrun
