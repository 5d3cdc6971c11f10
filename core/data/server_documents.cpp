// What the sync server sends into the store: pushed documents, account snapshots, draft batches
// and auto-swipe rules (see data_center.h).
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "brelt/log.h"
#include "core/data/auto_swipe_rules.h"
#include "core/data/data_center.h"
#include "core/foundation/json_conversion.h"
#include "core/foundation/utility.h"
#include "core/model/change_set.h"
#include "core/model/held_json.h"
#include "core/model/ks_email.h"
#include "core/model/ks_item.h"
#include "core/model/participant_batch.h"
#include "core/services/changes_manager.h"
#include "core/services/counts_manager.h"
#include "core/services/offline_manager.h"

namespace {

using Results = std::vector<std::string>;

// The new-mail counter and the ids of the conversations the counted e-mails belong to. Core
// thread only.
struct NewMail {
  int32_t count = 0;
  std::unordered_set<std::string> itemIDs;
};

NewMail& newMail() {
  static NewMail instance;
  return instance;
}

void resetNewMail() {
  newMail().count = 0;
  newMail().itemIDs.clear();
}

// Appends the two counts and resets them, so the next reader starts from nothing.
void appendNewMail(Results& results) {
  results.push_back(std::to_string(newMail().count));
  results.push_back(std::to_string(static_cast<uint64_t>(newMail().itemIDs.size())));
  resetNewMail();
}

// What is held against a pushed document: the holds taken when it arrived, and those of the local
// changes made since, which ran ahead of this low-priority task.
libkestrun::HeldFields withHoldsNow(const libkestrun::HeldFields& onArrival, json_t* document) {
  libkestrun::HeldFields held = onArrival;
  json_t* id = json_object_get(document, "_id");
  if (json_is_string(id))
    held.add(libkestrun::offline_manager_held_fields_of(
        std::string(json_string_value(id), json_string_length(id))));
  return held;
}

// The snapshot's document kinds in the order they are applied: account lists before the items
// that refer to them, items before their e-mails.
const char* const kSnapshotKinds[] = {"list", "item", "email"};

// A snapshot is the largest value the core holds (an account's whole mailbox). Its documents are
// taken one at a time: those of a reply left as text (Json::parse_shared) are built one at a time,
// and those of a value the task holds the only reference to are released as soon as they are
// applied. The whole snapshot is one transaction, whose lookups see the rows it wrote; every
// kSnapshotDocumentsPerSave documents the objects made are saved into it and those nobody else
// holds let go of, so that the objects being built reuse their memory instead of adding to it.
// Each conversation's participant texts are written once per save that brought it e-mails, not
// once per e-mail: kept parsed to the end, every conversation's would be held until then, and its
// e-mails with it.
void applySnapshot(jsonette::Json&& snapshot, libkestrun::HeldFields& held, DBContext& context) {
  libkestrun::ChangeSet changes;
  context.commitInSteps(changes, [&](const std::function<void()>& save) {
    ParticipantBatch participants(context);
    int sinceSave = 0;
    jsonette::Json::object kinds = jsonette::Json::take_object_items(std::move(snapshot));
    for (const char* kind : kSnapshotKinds) {
      auto found = kinds.find(kind);
      if (found == kinds.end()) continue;
      jsonette::Json::consume_array_items(std::move(found->second), [&](jsonette::Json element) {
        if (!element.is_object()) return;
        std::unique_ptr<json_t, decltype(&json_decref)> document(patch::jansson_from_json(element),
                                                                 &json_decref);
        KestrunDataCenter::applyDocument(document.get(), kind, &held);
        if (++sinceSave < KestrunDataCenter::kSnapshotDocumentsPerSave) return;
        sinceSave = 0;
        participants.finish();
        save();
      });
    }
    participants.finish();
  });
}

// How far ahead of this device's clock a change token may be. Tokens are save times on the
// server's clock; one beyond this could only come from a broken or hostile server, and stored it
// would make every later snapshot skip what is saved before it: no new mail would arrive.
constexpr int64_t kTokenLeadMs = 24 * 60 * 60 * 1000;

// A change token as the server sent it: a JSON integer, read without passing through a double so
// that every bit arrives. Anything else (absent, negative, fractional, or too large to be parsed
// as an integer), or a token further ahead of the clock than kTokenLeadMs (logged), is no token:
// the stored one stays, and the server resends from there rather than skipping changes. A token
// below the stored one is the server's to give: it only brings changes again.
std::optional<uint64_t> tokenOf(const jsonette::Json& tokens, const char* kind,
                                const std::string& accountID) {
  const jsonette::Json& token = tokens[kind];
  if (!token.is_integer() || token.int64_value() <= 0) return std::nullopt;
  if (token.int64_value() > libkestrun::Utility::now_ms() + kTokenLeadMs) {
    brelt::log_error("KestrunDataCenter", "ignored the " + std::string(kind) + " change token " +
                                              std::to_string(token.int64_value()) + " of account \"" +
                                              accountID +
                                              "\": it lies more than a day ahead of this device's clock");
    return std::nullopt;
  }
  return static_cast<uint64_t>(token.int64_value());
}

// While a snapshot that a status document accompanies is applied, its conversations do not move
// the counts the server reports for the account: that status counts them already.
class SnapshotCounts {
 public:
  SnapshotCounts(const std::string& accountID, bool statusFollows) : active_(statusFollows) {
    if (active_) libkestrun::counts_manager_begin_snapshot(accountID);
  }
  ~SnapshotCounts() {
    if (active_) libkestrun::counts_manager_end_snapshot();
  }
  SnapshotCounts(const SnapshotCounts&) = delete;
  SnapshotCounts& operator=(const SnapshotCounts&) = delete;

