// A recording stand-in for the e-mail resource manager, with settable answers, for the tests of
// the layers below the services. Transfers are recorded and never answered.
#pragma once

#include "core/data/email_resource_manager.h"
#include "support/call_log.h"

namespace kestrun_test {

// Records every transfer and drops its callbacks, so a download or upload started here stays open
// for good. Only two questions have answers a test can choose: whether an e-mail has no queued
// uploads, and what queueEmailSend() returns. Those answers are plain fields, independent of the
// calls made, so uploading an attachment does not make the queue look busy.
class FakeEmailResourceManager : public libkestrun::EmailResourceManager, public CallLog {
 public:
  using Callback = libkestrun::ResourceCallback;

  // The callbacks are left unnamed because they are neither called nor recorded; a test cannot
  // tell from the log whether any were passed.
  void downloadFullBodyForEmail(const std::string& accountID, const std::string& emailID,
                                int conversationLength, Callback, Callback) override {
    record("downloadFullBodyForEmail", {accountID, emailID, conversationLength});
  }
  void downloadPlainFullBodyForEmail(const std::string& accountID, const std::string& emailID,
                                     int conversationLength, const std::string& prefix, Callback,
                                     Callback) override {
    // `prefix` comes last in the record, the one argument that the plain variant has beyond
    // downloadFullBodyForEmail().
    record("downloadPlainFullBodyForEmail", {accountID, emailID, conversationLength, prefix});
  }
  void downloadAttachment(const std::string& accountID, const std::string& emailID,
                          const std::string& attachmentID, const std::string& fileName, bool isImage,
                          Callback, Callback, Callback, Callback) override {
    // The three attachment downloads record the same five arguments in the same order, so only the
    // method name tells which route the caller chose.
    record("downloadAttachment", {accountID, emailID, attachmentID, fileName, isImage});
  }
  void downloadSentAttachment(const std::string& accountID, const std::string& emailID,
                              const std::string& attachmentID, const std::string& fileName, bool isImage,
                              Callback, Callback, Callback, Callback) override {
    record("downloadSentAttachment", {accountID, emailID, attachmentID, fileName, isImage});
  }
  void downloadHarnvikAttachment(const std::string& accountID, const std::string& emailID,
                                 const std::string& attachmentID, const std::string& fileName, bool isImage,
                                 Callback, Callback, Callback, Callback) override {
    record("downloadHarnvikAttachment", {accountID, emailID, attachmentID, fileName, isImage});
  }
  std::string uploadAttachment(const std::string& attachmentID, const std::string& filePath,
                               const std::string& fileName, const std::string& emailID,
                               const std::string& accountID, bool persist, Callback, Callback) override {
    record("uploadAttachment", {attachmentID, filePath, fileName, emailID, accountID, persist});
    // The returned string is empty for every upload, so callers cannot use it to tell two uploads
    // apart.
    return "";
  }
  // Recorded only; no_queued_uploads keeps its value, so a test that wants the queue to drain
  // changes the field itself.
  void sendQueuedAttachments() override { record("sendQueuedAttachments"); }
  bool hasNoQueuedUploadsForEmail(const std::string& emailID) override {
    record("hasNoQueuedUploadsForEmail", {emailID});
    // The same answer for every e-mail. With the default of true, callers find nothing left to
    // wait for.
    return no_queued_uploads;
  }
  void removeQueuedUploadsForAccount(const std::string& accountID) override {
    record("removeQueuedUploadsForAccount", {accountID});
  }
  bool queueEmailSend(const std::string& emailID, libkestrun::EmailSendType sendType,
                      const std::string& associatedEmailID, bool fullBody) override {
    // The send type is recorded through number(), between the two e-mail ids, in the order of the
    // parameters.
    record("queueEmailSend", {emailID, number(sendType), associatedEmailID, fullBody});
    // The same answer for every send, whatever the type or the associated e-mail.
    return send_now;
  }

  // Answers; set before installing.
  bool no_queued_uploads = true;
  // A plain bool without a lock, as is no_queued_uploads, so changing it while another thread
  // calls in would be a data race.
  bool send_now = true;
};

}  // namespace kestrun_test
