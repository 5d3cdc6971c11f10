/*
 * Converts mail accounts and their association records to and from JSON objects, and orders
 * accounts for lists. Both constructors run each member through the same typed readers, which
 * write into a field only on a type match, so whatever the field held beforehand acts as its
 * fallback. The key names in a constructor and its to_json must stay in step, or a stored member
 * silently reads back as that fallback.
 */
#include "core/foundation/ks_email_account.h"

#include "core/foundation/ks_user_email_account_assoc.h"

using jsonette::Json;
using libkestrun::EmailAccountType;

namespace {

// Each reader stores the member only when it has the expected JSON type, so a stored value of
// another shape never overwrites a field with 0, false or "".
void read_string(const Json& object, const std::string& key, std::string& field) {
  const Json& value = object[key];
  if (value.is_string()) field = value.string_value();
}

void read_bool(const Json& object, const std::string& key, bool& field) {
  const Json& value = object[key];
  if (value.is_bool()) field = value.bool_value();
}

void read_type(const Json& object, const std::string& key, EmailAccountType& field) {
  const Json& value = object[key];
  // The number is cast without a check against the known kinds, so code that switches on the type
  // must cope with others.
  if (value.is_number()) field = static_cast<EmailAccountType>(value.int_value());
}

// Returns a reference into the account itself, so it is valid only while that account lives and
// its two label fields stay unchanged.
const std::string& label(const KSEmailAccount& account) {
  return account.emailDescription.empty() ? account.emailAddress : account.emailDescription;
}

}  // namespace

KSEmailAccount::KSEmailAccount(const Json& value) {
  if (!value.is_object()) return;
  // Must come before the read of "isPrimary" below, which leaves it alone when the member is
  // missing or not a boolean. Set after the object check, so a non-object value keeps the field's
  // default of false.
  isPrimary = true;
  read_string(value, "accountID", accountID);
  read_string(value, "emailAddress", emailAddress);
  read_string(value, "emailName", emailName);
  read_string(value, "emailDescription", emailDescription);
  read_string(value, "emailSignature", emailSignature);
  read_type(value, "emailType", emailType);
  read_bool(value, "authenticated", authenticated);
  read_bool(value, "isDefault", isDefault);
  read_bool(value, "hasSpam", hasSpam);
  read_bool(value, "isPrimary", isPrimary);
  read_string(value, "parentAccountID", parentAccountID);
}

Json KSEmailAccount::to_json() const {
  return Json::object{
      {"accountID", accountID},
      {"emailAddress", emailAddress},
      {"emailName", emailName},
      {"emailDescription", emailDescription},
      {"emailSignature", emailSignature},
      {"emailType", static_cast<int>(emailType)},
      {"authenticated", authenticated},
      {"isDefault", isDefault},
      {"hasSpam", hasSpam},
      {"isPrimary", isPrimary},
      {"parentAccountID", parentAccountID},
  };
}

bool KSEmailAccount::NaturalOrder::operator()(const std::shared_ptr<KSEmailAccount>& a,
                                              const std::shared_ptr<KSEmailAccount>& b) const {
  // When the flags differ, the account that has the flag sorts first: a default and b not gives
  // true, the reverse gives false. Equal flags fall through to the next criterion. Two accounts
  // equal in both flags and label compare as equivalent, so a std::set with this order would hold
  // just one of them.
  if (a->isDefault != b->isDefault) return a->isDefault;
  if (a->isPrimary != b->isPrimary) return a->isPrimary;
  // std::string compares as unsigned bytes (char_traits<char>::compare uses memcmp semantics).
  return label(*a).compare(label(*b)) < 0;
}

KSUserEmailAccountAssoc::KSUserEmailAccountAssoc(const Json& value) {
  if (!value.is_object()) return;
  read_string(value, "accountID", accountID);
  read_string(value, "emailAddress", emailAddress);
  read_type(value, "emailType", emailType);
  read_bool(value, "associated", associated);
  read_bool(value, "auto_authorize", auto_authorize);
  read_bool(value, "authorized", authorized);
  read_bool(value, "has_associated", has_associated);
}

Json KSUserEmailAccountAssoc::to_json() const {
  return Json::object{
      {"accountID", accountID},
      {"emailAddress", emailAddress},
      {"emailType", static_cast<int>(emailType)},
      {"associated", associated},
      {"auto_authorize", auto_authorize},
      {"authorized", authorized},
      {"has_associated", has_associated},
  };
}
