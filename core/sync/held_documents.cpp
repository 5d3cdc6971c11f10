#include "core/sync/held_documents.h"

#include <utility>

#include "brelt/log.h"

namespace libkestrun::internal {

HeldDocuments::HeldDocuments(size_t max_documents, size_t max_bytes)
    : max_documents_(max_documents), max_bytes_(max_bytes) {}

bool HeldDocuments::hold(const std::string& account, jsonette::Json params, size_t bytes) {
  Queue& queue = queues_[account];
  if (documents_ + 1 > max_documents_ || bytes > max_bytes_ - bytes_) {
    if (!queue.dropped) {
      brelt::log_error("ServerClient", "dropping documents of account \"" + account +
                                           "\" until its snapshot is in (" + std::to_string(documents_) +
                                           " documents, " + std::to_string(bytes_) +
                                           " bytes held); its next snapshot brings them");
    }
    queue.dropped = true;
    return false;
  }
  queue.documents.push_back(std::move(params));
  queue.bytes += bytes;
  documents_ += 1;
  bytes_ += bytes;
  return true;
}

HeldDocuments::Released HeldDocuments::release(const std::string& account) {
  Released released;
  auto found = queues_.find(account);
  if (found == queues_.end()) return released;
  released.documents = std::move(found->second.documents);
  released.dropped = found->second.dropped;
  documents_ -= released.documents.size();
  bytes_ -= found->second.bytes;
  queues_.erase(found);
  return released;
}

void HeldDocuments::clear() {
  queues_.clear();
  documents_ = 0;
  bytes_ = 0;
}

}  // namespace libkestrun::internal
