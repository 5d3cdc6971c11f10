/*
 * Decides which members of an arriving server document give way to local changes that still await
 * an answer. HeldFields::without asks the object's holds about each member, lets every hold that
 * objected keep the document, and returns a stripped copy. The answer then reaches the same shared
 * hold through answered() or refused(), which may hand the kept document back for another apply.
 */
#include "core/model/held_fields.h"

#include <new>
#include <string_view>
#include <utility>

#include "core/model/held_json.h"

namespace libkestrun {

namespace {

// What no change holds: the object's identity, and what the server owns ("sync_data",
// "master_rev", "subject", an e-mail's conversation "p_id") or keeps books with ("prev_state").
constexpr std::string_view kNeverHeld[] = {"_id",     "acct_id",    "sync_data", "master_rev",
                                           "subject", "prev_state", "p_id"};

bool neverHeld(std::string_view key) {
  for (std::string_view never : kNeverHeld)
    if (key == never) return true;
  return false;
}

}  // namespace

int64_t savedAtOf(const json_t* document) {
  const json_t* saved = json_object_get(document, "saved_at");
  return json_is_integer(saved) ? json_integer_value(saved) : 0;
}

// Missing "params" or "doc" needs no check of its own: jansson's lookup on null yields null, the
// loop runs zero times and keys stays empty.
std::shared_ptr<RequestHold> RequestHold::of(const json_t* request) {
  const json_t* doc = json_object_get(json_object_get(request, "params"), "doc");
  const json_t* modified = json_object_get(doc, "modified_at");
  std::set<std::string> keys;
  const char* key;
  const json_t* value;
  json_object_foreach(const_cast<json_t*>(doc), key, value) {
    if (!neverHeld(key)) keys.insert(key);
  }
  if (keys.empty()) return nullptr;
  std::optional<int64_t> modifiedAt;
  if (json_is_integer(modified)) modifiedAt = json_integer_value(modified);
  return std::make_shared<RequestHold>(std::move(keys), modifiedAt);
}

RequestHold::RequestHold(std::set<std::string> keys, std::optional<int64_t> modifiedAt)
    : keys_(std::move(keys)), modifiedAt_(modifiedAt) {}

std::optional<RequestHold::Held> RequestHold::answered(int64_t savedAt) {
  if (savedAt == 0 && !modifiedAt_) return refused();
  savedAt_ = savedAt;
  // With an answer of 40, a document kept at 50 is handed back, while one kept at 30 predates the
  // change and stays in latest_.
  if (savedAt == 0 || !latest_.document || savedAtOf(latest_.document.get()) < savedAt) return std::nullopt;
  return std::exchange(latest_, Held{});
}

std::optional<RequestHold::Held> RequestHold::refused() {
  if (modifiedAt_) return std::nullopt;
  released_ = true;
  if (!latest_.document) return std::nullopt;
  return std::exchange(latest_, Held{});
}

void RequestHold::release() {
  released_ = true;
  latest_ = Held{};
}

bool RequestHold::holds(const std::string& key, const json_t* document) const {
  if (keys_.count(key) == 0 || released_) return false;
  if (modifiedAt_) {
    const json_t* modified = json_object_get(document, "modified_at");
    // A document without an integer time cannot be shown to be older, so it is not held.
    if (!json_is_integer(modified) || json_integer_value(modified) >= *modifiedAt_) return false;
  }
  // The server's save times are unique: the document saved at the answer's time is the change's.
  const int64_t saved = savedAtOf(document);
  // With savedAt_ at 40, a document saved at 39 is held and one saved at 40 is not. A 0 on either
  // side means the time is unknown, and the key stays held.
  return savedAt_ == 0 || saved == 0 || saved < savedAt_;
}

void RequestHold::heldFrom(const json_t* document, const std::string& docType) {
  if (latest_.document && savedAtOf(latest_.document.get()) >= savedAtOf(document)) return;
  // Copied before latest_ is touched, so a failed allocation leaves the previous document in
  // place.
  std::shared_ptr<json_t> copy = hold_document(document);
  if (!copy) throw std::bad_alloc();
  latest_ = Held{std::move(copy), docType};
}

void HeldFields::add(const std::string& objectID, std::shared_ptr<RequestHold> hold) {
  if (hold) holds_[objectID].push_back(std::move(hold));
}

void HeldFields::add(const HeldFields& other) {
  for (const auto& [objectID, holds] : other.holds_)
    for (const auto& hold : holds) add(objectID, hold);
}

patch::JanssonPtr HeldFields::without(const std::string& objectID, const std::string& docType,
                                      json_t* document) {
  auto found = holds_.find(objectID);
  if (found == holds_.end()) return nullptr;
  std::set<std::string> held;
  const char* key;
  json_t* value;
  for (const auto& hold : found->second) {
    bool holding = false;
    // Members already held by an earlier hold are still put to this one, because each hold keeps
    // its own document to hand back.
    json_object_foreach(document, key, value) {
      if (!hold->holds(key, document)) continue;
      held.insert(key);
      holding = true;
    }
    if (holding) hold->heldFrom(document, docType);
  }
  if (held.empty()) return nullptr;
  // A shallow copy is enough because only top-level members are removed or replaced; nested values
  // remain shared with the original and must not be edited through the copy.
  patch::JanssonPtr copy(json_copy(document));
  if (!copy) throw std::bad_alloc();
  for (const std::string& name : held) json_object_del(copy.get(), name.c_str());
  const int64_t saved = savedAtOf(document);
  if (saved > 0 && json_object_set_new(copy.get(), "saved_at", json_integer(saved - 1)) != 0)
    throw std::bad_alloc();
  return copy;
}

}  // namespace libkestrun
