// One change of a user's draft as the server reports it: a new state of the draft, or its removal.
// Batches of them are applied to the store by the data center.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/store/draft.h"
#include "core/store/vector_clock.h"
#include "jsonette/json.h"

namespace libkestrun {

struct DraftUpdate {
  std::string draft_id;
  bool removed = false;
  // The draft's new state; empty for a removal.
  std::optional<internal::Draft> draft;
  // The removal's version, when the server sent one.
  std::optional<internal::VectorClock> version;

  // The draft changed: a copy of it under its own id.
  explicit DraftUpdate(const internal::Draft& changed)
      : draft_id(changed.get_draft_id()), removed(false), draft(changed) {}

  // The draft with that id was removed, at `version` when the server sent one.
  static DraftUpdate removal(std::string removed_id, std::optional<internal::VectorClock> version = std::nullopt) {
    DraftUpdate update(std::move(removed_id));
    update.version = std::move(version);
    return update;
  }
  // The server's removal document: "_id", and "version" when that is an object.
  static DraftUpdate removal_of(const jsonette::Json& document) {
    std::optional<internal::VectorClock> version;
    if (document["version"].is_object()) version.emplace().from_json(document["version"]);
    return removal(document["_id"].string_value(), std::move(version));
  }

 private:
  explicit DraftUpdate(std::string removed_id) : draft_id(std::move(removed_id)), removed(true) {}
};

}  // namespace libkestrun
