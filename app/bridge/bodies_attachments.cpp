// Full bodies, attachments and the empty-inbox picture: each converts its arguments and makes one
// call of the core, which does the network work on its own threads.
#include <memory>
#include <utility>

#include "app/bridge/lib_kestrun.h"

namespace kestrun {

namespace {

// Copies the entries out, so callers get a plain list of their own; a null pointer from the core
// becomes an empty list instead of being dereferenced.
std::vector<std::string> listed(const std::shared_ptr<std::vector<std::string>>& entries) {
  return entries ? *entries : std::vector<std::string>();
}

}  // namespace

void Api::downloadPlainFullBodyForAccountID(const std::string& accountID, const std::string& emailID,
                                            int conversationLength, int sendType, HttpTaskBlock successBlock,
                                            HttpTaskBlock failureBlock) {
  // __func__ is taken here rather than in the lambda, where it would name the lambda's call
  // operator instead of this method. The lambda holds references to the parameters, so it must run
  // before this method returns, and its moves empty the blocks, so it may run only once. The same
  // holds for the other calls below that pass blocks.
  withCore(__func__, [&](libkestrun::Api& core) {
    // The cast does not check the number, so callers must pass a value that EmailSendType defines.
    return core.download_plain_full_body(accountID, emailID, conversationLength,
                                         static_cast<libkestrun::EmailSendType>(sendType),
                                         cHttpTaskFunctionFromHttpTaskBlock(std::move(successBlock)),
                                         cHttpTaskFunctionFromHttpTaskBlock(std::move(failureBlock)));
  });
}

// Works as the plain variant does, but takes no send type and reaches a different core call.
void Api::downloadFullbodyForAccountID(const std::string& accountID, const std::string& emailID,
                                       int conversationLength, HttpTaskBlock successBlock,
                                       HttpTaskBlock failureBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    // An empty block becomes an empty function, so the core receives it as absent rather than as a
    // callable that does nothing.
    return core.download_full_body(accountID, emailID, conversationLength,
                                   cHttpTaskFunctionFromHttpTaskBlock(std::move(successBlock)),
                                   cHttpTaskFunctionFromHttpTaskBlock(std::move(failureBlock)));
  });
}

void Api::downloadAttachmentForAccountID(const std::string& accountID, const std::string& emailID,
                                         const std::string& attachmentID, const std::string& fileName,
                                         bool isImage, HttpTaskBlock successBlock, HttpTaskBlock failureBlock,
                                         HttpTaskBlock resourceMissingBlock, HttpTaskBlock progressBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    // Each block gets a wrapper of its own, shared by the copies the core makes of that function,
    // and is released when the last of them and the last pending main-queue hop are gone.
    return core.download_attachment(accountID, emailID, attachmentID, fileName, isImage,
                                    cHttpTaskFunctionFromHttpTaskBlock(std::move(successBlock)),
                                    cHttpTaskFunctionFromHttpTaskBlock(std::move(failureBlock)),
                                    cHttpTaskFunctionFromHttpTaskBlock(std::move(resourceMissingBlock)),
                                    cHttpTaskFunctionFromHttpTaskBlock(std::move(progressBlock)));
  });
}

// Takes the same arguments as downloadAttachmentForAccountID in the same order; just the core call
// differs, so a change to the handling of blocks belongs in all three attachment downloads.
void Api::downloadSentAttachmentForAccountID(const std::string& accountID, const std::string& emailID,
                                             const std::string& attachmentID, const std::string& fileName,
                                             bool isImage, HttpTaskBlock successBlock,
                                             HttpTaskBlock failureBlock, HttpTaskBlock resourceMissingBlock,
                                             HttpTaskBlock progressBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.download_sent_attachment(accountID, emailID, attachmentID, fileName, isImage,
                                         cHttpTaskFunctionFromHttpTaskBlock(std::move(successBlock)),
                                         cHttpTaskFunctionFromHttpTaskBlock(std::move(failureBlock)),
                                         cHttpTaskFunctionFromHttpTaskBlock(std::move(resourceMissingBlock)),
                                         cHttpTaskFunctionFromHttpTaskBlock(std::move(progressBlock)));
  });
}

