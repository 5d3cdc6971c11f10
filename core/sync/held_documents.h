// Pushed documents of the accounts whose snapshot is not in yet on this connection, held per
// account in arrival order until the account becomes streamable, each with the holds of local
// changes it met when it arrived (core/model/held_fields.h). The hold is bounded for the whole
// connection, in documents and in the bytes of their text, so a server that floods an account
// before its snapshot cannot make the client grow without end: beyond the bound documents are
// dropped, logged once for each bound that dropped them until the hold is cleared, and the
// account is marked so that its owner asks for its snapshot again once the account is streamable;
// that snapshot brings what was dropped. The marks are bounded as well: past as many accounts as
// documents may be held, every account counts as dropped for (one more snapshot each) until the
// hold is cleared.
//
// Core-thread state of the server client; no lock.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>

#include "core/model/held_fields.h"
#include "jsonette/json.h"

namespace libkestrun::internal {

class HeldDocuments {
 public:
  static constexpr size_t kMaxDocuments = 5000;
  static constexpr size_t kMaxBytes = 32u << 20;

  explicit HeldDocuments(size_t max_documents = kMaxDocuments, size_t max_bytes = kMaxBytes);

  struct Document {
    jsonette::Json params;
    HeldFields held;
  };

  // Holds the parameters of one "DOCUMENT" notification of `account`, whose text is `bytes` long,
  // with what was held against it on arrival; false when the bound dropped it.
  bool hold(const std::string& account, jsonette::Json params, size_t bytes, HeldFields held = {});

  struct Released {
    std::deque<Document> documents;        // oldest first
    bool dropped = false;                  // some were dropped since the account was last released
  };
  // Takes everything held for `account`; the account holds nothing afterwards.
  Released release(const std::string& account);
  // Drops everything, the marks included: the next connection's snapshots bring it all.
  void clear();

  size_t documents() const { return documents_; }
  size_t bytes() const { return bytes_; }
  size_t accounts() const { return queues_.size(); }

 private:
  // What made the hold drop a document; each is logged once.
  enum class Reason : unsigned { kDocuments, kBytes, kAccounts };

  void mark_dropped(const std::string& account);
  void log_once(Reason reason);

  struct Queue {
    std::deque<Document> documents;
    size_t bytes = 0;
    bool dropped = false;
  };

  const size_t max_documents_;
  const size_t max_bytes_;
  std::unordered_map<std::string, Queue> queues_;
  bool all_dropped_ = false;  // the marks ran out: every account counts as dropped for
  unsigned logged_ = 0;       // a bit for each Reason logged since the last clear
  size_t documents_ = 0;      // over every queue
  size_t bytes_ = 0;
};

}  // namespace libkestrun::internal
