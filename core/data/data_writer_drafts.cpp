// Drafts and sending e-mail.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/data/data_writer_routines.h"
#include "core/data/email_resource_manager.h"
#include "core/foundation/pref_manager.h"
#include "core/foundation/utility.h"
#include "core/model/account_manager.h"
#include "core/services/sync_status_manager.h"
#include "core/sync/kestrun_object_server_client.h"
#include "core/sync/server_client.h"
#include "core/sync/user_item_commands.h"

using libkestrun::EmailSendState;
using libkestrun::EmailSendType;
using libkestrun::internal::Draft;
using libkestrun::internal::Ids;

namespace {

// The recipient arrays of an outgoing e-mail, owned until the e-mail document takes them over; a
// task that ends early, or never runs, releases them.
class Recipients {
 public:
  // Takes over one reference to each array without adding its own, so the caller must not release
  // them afterwards.
  Recipients(json_t* to, json_t* cc, json_t* bcc) : to_(to), cc_(cc), bcc_(bcc) {}
  ~Recipients() {
    // Arrays that were taken are null by now, and json_decref ignores null, so each array is
    // released exactly once, here or by its new owner.
    for (json_t* list : {to_, cc_, bcc_}) json_decref(list);
  }
  // A copy would release the same arrays a second time.
  Recipients(const Recipients&) = delete;
  Recipients& operator=(const Recipients&) = delete;

  // True when one of the three is an array with an element.
  bool any() const {
    for (const json_t* list : {to_, cc_, bcc_}) {
      if (json_is_array(list) && json_array_size(list) > 0) return true;
    }
    return false;
  }
  // Each take hands its array over once and leaves null behind; a second take returns null.
  json_t* take_to() { return std::exchange(to_, nullptr); }
  json_t* take_cc() { return std::exchange(cc_, nullptr); }
  json_t* take_bcc() { return std::exchange(bcc_, nullptr); }

 private:
  json_t* to_;
  json_t* cc_;
  json_t* bcc_;
};

bool is_answer(EmailSendType type) {
  return type == EmailSendType::Reply || type == EmailSendType::ReplyAll || type == EmailSendType::Forward;
}

// Empties the attachment tags of the bodies and writes "EMAIL_SAVE" at once.
void internalSendEmail(KSEmail& email, EmailSendType type, std::optional<std::string> refEmail,
                       std::optional<std::string> refSyncData, bool fullBody) {
  // Must come before toJson, so that the document is built from the processed bodies.
  email.processAttachmentTags();
  json_t* document = email.toJson();
  libkestrun::internal::kestrun_object_server_client_save_email(document, type, std::move(refEmail),
                                                                std::move(refSyncData), fullBody, true);
  // The save call leaves the document with its caller, so it is released here.
  json_decref(document);
}

// A new archived conversation for an outgoing e-mail, sent to the server at once; null (nothing
// made) for an empty account id.
std::shared_ptr<KSItem> makeItem(const std::string& subject, const std::string& accountID,
                                 DBContext& context) {
  // The id is generated on this device, so the item can be stored and referred to before the
  // server has answered.
  json_t* document = KSItem::makeDocument(KestrunObject::generateID(), subject, accountID);
  if (document == nullptr) return nullptr;
  auto item = std::static_pointer_cast<KSItem>(
      KestrunContext::applyServerDocument(document, "item", "_id", &context));
  json_decref(document);
  if (item) {
    // The item is written out again after the document was applied, so the server gets the stored
    // object and not the short starting document.
    json_t* full = item->toJson();
    libkestrun::internal::kestrun_object_server_client_save_item(full, true);
    json_decref(full);
  }
  return item;
}

// Holds the call's arguments by value, because the task runs after sendEmail has returned and its
// reference parameters may be gone.
struct Outgoing {
  std::string emailID, subject, conversation, fullBody, from, associatedEmailID;
  EmailSendType sendType;
};

// Works in four steps: choose the accounts, settle the subject and the conversation, store the
// e-mail, then send it or leave it waiting for its uploads. On an early return, arrays not yet
// taken stay with the recipients object, which releases them.
void runSendEmail(const Outgoing& out, Recipients& recipients, Ids& ids, DBContext& context) {
  using namespace libkestrun;
  const bool answer = is_answer(out.sendType);
  if (!answer && out.sendType != EmailSendType::NewMessage) return;

  std::shared_ptr<KSEmail> associated;
  std::string accountID;       // of the e-mail and its conversation
  std::string sendingAccount;  // whose address the e-mail goes out from
  bool fullBody = true;
  if (answer) {
    associated = internal::internalFetchEmail(out.associatedEmailID, context);
    if (!associated) return;
    accountID = associated->accountID();
    // The chosen account or one of its aliases sends; another account's choice does not.
    sendingAccount =
        account_manager_primary_account_id_for_account_id(out.from) == accountID ? out.from : accountID;
    // An answer counts as a full body only when the text above the quote is empty and an edited
    // body was given. With both filled, the conversation text wins.
    fullBody = out.conversation.empty() && !out.fullBody.empty();
  } else {
    accountID = account_manager_primary_account_id_for_account_id(out.from);
    sendingAccount = out.from;
  }

  std::string subject = out.subject;
  std::string parentItemID;
  // ReplyAll becomes Reply here, while Forward and NewMessage keep their type. From here on the
  // document type decides how the e-mail is filed and sent.
  const EmailSendType documentType =
      answer && out.sendType != EmailSendType::Forward ? EmailSendType::Reply : out.sendType;
  if (documentType == EmailSendType::Reply) {
    // The subject passed by the caller is dropped for a reply. The associated e-mail cannot be
    // null here, since only answers become Reply.
    subject = associated->generateReplySubject();
    parentItemID = associated->get_PARENTITEMID();
  } else {
    if (subject.empty() && associated) subject = associated->get_SUBJECT();
    auto item = makeItem(subject, accountID, context);
    if (!item) return;
    parentItemID = item->itemID();
    // Pushed before the e-mail's id, because the completion expects the item first.
    ids.push_back(parentItemID);
  }

  json_t* sender = account_manager_account_json(sendingAccount);
  // The three arrays pass to the document here and leave the recipients object empty. The sender
  // is only lent, so it is released right after.
  json_t* document = KSEmail::makeSendDocument(
      out.emailID, subject, out.conversation, out.fullBody, sender, recipients.take_to(),
      recipients.take_cc(), recipients.take_bcc(), accountID,
      pref_manager_get_email_signature_to_insert(out.from), parentItemID, documentType);
  json_decref(sender);
  auto email = std::static_pointer_cast<KSEmail>(
      KestrunContext::applyServerDocument(document, "email", "_id", &context));
  json_decref(document);
  if (!email) return;

  if (out.sendType == EmailSendType::NewMessage) {
    email->set_HASFULLBODY(true);
    email->set_FULLBODY(email->get_CONVERSATION());
    // A body that html_to_text returns unchanged is kept as plain text; any difference marks it as
    // HTML.
    email->set_FULLBODYISHTML(email->get_FULLBODY() != Utility::html_to_text(email->get_FULLBODY()));
  }

  if (internal::server_client_is_connected()) sync_status_manager_started_sending_message();
  // True means nothing holds the e-mail back, so it is sent now. Otherwise the stored e-mail
  // waits, and its id is still reported below.
  if (email_resource_manager_queue_email_send(out.emailID, documentType, out.associatedEmailID, fullBody)) {
    std::optional<std::string> refEmail, refSyncData;
    // Replies and forwards carry the answered e-mail's id and sync data. A new message has no
    // associated e-mail, so both stay unset.
    if (associated) {
      refEmail = out.associatedEmailID;
      refSyncData = associated->syncData();
    }
    internalSendEmail(*email, documentType, std::move(refEmail), std::move(refSyncData), fullBody);
  }
  ids.push_back(out.emailID);
}

}  // namespace