 private:
  const bool active_;
};

void storeTokens(const jsonette::Json& tokens, const std::string& accountID) {
  if (accountID.empty() || tokens.is_null()) return;
  libkestrun::changes_manager_set_tokens(accountID, tokenOf(tokens, "item", accountID),
                                         tokenOf(tokens, "email", accountID),
                                         tokenOf(tokens, "list", accountID));
}

}  // namespace

std::shared_ptr<KestrunObject> KestrunDataCenter::applyDocument(json_t* document, const std::string& docType,
                                                                libkestrun::HeldFields* held) {
  if (!json_is_object(document)) return nullptr;
  std::shared_ptr<KestrunObject> object =
      KestrunContext::applyServerDocument(document, docType, "_id", getDBContext(), held);
  if (object && docType == "email") {
    auto& email = static_cast<KSEmail&>(*object);
    if (email.isNewIncomingInboxEmail()) {
      ++newMail().count;
      newMail().itemIDs.insert(email.get_PARENTITEMID());
    }
  }
  return object;
}

void KestrunDataCenter::processDocument(json_t* document, const std::string& docType, Completion first,
                                        Completion second, libkestrun::HeldFields heldFields) {
  if (document == nullptr) return;
  auto held = libkestrun::hold_document(document);
  resetNewMail();
  performLowPriorityDataTask(
      [held, docType, heldFields = std::move(heldFields)](Results& results, DBContext&) {
        libkestrun::HeldFields fields = withHoldsNow(heldFields, held.get());
        if (auto object = applyDocument(held.get(), docType, &fields)) results.push_back(object->id());
      },
      [first = std::move(first)](Results& results) {
        // A document that was not stored brought no new mail.
        if (taskFailure()) resetNewMail();
        appendNewMail(results);
        if (first) first(results);
      },
      std::move(second));
}

bool KestrunDataCenter::snapshotHasObjects(const jsonette::Json& snapshot) {
  for (const char* kind : kSnapshotKinds) {
    if (snapshot[kind].array_size() != 0) return true;
  }
  return false;
}

void KestrunDataCenter::processDocumentSnapshot(jsonette::Json snapshot, const jsonette::Json& tokens,
                                                const std::string& accountID, Completion first,
                                                Completion second, bool statusFollows,
                                                libkestrun::HeldFields held) {
  resetNewMail();
  // Set once the snapshot's rows are committed. The task commits them itself: the data center's
  // own commit comes after the task and tells no completion whether it failed, and tokens stored
  // for a snapshot that was rolled back would make the server skip its documents for good.
  auto applied = std::make_shared<bool>(false);
  performLowPriorityDataTask(
      [snapshot = std::move(snapshot), accountID, statusFollows, applied, held = std::move(held)](
          Results&, DBContext& context) mutable {
        SnapshotCounts counts(accountID, statusFollows);
        held.add(libkestrun::offline_manager_all_held_fields());
        applySnapshot(std::move(snapshot), held, context);
        *applied = true;
        // Stored now; kept cached, an account's whole mailbox would stay in memory.
        context.releaseUnheldObjects();
      },
      [tokens, accountID, applied, first = std::move(first)](Results& results) {
        if (*applied) {
          storeTokens(tokens, accountID);
          appendNewMail(results);
        } else {
          resetNewMail();
        }
        if (first) first(results);
      },
      std::move(second));
}

void KestrunDataCenter::synchronize_counts_after_snapshot(const std::string& accountID,
                                                          std::weak_ptr<libkestrun::CountsManager> counts) {
  if (counts.expired()) return;
  performLowPriorityDataTask(
      [accountID, counts = std::move(counts)](Results&, DBContext& context) {
        std::shared_ptr<libkestrun::CountsManager> manager = counts.lock();
        if (!manager) return;
        const int count = KSItem::countInboxItemsForAccount(accountID, &context);
        manager->updateActiveCountIfExact(accountID, count);
      },
      nullptr, nullptr);
}

void KestrunDataCenter::processServerBatch(std::vector<libkestrun::DraftUpdate>&& updates,
                                           std::function<void()> done) {
  auto batch = std::make_shared<std::vector<libkestrun::DraftUpdate>>(std::move(updates));
  performNormalDataTask(
      [batch](Results&, DBContext& context) {
        for (const libkestrun::DraftUpdate& update : *batch) {
          if (update.removed) {
            context.applyServerDraftRemoval(update.draft_id, update.version);
          } else if (update.draft) {
            context.applyServerDraft(*update.draft);
          }
        }
      },
      [done = std::move(done)](Results&) {
        if (done) done();
      },
      nullptr);
}

void KestrunDataCenter::processAutoSwipeGet(json_t* rules, Completion first, Completion second) {
  if (rules == nullptr) return;
  auto held = libkestrun::hold_document(rules);
  performLowPriorityDataTask(
      [held](Results& results, DBContext&) {
        if (!json_is_array(held.get())) return;
        int64_t earliest = std::numeric_limits<int64_t>::max();
        // The size is read on every turn: applying a rule never changes the array, but the walk
        // must not depend on that.
        for (size_t i = 0; i < json_array_size(held.get()); ++i) {
          json_t* element = json_array_get(held.get(), i);
          if (element == nullptr) break;
          if (!json_is_object(element)) continue;
          std::optional<int64_t> last = libkestrun::rule_last_action_at(applyDocument(element, "auto_swipe"));
          if (last && *last < earliest) earliest = *last;
        }
        results.push_back(std::to_string(earliest));
      },
      std::move(first), std::move(second));
}
