// Value classes that hold a copy of a core record: a name with an address (EmailName), a draft
// (DraftGen and the editable Draft) and a stored contact (LocalContactGen). Each copies the record
// whole, its changed flags and change callback included, and never follows the store afterwards.
//
// Text: an empty column reads as nullopt (the application's nil); a nullopt written to a text
// column stores "". Setters go through the record's own set_ operations, so a value equal to the
// stored one marks nothing and calls no callback.
//
// Threads: one thread at a time per object; no locks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The records come with the facade (drafts, names) and with the contact model.
#include "core/api/api.h"
#include "core/model/ks_contact.h"

namespace kestrun {

// Record text as the application reads it: empty is nothing.
std::optional<std::string> textOrNothing(const std::string& text);

class EmailName {
 public:
  explicit EmailName(const libkestrun::internal::EmailName& record) : record_(record) {}
  // nullopt gives "" for either part.
  static EmailName initWithName(const std::optional<std::string>& name,
                                const std::optional<std::string>& emailAddress);

  const libkestrun::internal::EmailName& getWrappedRef() const { return record_; }
  std::optional<std::string> name() const;
  std::optional<std::string> address() const;
  // The name, or the address when the name is empty.
  std::optional<std::string> displayName() const;

 private:
  libkestrun::internal::EmailName record_;
};

class DraftGen {
 public:
  explicit DraftGen(const libkestrun::internal::Draft& record) : record_(record) {}

  const libkestrun::internal::Draft& getWrappedRef() const { return record_; }
  // The record itself, for the core operations that stamp a draft in place.
  libkestrun::internal::Draft& getWrappedRef() { return record_; }

  std::optional<std::string> userId() const;
  std::optional<std::string> draftId() const;
  int64_t createdAt() const { return record_.get_created_at(); }
  int64_t modifiedAt() const { return record_.get_modified_at(); }
  void setModifiedAt(int64_t milliseconds) { record_.set_modified_at(milliseconds); }
  // Unset gives nullopt, a set empty id "".
  std::optional<std::string> baseEmailId() const { return record_.get_base_email_id(); }
  // An `EmailSendType`.
  int32_t type() const { return static_cast<int32_t>(record_.get_type()); }
  void setType(int32_t type);
  std::optional<std::string> eventualEmailId() const;
  std::optional<std::string> subject() const;
  void setSubject(const std::optional<std::string>& subject);
  EmailName from() const { return EmailName(record_.get_from()); }
  void setFrom(const EmailName& from) { record_.set_from(from.getWrappedRef()); }
  // The HTML body.
  std::optional<std::string> content() const;
  void setContent(const std::optional<std::string>& content);
  std::optional<std::string> plainContent() const;
  void setPlainContent(const std::optional<std::string>& plainContent);
  bool isFullBody() const { return record_.get_is_full_body(); }
  void setIsFullBody(bool isFullBody) { record_.set_is_full_body(isFullBody); }

 protected:
  libkestrun::internal::Draft record_;
};

class Draft : public DraftGen {
 public:
  using DraftGen::DraftGen;

  // Copies in the column's order; changing them changes nothing here.
  std::vector<EmailName> to() const { return names(record_.get_to()); }
  std::vector<EmailName> cc() const { return names(record_.get_cc()); }
  std::vector<EmailName> bcc() const { return names(record_.get_bcc()); }
  void setTo(const std::vector<EmailName>& to) { record_.set_to(records(to)); }
  void setCc(const std::vector<EmailName>& cc) { record_.set_cc(records(cc)); }
  void setBcc(const std::vector<EmailName>& bcc) { record_.set_bcc(records(bcc)); }

  // Whether this draft may replace `other` (null: none stored): not for another draft id, nor when
  // this version is older than or equal to the other's; yes when newer or concurrent.
  bool shouldOverwriteWithDraft(const Draft* other) const;
  // No recipients, no subject and no HTML content; the plain content is not looked at.
  bool isEmpty() const;

 private:
  static std::vector<EmailName> names(const std::vector<libkestrun::internal::EmailName>& records);
  static std::vector<libkestrun::internal::EmailName> records(const std::vector<EmailName>& names);
};

// A stored contact as its record holds it; read only.
class LocalContactGen {
 public:
  explicit LocalContactGen(const libkestrun::internal::LocalContact& record) : record_(record) {}

  const libkestrun::internal::LocalContact& getWrappedRef() const { return record_; }
  std::optional<std::string> contactId() const;
  std::optional<std::string> emailAddress() const;
  std::optional<std::string> fullDisplayName() const;
  std::optional<std::string> name() const;
  std::optional<std::string> shortDisplayName() const;
  bool isPriorityAccess() const { return record_.get_ISPRIORITYACCESS(); }
  int64_t score() const { return record_.get_SCORE(); }

 private:
  libkestrun::internal::LocalContact record_;
};

}  // namespace kestrun
