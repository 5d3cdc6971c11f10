// The fields of server objects that local changes still on their way to the server hold against
// older server documents. A server document computed before the server applied a local change (a
// snapshot reply whose request went out first, a push of another field) would otherwise put the
// object back as it was until the change's own echo arrives, or for good when that echo is lost.
//
// A RequestHold stands for one outgoing object request: the keys its "doc" set and, when it carries
// one, its "modified_at". The outgoing queue makes it and keeps it while the request waits for its
// answer (core/services/offline_manager.h); a document takes the holds of its object when it
// arrives (HeldFields) and carries them to the data task that applies it, so a reply that overtakes
// the document's apply does not let the older document win. A hold with a modification time holds
// its keys only against a document whose "modified_at" is below the change's. One without (an
// e-mail's read or starred flag, the deferred read mark) cannot tell an older document from a newer
// one by that: it holds against every document until the answer, and after it against the documents
// saved before the change; a document it held that was saved at the change's save or after it is
// handed back when the answer comes (below). So the echo of an e-mail's unread mark does not take
// back the star set just after it. A refused change holds nothing until it is written again
// (core/services/offline_manager.h). No hold holds "master_rev", "subject", "prev_state" or "p_id",
// which the server owns or which only keep books.
//
// A document with members held is stored as saved just before its own save time: the object holds
// everything the server saved before that document but not all of it, so a document saved earlier
// (a snapshot computed before it) is refused, as it would be after a whole apply, while that same
// document may still apply whole. The hold keeps the latest such document, and when the answer says
// the server saved the change no later than that document (another device's change, stamped earlier
// by a lagging clock, or one the change could not be compared with), the document is handed back to
// be applied again, held no more, instead of leaving the object as this device last changed it.
//
// Ownership: holds are shared between the queue and the documents in flight; the last holder
// frees one. Threads: the core thread only, like the queue that marks them (answered, released):
// the data tasks that read them are closures on the core thread too (docs/design.md).
#pragma once

#include <jansson.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/foundation/json_conversion.h"

namespace libkestrun {

// The document's integer "saved_at"; 0 when it carries none.
int64_t savedAtOf(const json_t* document);

class RequestHold {
 public:
  // Null when the request's "doc" sets no key that may be held.
  static std::shared_ptr<RequestHold> of(const json_t* request);

  // `modifiedAt` is the change's "modified_at"; nothing when it carries none.
  RequestHold(std::set<std::string> keys, std::optional<int64_t> modifiedAt);
  RequestHold(const RequestHold&) = delete;
  RequestHold& operator=(const RequestHold&) = delete;

  // A document that had members held, to be applied again.
  struct Held {
    std::shared_ptr<json_t> document;
    std::string docType;
  };

  // The server answered the request, having saved it at `savedAt` (0: the answer did not say). A
  // document saved at that time or later carries the change and is not held against it, however
  // its "modified_at" reads (another device's clock may lag this one's); the one it held already,
  // when saved at that time or later, is returned to be applied again. A hold without a
  // modification time answered without a save time lets go as refused() does: nothing bounds it.
  std::optional<Held> answered(int64_t savedAt);
  // The server refused the request. A hold without a modification time holds nothing more, and
  // returns the document it held last, to be applied again: the server has no part of the change,
  // and nothing else would bound the hold. One with a modification time goes on holding the
  // documents older than the change, which stays queued; it returns nothing.
  std::optional<Held> refused();
  // The queue dropped the request unanswered: it holds nothing from now on.
  void release();
  // Whether the change carries a modification time, which bounds what it holds until its answer.
  bool hasModificationTime() const { return modifiedAt_.has_value(); }

  // True when `document`'s value of `key` must not be applied.
  bool holds(const std::string& key, const json_t* document) const;
  // `document`, of `docType`, had members held by this hold: kept when saved after the one kept.
  void heldFrom(const json_t* document, const std::string& docType);

 private:
  const std::set<std::string> keys_;
  const std::optional<int64_t> modifiedAt_;
  int64_t savedAt_ = 0;
  bool released_ = false;
  Held latest_;
};

// The holds a document (or a snapshot of documents) carries, by object id. A value: copies share
// the holds.
class HeldFields {
 public:
  void add(const std::string& objectID, std::shared_ptr<RequestHold> hold);
  void add(const HeldFields& other);
  bool empty() const { return holds_.empty(); }

  // A copy of `document` (the object `objectID`'s, of `docType`) without the members held against
  // it and with "saved_at" one below its own; null when none is, and the document applies whole.
  patch::JanssonPtr without(const std::string& objectID, const std::string& docType, json_t* document);

 private:
  std::unordered_map<std::string, std::vector<std::shared_ptr<RequestHold>>> holds_;
};

}  // namespace libkestrun
