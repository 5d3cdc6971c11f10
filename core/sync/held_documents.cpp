#include "core/sync/held_documents.h"

#include <utility>

#include "brelt/log.h"

namespace libkestrun::internal {

HeldDocuments::HeldDocuments(size_t max_documents, size_t max_bytes)
    : max_documents_(max_documents), max_bytes_(max_bytes) {}

bool HeldDocuments::hold(const std::string& account, jsonette::Json params, size_t bytes, HeldFields held) {
  const bool too_many = documents_ + 1 > max_documents_;
  if (too_many || bytes > max_bytes_ - bytes_) {
    log_once(too_many ? Reason::kDocuments : Reason::kBytes);
    mark_dropped(account);
    return false;
  }
  Queue& queue = queues_[account];
  queue.documents.push_back(Document{std::move(params), std::move(held)});
  queue.bytes += bytes;
  documents_ += 1;
  bytes_ += bytes;
  return true;
}

// One line for each bound the first time it drops something, however many accounts the drops
// fall on: a flood over ids of its own must not flood the log.
void HeldDocuments::log_once(Reason reason) {
  const auto bit = 1u << static_cast<unsigned>(reason);
  if ((logged_ & bit) != 0) return;
  logged_ |= bit;
  switch (reason) {
    case Reason::kDocuments:
    case Reason::kBytes:
      brelt::log_error("ServerClient",
                       std::string("dropping documents of accounts whose snapshot is not in, ") +
                           (reason == Reason::kDocuments ? "too many documents" : "too many bytes") +
                           " held (" + std::to_string(documents_) + " documents, " + std::to_string(bytes_) +
                           " bytes); each account's next snapshot brings them");
      return;
    case Reason::kAccounts:
      brelt::log_error("ServerClient", "dropping documents of " + std::to_string(queues_.size()) +
                                           " accounts and more until their snapshots are in; every "
                                           "account's next snapshot brings them");
      return;
  }
}

// An account holding documents has its queue; one that does not gets a queue for the mark only
// while there are fewer queues than documents may be held, so a flood over ids of its own cannot
// grow the marks without end. Beyond that every account counts as dropped for.
void HeldDocuments::mark_dropped(const std::string& account) {
  auto queue = queues_.find(account);
  if (queue == queues_.end()) {
    if (queues_.size() >= max_documents_) {
      log_once(Reason::kAccounts);
      all_dropped_ = true;
      return;
    }
    queue = queues_.emplace(account, Queue{}).first;
  }
  queue->second.dropped = true;
}

HeldDocuments::Released HeldDocuments::release(const std::string& account) {
  Released released;
  released.dropped = all_dropped_;
  auto found = queues_.find(account);
  if (found == queues_.end()) return released;
  released.documents = std::move(found->second.documents);
  released.dropped = released.dropped || found->second.dropped;
  documents_ -= released.documents.size();
  bytes_ -= found->second.bytes;
  queues_.erase(found);
  return released;
}

void HeldDocuments::clear() {
  queues_.clear();
  logged_ = 0;
  all_dropped_ = false;
  documents_ = 0;
  bytes_ = 0;
}

}  // namespace libkestrun::internal
