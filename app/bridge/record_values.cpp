/*
 * Turns record text into optional values and back, and decides when one draft may replace another.
 * Readers pass through textOrNothing, while writers store "" for nullopt, so a subject set to
 * nullopt is held as "" and reads as nullopt again. Lists of names are converted element by
 * element between wrappers and core records. The wrappers work on their own record copy, so a
 * change reaches the store only when a caller hands the record to the core.
 */
#include "app/bridge/record_values.h"

namespace kestrun {

std::optional<std::string> textOrNothing(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

EmailName EmailName::initWithName(const std::optional<std::string>& name,
                                  const std::optional<std::string>& emailAddress) {
  return EmailName(libkestrun::internal::EmailName(name.value_or(""), emailAddress.value_or("")));
}

std::optional<std::string> EmailName::name() const { return textOrNothing(record_.name); }
std::optional<std::string> EmailName::address() const { return textOrNothing(record_.address); }
// The record falls back from name to address itself, so this is nullopt only when both are empty.
std::optional<std::string> EmailName::displayName() const { return textOrNothing(record_.display_name()); }

std::optional<std::string> DraftGen::userId() const { return textOrNothing(record_.get_user_id()); }
std::optional<std::string> DraftGen::draftId() const { return textOrNothing(record_.get_draft_id()); }
std::optional<std::string> DraftGen::eventualEmailId() const {
  return textOrNothing(record_.get_eventual_email_id());
}
std::optional<std::string> DraftGen::subject() const { return textOrNothing(record_.get_subject()); }
std::optional<std::string> DraftGen::content() const { return textOrNothing(record_.get_content()); }
std::optional<std::string> DraftGen::plainContent() const {
  return textOrNothing(record_.get_plain_content());
}

void DraftGen::setType(int32_t type) {
  // The number is cast without a range check; callers must pass a value of EmailSendType.
  record_.set_type(static_cast<libkestrun::EmailSendType>(type));
}
void DraftGen::setSubject(const std::optional<std::string>& subject) {
  record_.set_subject(subject.value_or(""));
}
void DraftGen::setContent(const std::optional<std::string>& content) {
  record_.set_content(content.value_or(""));
}
void DraftGen::setPlainContent(const std::optional<std::string>& plainContent) {
  record_.set_plain_content(plainContent.value_or(""));
}

bool Draft::shouldOverwriteWithDraft(const Draft* other) const {
  if (other == nullptr) return true;
  // Versions are compared only for the same draft id, since clocks of different drafts say nothing
  // about each other.
  if (record_.get_draft_id() != other->record_.get_draft_id()) return false;
  const libkestrun::internal::VectorClock& mine = record_.get_version();
  const libkestrun::internal::VectorClock& theirs = other->record_.get_version();
  // Clocks are only partly ordered, so "not older" does not mean "newer". With {a:2, b:1} against
  // {a:1, b:2} neither test holds and the result is true: a concurrent draft overwrites.
  if (mine < theirs) return false;
  if (mine == theirs) return false;
  return true;
}

bool Draft::isEmpty() const {
  // Any stored HTML counts as content, even markup without visible text such as "<br>". The sender
  // is not considered either.
  return record_.get_to().empty() && record_.get_cc().empty() && record_.get_bcc().empty() &&
         record_.get_subject().empty() && record_.get_content().empty();
}

std::vector<EmailName> Draft::names(const std::vector<libkestrun::internal::EmailName>& records) {
  std::vector<EmailName> names;
  names.reserve(records.size());
  // The EmailName constructor is explicit, so emplace_back is needed to build the wrapper from a
  // record. Order and duplicates are kept.
  for (const auto& record : records) names.emplace_back(record);
  return names;
}

std::vector<libkestrun::internal::EmailName> Draft::records(const std::vector<EmailName>& names) {
  std::vector<libkestrun::internal::EmailName> records;
  records.reserve(names.size());
  for (const EmailName& name : names) records.push_back(name.getWrappedRef());
  return records;
}

std::optional<std::string> LocalContactGen::contactId() const {
  return textOrNothing(record_.get_CONTACTID());
}
std::optional<std::string> LocalContactGen::emailAddress() const {
  return textOrNothing(record_.get_EMAILADDRESS());
}
std::optional<std::string> LocalContactGen::fullDisplayName() const {
  return textOrNothing(record_.get_FULLDISPLAYNAME());
}
std::optional<std::string> LocalContactGen::name() const { return textOrNothing(record_.get_NAME()); }
std::optional<std::string> LocalContactGen::shortDisplayName() const {
  return textOrNothing(record_.get_SHORTDISPLAYNAME());
}

}  // namespace kestrun
