// A batch of e-mails folded into their conversations at once (an account snapshot). Each e-mail
// adds its sender and recipients to its conversation's participants; outside a batch the
// conversation writes its THREADSENDERS and THREADRECEIVERS texts after every e-mail, inside one
// it keeps them parsed and writes them once, when the batch finishes. Until then the texts read
// as they were before the batch. The batch holds each conversation that took e-mails until it
// finishes; a holder that saves its objects every so often (an account snapshot) finishes it at
// each save, so that the conversations written can be let go of. Core thread, like the context.
#pragma once

#include <memory>
#include <unordered_set>
#include <vector>

class KSItem;
class KestrunContext;

class ParticipantBatch {
 public:
  // Opens the batch on `context`, which must have none open.
  explicit ParticipantBatch(KestrunContext& context);
  // Closes it. Conversations not yet written are left as they are: a batch that ends by a throw
  // has its context reset, which drops them.
  ~ParticipantBatch();
  ParticipantBatch(const ParticipantBatch&) = delete;
  ParticipantBatch& operator=(const ParticipantBatch&) = delete;

  // Writes the texts of every conversation that took e-mails since the last finish, each once, and
  // lets go of them; the batch stays open for the e-mails that follow.
  void finish();
  // Takes `item`, whose participants changed, to be written at finish.
  void defer(const std::shared_ptr<KSItem>& item);

 private:
  KestrunContext& context_;
  std::vector<std::shared_ptr<KSItem>> items_;
  std::unordered_set<const KSItem*> seen_;
};