void KestrunDataWriter::save_draft(const Draft& draft, Completion completion) {
  libkestrun::internal::performWriterTask(
      [draft](Ids&, DBContext& context) {
        context.insertDraft(draft);
        context.updateItemForDraft(draft);
        libkestrun::internal::server_client_send_command(std::make_unique<libkestrun::UserItemSave>(draft));
      },
      std::move(completion));
}

void KestrunDataWriter::delete_draft(const Draft& draft, Completion completion) {
  libkestrun::internal::performWriterTask(
      [draft](Ids&, DBContext& context) { libkestrun::internal::internalDeleteDraft(draft, context); },
      std::move(completion));
}

void KestrunDataWriter::sendEmail(const std::string& emailID, const std::string& subject,
                                  const std::string& conversation, const std::string& fullBody,
                                  const std::string& from, json_t* to, json_t* cc, json_t* bcc,
                                  const std::string& associatedEmailID, EmailSendType sendType,
                                  Completion completion) {
  // The arrays are ours from here on, also when the checks below turn the call down.
  auto recipients = std::make_shared<Recipients>(to, cc, bcc);
  if (!recipients->any()) return;
  if (is_answer(sendType) && associatedEmailID.empty()) return;
  if (sendType == EmailSendType::NewMessage && from.empty()) return;

  Outgoing out{emailID, subject, conversation, fullBody, from, associatedEmailID, sendType};
  libkestrun::internal::performWriterTask(
      [out = std::move(out), recipients](Ids& ids, DBContext& context) {
        runSendEmail(out, *recipients, ids, context);
      },
      std::move(completion));
}

void KestrunDataWriter::sendSavedEmail(const std::string& emailID, EmailSendType sendType,
                                       const std::optional<std::string>& associatedEmailID, bool isFullBody,
                                       Completion completion) {
  libkestrun::internal::performWriterTask(
      [emailID, sendType, associatedEmailID, isFullBody](Ids&, DBContext& context) {
        auto email = libkestrun::internal::internalFetchEmail(emailID, context);
        if (!email) return;
        // The state is checked when the task runs, not when it was queued, so an e-mail that has
        // left these two states meanwhile is not sent again.
        if (email->sendState() != EmailSendState::Sending &&
            email->sendState() != EmailSendState::SendFailed) {
          return;
        }
        std::optional<std::string> refSyncData;
        // Empty sync data is passed as no reference at all instead of an empty string.
        if (!email->syncData().empty()) refSyncData = email->syncData();
        internalSendEmail(*email, sendType, associatedEmailID, std::move(refSyncData), isFullBody);
      },
      std::move(completion));
}

void KestrunDataWriter::markEmailSendFailed(const std::string& emailID, Completion completion) {
  libkestrun::internal::performWriterTask(
      [emailID](Ids& ids, DBContext& context) {
        auto email = libkestrun::internal::internalFetchEmail(emailID, context);
        // Only an e-mail still marked as sending may change. One that has already failed is left
        // as it is and its id is not reported again.
        if (!email || email->sendState() != EmailSendState::Sending) return;
        email->set_SENDSTATE(EmailSendState::SendFailed);
        ids.push_back(emailID);
      },
      std::move(completion));
}
