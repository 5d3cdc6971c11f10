/*
 * Collects each changed conversation once, in order of first change, and has it write its
 * participants at finish.
 */
#include "core/model/participant_batch.h"

#include "core/model/kestrun_context.h"
#include "core/model/ks_item.h"

ParticipantBatch::ParticipantBatch(KestrunContext& context) : context_(context) {
  context_.participantBatch_ = this;
}

ParticipantBatch::~ParticipantBatch() { context_.participantBatch_ = nullptr; }

void ParticipantBatch::defer(const std::shared_ptr<KSItem>& item) {
  // items_ owns the object, so the raw pointer in seen_ stays valid until finish.
  if (seen_.insert(item.get()).second) items_.push_back(item);
}

void ParticipantBatch::finish() {
  for (const auto& item : items_) item->writeBatchedParticipants();
  items_.clear();
  seen_.clear();
}