void Api::downloadHarnvikAttachmentForAccountID(const std::string& accountID, const std::string& emailID,
                                                const std::string& attachmentID, const std::string& fileName,
                                                bool isImage, HttpTaskBlock successBlock,
                                                HttpTaskBlock failureBlock,
                                                HttpTaskBlock resourceMissingBlock,
                                                HttpTaskBlock progressBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    // The four functions are positional and of one type, so swapping two would still compile:
    // success, failure, missing resource, progress.
    return core.download_harnvik_attachment(
        accountID, emailID, attachmentID, fileName, isImage,
        cHttpTaskFunctionFromHttpTaskBlock(std::move(successBlock)),
        cHttpTaskFunctionFromHttpTaskBlock(std::move(failureBlock)),
        cHttpTaskFunctionFromHttpTaskBlock(std::move(resourceMissingBlock)),
        cHttpTaskFunctionFromHttpTaskBlock(std::move(progressBlock)));
  });
}

// The e-mail ID comes before the account ID here, the reverse of the downloads above, and as both
// are strings a swap would compile. uploadFile passes empty blocks and uses the returned text as
// the descriptor's attachmentSrc.
std::string Api::sendAttachmentWithID(const std::string& attachmentID, const std::string& path,
                                      const std::string& fileName, const std::string& emailID,
                                      const std::string& accountID, HttpTaskBlock successBlock,
                                      HttpTaskBlock failureBlock) {
  return withCore(__func__, [&](libkestrun::Api& core) {
    return core.send_attachment(attachmentID, path, fileName, emailID, accountID,
                                cHttpTaskFunctionFromHttpTaskBlock(std::move(successBlock)),
                                cHttpTaskFunctionFromHttpTaskBlock(std::move(failureBlock)));
  });
}

std::vector<unsigned char> Api::getZeroInboxPhoto() {
  // Each of the three getters asks the core anew and keeps one field. The lambda returns by value,
  // so the field outlives the object it was read from.
  return withCore(__func__, [&](libkestrun::Api& core) { return core.get_zero_inbox_data().bytes; });
}

std::string Api::getZeroInboxInstagramURL() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.get_zero_inbox_data().uri; });
}

std::string Api::getZeroInboxInstagramMediaID() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.get_zero_inbox_data().mediaID; });
}

bool Api::attachmentExistsForAccountID(const std::string& accountID, const std::string& emailID,
                                       const std::string& attachmentID, const std::string& fileName,
                                       bool checkFileName) {
  return withCore(__func__, [&](libkestrun::Api& core) {
    return core.attachment_exists(accountID, emailID, attachmentID, fileName, checkFileName);
  });
}

// uploadFile calls this straight after sending, with the ID it generated, to learn where the core
// put the file.
std::string Api::pathForAttachmentForAccountWithID(const std::string& accountID, const std::string& emailID,
                                                   const std::string& attachmentID) {
  return withCore(__func__, [&](libkestrun::Api& core) {
    return core.path_for_attachment(accountID, emailID, attachmentID);
  });
}

std::vector<std::string> Api::attachmentsForEmailWithAccountID(const std::string& accountID,
                                                               const std::string& emailID) {
  return listed(withCore(
      __func__, [&](libkestrun::Api& core) { return core.attachments_for_email(accountID, emailID); }));
}

std::vector<std::string> Api::imageAttachmentsForEmailWithAccountID(const std::string& accountID,
                                                                    const std::string& emailID) {
  // An empty list and a null answer from the core look the same to callers.
  return listed(withCore(
      __func__, [&](libkestrun::Api& core) { return core.image_attachments_for_email(accountID, emailID); }));
}

std::string Api::attachmentsDirectory() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.attachments_directory(); });
}

bool Api::emailHasAttachments(const std::string& emailID, const std::string& accountID) {
  // The order is turned round: this method takes the e-mail ID first, the core the account ID.
  // Both are strings, so the compiler would not notice a mix-up.
  return withCore(__func__,
                  [&](libkestrun::Api& core) { return core.email_has_attachments(accountID, emailID); });
}

void Api::clearResourcesFromEmailWithAccountID(const std::string& accountID, const std::string& emailID) {
  // Account first on both sides, unlike emailHasAttachments just above.
  withCore(__func__,
           [&](libkestrun::Api& core) { return core.clear_resources_from_email(accountID, emailID); });
}

bool Api::itemAtPathIsImage(const std::string& path) {
  // The core judges from the path, whereas isImageAttachment compares a type that has already been
  // read.
  return withCore(__func__, [&](libkestrun::Api& core) { return core.item_at_path_is_image(path); });
}

}  // namespace kestrun
