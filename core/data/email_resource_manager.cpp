/*
 * Forwards plain functions to the one EmailResourceManager of the process, so callers need neither
 * the object nor a pointer to it. email_resource_manager_set_instance stores the manager in a
 * shared ProcessInstance, and the other functions hand a member pointer and their arguments to its
 * call. Results come back either through the callbacks, which are moved along to the manager, or
 * as the return value of call. No queueing, checking or error handling is done at this level.
 */
#include "core/data/email_resource_manager.h"

#include "core/foundation/process_instance.h"

namespace libkestrun {

namespace {
// The only state here. The unnamed namespace keeps it out of reach of other source files, so they
// can get to the manager only through the functions below.
ProcessInstance<EmailResourceManager> emailResourceManagerInstance;
}  // namespace

// The caller's share of the manager is moved into the holder. setter is passed on as a bare
// address and is never dereferenced here.
void email_resource_manager_set_instance(std::shared_ptr<EmailResourceManager> manager, const void* setter) {
  emailResourceManagerInstance.set(std::move(manager), setter);
}

void email_resource_manager_download_full_body_for_email(const std::string& accountID,
                                                         const std::string& emailID, int conversationLength,
                                                         ResourceCallback success, ResourceCallback failure) {
  // The callbacks were taken by value and are moved out, so this function must not use them after
  // the call.
  emailResourceManagerInstance.call(&EmailResourceManager::downloadFullBodyForEmail, accountID, emailID,
                                    conversationLength, std::move(success), std::move(failure));
}

void email_resource_manager_download_plain_full_body_for_email(
    const std::string& accountID, const std::string& emailID, int conversationLength,
    const std::string& prefix, ResourceCallback success, ResourceCallback failure) {
  // prefix sits between the conversation length and the callbacks, unlike in the full body call
  // above.
  emailResourceManagerInstance.call(&EmailResourceManager::downloadPlainFullBodyForEmail, accountID, emailID,
                                    conversationLength, prefix, std::move(success), std::move(failure));
}

void email_resource_manager_download_attachment(const std::string& accountID, const std::string& emailID,
                                                const std::string& attachmentID, const std::string& fileName,
                                                bool isImage, ResourceCallback success,
                                                ResourceCallback progress, ResourceCallback clientError,
                                                ResourceCallback failure) {
  // The four callbacks share one type, so a swapped pair would still compile. The order is
  // success, progress, clientError, failure, both in the signature and in the method.
  emailResourceManagerInstance.call(&EmailResourceManager::downloadAttachment, accountID, emailID,
                                    attachmentID, fileName, isImage, std::move(success), std::move(progress),
                                    std::move(clientError), std::move(failure));
}

void email_resource_manager_download_sent_attachment(const std::string& accountID, const std::string& emailID,
                                                     const std::string& attachmentID,
                                                     const std::string& fileName, bool isImage,
                                                     ResourceCallback success, ResourceCallback progress,
                                                     ResourceCallback clientError, ResourceCallback failure) {
  // Arguments and order match the plain attachment download; the member pointer alone selects the
  // other method.
  emailResourceManagerInstance.call(&EmailResourceManager::downloadSentAttachment, accountID, emailID,
                                    attachmentID, fileName, isImage, std::move(success), std::move(progress),
                                    std::move(clientError), std::move(failure));
}

void email_resource_manager_download_harnvik_attachment(
    const std::string& accountID, const std::string& emailID, const std::string& attachmentID,
    const std::string& fileName, bool isImage, ResourceCallback success, ResourceCallback progress,
    ResourceCallback clientError, ResourceCallback failure) {
  // Third function with this same argument list. A change to the callbacks or their order has to
  // be made in all three.
  emailResourceManagerInstance.call(&EmailResourceManager::downloadHarnvikAttachment, accountID, emailID,
                                    attachmentID, fileName, isImage, std::move(success), std::move(progress),
                                    std::move(clientError), std::move(failure));
}

std::string email_resource_manager_upload_attachment(const std::string& attachmentID,
                                                     const std::string& filePath, const std::string& fileName,
                                                     const std::string& emailID, const std::string& accountID,
                                                     bool persist, ResourceCallback success,
                                                     ResourceCallback failure) {
  // The string order differs from the downloads: the attachment comes first and the account last.
  // All five are plain strings, so the compiler won't notice a mix-up. The string returned is the
  // manager's own, unchanged.
  return emailResourceManagerInstance.call(&EmailResourceManager::uploadAttachment, attachmentID, filePath,
                                           fileName, emailID, accountID, persist, std::move(success),
                                           std::move(failure));
}

void email_resource_manager_send_queued_attachments() {
  emailResourceManagerInstance.call(&EmailResourceManager::sendQueuedAttachments);
}

bool email_resource_manager_has_no_queued_uploads_for_email(const std::string& emailID) {
  // The answer keeps the negative sense of the method's name, so a caller asking whether uploads
  // are waiting must negate it.
  return emailResourceManagerInstance.call(&EmailResourceManager::hasNoQueuedUploadsForEmail, emailID);
}

void email_resource_manager_remove_queued_uploads_for_account(const std::string& accountID) {
  // Takes an account id, where the query above takes an email id; both are plain strings.
  emailResourceManagerInstance.call(&EmailResourceManager::removeQueuedUploadsForAccount, accountID);
}

bool email_resource_manager_queue_email_send(const std::string& emailID, EmailSendType sendType,
                                             const std::string& associatedEmailID, bool fullBody) {
  // There are no callbacks here, so the returned bool is all the caller learns from this call.
  return emailResourceManagerInstance.call(&EmailResourceManager::queueEmailSend, emailID, sendType,
                                           associatedEmailID, fullBody);
}

}  // namespace libkestrun
