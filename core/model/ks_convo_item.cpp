/*
 * Presents an e-mail or a draft through one set of accessors and gives both a common order in
 * time. The constructor fixes the kind and the matching shared value, and each accessor reads from
 * that value, not from the live e-mail. Only get_shared_email leads back to the live object.
 */
#include "core/model/ks_convo_item.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "core/model/ks_email.h"

namespace {

using libkestrun::internal::Draft;
using libkestrun::internal::Email;

// Copies just the column record out of the e-mail, not its contacts or its parent item.
std::shared_ptr<const Email> snapshot(const KSEmail& email) {
  auto row = std::make_shared<Email>(email);
  // The copy must not report to the live e-mail.
  row->row.change_callback = nullptr;
  return row;
}

// Conversation order over a row's time and id.
bool ordered(uint64_t x, const std::string& first, uint64_t y, const std::string& second) {
  if (x != y) return x < y;
  // Compares the bytes both ids have in common; if those are equal, the shorter id comes first. At
  // equal times "a1" precedes "a10".
  const int c = std::memcmp(first.data(), second.data(), std::min(first.size(), second.size()));
  if (c != 0) return c < 0;
  return first.size() < second.size();
}

}  // namespace

KSConvoItem::KSConvoItem(Draft draft)
    : type_(kDraft), value_(std::make_shared<const Draft>(std::move(draft))) {}

// Needs a non-null e-mail. The snapshot reads `email_`, not the moved-from parameter, which relies
// on `email_` being declared before `value_`.
KSConvoItem::KSConvoItem(std::shared_ptr<KSEmail> email)
    : type_(kEmail), email_(std::move(email)), value_(snapshot(*email_)) {}

const std::string& KSConvoItem::convoItemId() const {
  return type_ == kDraft ? get_draft().get_draft_id() : get_email().get_EMAILID();
}

uint64_t KSConvoItem::modifiedAt() const {
  return static_cast<uint64_t>(type_ == kDraft ? get_draft().get_modified_at() : get_email().get_CREATEDAT());
}

uint64_t KSConvoItem::createdAt() const {
  return static_cast<uint64_t>(type_ == kDraft ? get_draft().get_created_at() : get_email().get_CREATEDAT());
}

const std::string& KSConvoItem::subject() const {
  return type_ == kDraft ? get_draft().get_subject() : get_email().get_SUBJECT();
}

const std::string& KSConvoItem::conversation() const {
  return type_ == kDraft ? get_draft().get_content() : get_email().get_CONVERSATION();
}

// The constructors set `type_` and the variant's alternative together, so once this check passes
// std::get finds the alternative it asks for.
const Draft& KSConvoItem::get_draft() const {
  if (type_ != kDraft) throw std::runtime_error("Invalid type for object, get_draft");
  return *std::get<std::shared_ptr<const Draft>>(value_);
}

const Email& KSConvoItem::get_email() const {
  if (type_ != kEmail) throw std::runtime_error("Invalid type for object, get_email");
  return *std::get<std::shared_ptr<const Email>>(value_);
}

std::shared_ptr<KSEmail> KSConvoItem::get_shared_email() const {
  if (type_ != kEmail) throw std::runtime_error("Invalid type for object, get_shared_email");
  return email_;
}

bool KSConvoItem::ModifiedAtAsc::operator()(const KSConvoItem& a, const KSConvoItem& b) const {
  return ordered(a.modifiedAt(), a.convoItemId(), b.modifiedAt(), b.convoItemId());
}

bool KSConvoItem::ModifiedAtAsc::operator()(const Draft& a, const Draft& b) const {
  return ordered(static_cast<uint64_t>(a.get_modified_at()), a.get_draft_id(),
                 static_cast<uint64_t>(b.get_modified_at()), b.get_draft_id());
}
