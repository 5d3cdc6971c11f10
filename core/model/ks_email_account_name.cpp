// The draft-name form of an account: defined with the model, as the name type is the store's and
// the account value lives below it, in the foundation.
#include "core/foundation/ks_email_account.h"
#include "core/store/email_name.h"

libkestrun::internal::EmailName KSEmailAccount::emailNameRepresentation() const {
  return libkestrun::internal::EmailName(emailName, emailAddress);
}
