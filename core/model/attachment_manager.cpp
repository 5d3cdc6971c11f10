/*
 * Free functions through which code below the services reaches the attachment manager without
 * knowing its implementation. One instance is held for the whole process; each function names an
 * AttachmentManager method and passes its arguments on through that holder, which supplies the
 * neutral answer when no manager is set. No paths are built and no ids checked here: that is left
 * to the manager. Calls made before attachment_manager_set_instance therefore have no effect, and
 * their answers look like ordinary negative ones.
 */
#include "core/model/attachment_manager.h"

#include "core/foundation/process_instance.h"

namespace libkestrun {

namespace {
// Internal linkage keeps the holder reachable only through the functions below.
ProcessInstance<AttachmentManager> attachmentManagerInstance;
}  // namespace

void attachment_manager_set_instance(std::shared_ptr<AttachmentManager> manager, const void* setter) {
  attachmentManagerInstance.set(std::move(manager), setter);
}

// Test for "" before appending to the answer: without a manager, "" + "/a" would name "/a" at the
// file system root.
std::string attachment_manager_attachments_directory() {
  return attachmentManagerInstance.call(&AttachmentManager::attachmentsDirectory);
}

std::string attachment_manager_icons_directory() {
  return attachmentManagerInstance.call(&AttachmentManager::iconsDirectory);
}

void attachment_manager_rebuild_index() { attachmentManagerInstance.call(&AttachmentManager::rebuildIndex); }

void attachment_manager_clear() { attachmentManagerInstance.call(&AttachmentManager::clear); }

// The e-mail id comes first here, while the other functions taking both ids start with the account
// id. Both are strings, so a swapped call still compiles.
void attachment_manager_remove_attachments_for_email(const std::string& emailID,
                                                     const std::string& accountID) {
  attachmentManagerInstance.call(&AttachmentManager::removeAttachmentsForEmail, emailID, accountID);
}

void attachment_manager_remove_attachments_for_account(const std::string& accountID) {
  attachmentManagerInstance.call(&AttachmentManager::removeAttachmentsForAccount, accountID);
}

// False can also mean that no manager is set; the source file is then still where it was.
bool attachment_manager_add_attachment(const std::string& sourcePath, const std::string& accountID,
                                       const std::string& emailID, const std::string& attachmentID,
                                       const std::string& fileName) {
  return attachmentManagerInstance.call(&AttachmentManager::addAttachment, sourcePath, accountID, emailID,
                                        attachmentID, fileName);
}

// With `migrate` true this query may move a file on disk.
bool attachment_manager_attachment_exists(const std::string& accountID, const std::string& emailID,
                                          const std::string& attachmentID, const std::string& fileName,
                                          bool migrate) {
  return attachmentManagerInstance.call(&AttachmentManager::attachmentExists, accountID, emailID,
                                        attachmentID, fileName, migrate);
}

bool attachment_manager_email_has_attachments(const std::string& accountID, const std::string& emailID) {
  return attachmentManagerInstance.call(&AttachmentManager::emailHasAttachments, accountID, emailID);
}

std::string attachment_manager_path_for_attachment(const std::string& accountID, const std::string& emailID,
                                                   const std::string& attachmentID) {
  return attachmentManagerInstance.call(&AttachmentManager::pathForAttachment, accountID, emailID,
                                        attachmentID);
}

// The manager never answers null, but this function does when no manager is set, so check the
// pointer before walking the list.
std::shared_ptr<std::vector<std::string>> attachment_manager_attachments_for_email(
    const std::string& accountID, const std::string& emailID) {
  return attachmentManagerInstance.call(&AttachmentManager::attachmentsForEmail, accountID, emailID);
}

std::shared_ptr<std::vector<std::string>> attachment_manager_image_attachments_for_email(
    const std::string& accountID, const std::string& emailID) {
  return attachmentManagerInstance.call(&AttachmentManager::imageAttachmentsForEmail, accountID, emailID);
}

}  // namespace libkestrun
