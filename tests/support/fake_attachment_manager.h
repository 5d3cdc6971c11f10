// A recording stand-in for the attachment files, for the tests of the layers below the services.
// Its clear() is the manager's; the record is emptied with CallLog::clear().
#pragma once

#include "core/model/attachment_manager.h"
#include "support/call_log.h"

namespace kestrun_test {

// Records each call and answers as an attachment store with nothing in it: empty paths, empty
// lists and false for the existence checks. The answers are constants and no call changes a later
// one, so the log is the only state a test can follow.
class FakeAttachmentManager : public libkestrun::AttachmentManager, public CallLog {
 public:
  std::string attachmentsDirectory() override {
    record("attachmentsDirectory");
    return "";
  }
  std::string iconsDirectory() override {
    record("iconsDirectory");
    return "";
  }
  void rebuildIndex() override { record("rebuildIndex"); }
  // Adds an entry instead of emptying the log, so a test can see that the code under test cleared
  // the attachments.
  void clear() override { record("clear"); }
  void resetDirectory() override { record("resetDirectory"); }
  // Takes emailID before accountID, the reverse of emailHasAttachments() and
  // attachmentsForEmail(). The record keeps this order, so expected arguments must too.
  void removeAttachmentsForEmail(const std::string& emailID, const std::string& accountID) override {
    record("removeAttachmentsForEmail", {emailID, accountID});
  }
  void removeAttachmentsForAccount(const std::string& accountID) override {
    record("removeAttachmentsForAccount", {accountID});
  }
  bool addAttachment(const std::string& sourcePath, const std::string& accountID, const std::string& emailID,
                     const std::string& attachmentID, const std::string& fileName) override {
    record("addAttachment", {sourcePath, accountID, emailID, attachmentID, fileName});
    // Reports success although nothing is copied; attachmentExists() still answers false for the
    // same attachment afterwards.
    return true;
  }
  bool attachmentExists(const std::string& accountID, const std::string& emailID,
                        const std::string& attachmentID, const std::string& fileName, bool migrate) override {
    // `migrate` is recorded but does not affect the answer.
    record("attachmentExists", {accountID, emailID, attachmentID, fileName, migrate});
    return false;
  }
  bool emailHasAttachments(const std::string& accountID, const std::string& emailID) override {
    record("emailHasAttachments", {accountID, emailID});
    return false;
  }
  std::string pathForAttachment(const std::string& accountID, const std::string& emailID,
                                const std::string& attachmentID) override {
    record("pathForAttachment", {accountID, emailID, attachmentID});
    return "";
  }
  std::shared_ptr<std::vector<std::string>> attachmentsForEmail(const std::string& accountID,
                                                                const std::string& emailID) override {
    record("attachmentsForEmail", {accountID, emailID});
    // A new empty vector for each call, never null, so callers can iterate it at once and anything
    // they add is not seen by the next call.
    return std::make_shared<std::vector<std::string>>();
  }
  std::shared_ptr<std::vector<std::string>> imageAttachmentsForEmail(const std::string& accountID,
                                                                     const std::string& emailID) override {
    record("imageAttachmentsForEmail", {accountID, emailID});
    // Also a new, non-null list, independent of the one attachmentsForEmail() returns.
    return std::make_shared<std::vector<std::string>>();
  }
};

}  // namespace kestrun_test
