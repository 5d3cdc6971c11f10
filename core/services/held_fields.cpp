/*
 * Works out which fields of a document have to be left out because a request made on this side
 * changed them later. RequestHold::of turns a request into a hold on the fields it carries,
 * HeldFields collects holds by object id, and without() strips a document of what the holds for
 * its object still cover. A hold weakens once answered() records a save time and ends with
 * release().
 */
#include "core/services/held_fields.h"

#include <new>
#include <string_view>
#include <utility>

namespace libkestrun {

namespace {

// What no change holds: the object's identity, and what the server owns ("sync_data",
// "master_rev", "subject") or keeps books with ("prev_state").
constexpr std::string_view kNeverHeld[] = {"_id",        "acct_id", "sync_data",
                                           "master_rev", "subject", "prev_state"};

bool neverHeld(std::string_view key) {
  for (std::string_view never : kNeverHeld)
    if (key == never) return true;
  return false;
}

}  // namespace

std::shared_ptr<RequestHold> RequestHold::of(const json_t* request) {
  // json_object_get returns null for a null object, so a request lacking "params" or "doc" ends at
  // the integer check below and yields no hold.
  const json_t* doc = json_object_get(json_object_get(request, "params"), "doc");
  const json_t* modified = json_object_get(doc, "modified_at");
  if (!json_is_integer(modified)) return nullptr;
  std::set<std::string> keys;
  const char* key;
  const json_t* value;
  // The macro wants a non-const object; the loop only reads.
  json_object_foreach(const_cast<json_t*>(doc), key, value) {
    if (!neverHeld(key)) keys.insert(key);
  }
  if (keys.empty()) return nullptr;
  return std::make_shared<RequestHold>(std::move(keys), json_integer_value(modified));
}

RequestHold::RequestHold(std::set<std::string> keys, int64_t modifiedAt)
    : keys_(std::move(keys)), modifiedAt_(modifiedAt) {}

void RequestHold::answered(int64_t savedAt) { savedAt_.store(savedAt); }

void RequestHold::release() { released_.store(true); }

bool RequestHold::holds(const std::string& key, const json_t* document) const {
  if (released_.load() || keys_.count(key) == 0) return false;
  const json_t* modified = json_object_get(document, "modified_at");
  if (!json_is_integer(modified) || json_integer_value(modified) >= modifiedAt_) return false;
  const int64_t answeredAt = savedAt_.load();
  const json_t* saved = json_object_get(document, "saved_at");
  // Take a hold with modifiedAt_ 100. A document modified at 90 is held, one modified at 100 is
  // not. Once answered(50) ran, the document modified at 90 is held only while its "saved_at" is
  // at most 50, or missing; 51 lets it through. Zero stands for no answer yet.
  return answeredAt == 0 || !json_is_integer(saved) || json_integer_value(saved) <= answeredAt;
}

void HeldFields::add(const std::string& objectID, std::shared_ptr<const RequestHold> hold) {
  // A null hold is skipped, so the result of RequestHold::of can be passed on unchecked.
  if (hold) holds_[objectID].push_back(std::move(hold));
}

void HeldFields::add(const HeldFields& other) {
  // The holds themselves are shared, not copied: a later answered() or release() shows in both
  // collections.
  for (const auto& [objectID, holds] : other.holds_)
    for (const auto& hold : holds) add(objectID, hold);
}

// Returns null when nothing is held, which tells the caller to use the document as it is.
// Otherwise the held keys are deleted from a shallow copy, so the given document keeps its
// members, while nested values are shared between the two.
patch::JanssonPtr HeldFields::without(const std::string& objectID, json_t* document) const {
  auto found = holds_.find(objectID);
  if (found == holds_.end()) return nullptr;
  std::vector<std::string> held;
  const char* key;
  json_t* value;
  json_object_foreach(document, key, value) {
    for (const auto& hold : found->second) {
      if (!hold->holds(key, document)) continue;
      held.emplace_back(key);
      // One hold is enough; going on could list the same key twice.
      break;
    }
  }
  if (held.empty()) return nullptr;
  patch::JanssonPtr copy(json_copy(document));
  if (!copy) throw std::bad_alloc();
  for (const std::string& name : held) json_object_del(copy.get(), name.c_str());
  return copy;
}

}  // namespace libkestrun
