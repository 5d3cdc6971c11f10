// The row of "DraftRemoval": a draft removed on this device, kept after its row is gone so that an
// older copy from the server (the echo of an earlier save, a snapshot taken before the removal
// reached the server) cannot bring it back. Written in the transaction that deletes the draft's
// row; cleared by a server copy newer than it, by a server removal that covers it, and only by the
// full reset otherwise.
#pragma once

#include <map>
#include <set>
#include <string>

#include "core/store/db_row.h"
#include "core/store/vector_clock.h"

namespace libkestrun::internal {

#define KESTRUN_DRAFT_REMOVAL_COLUMNS(COLUMN) \
  COLUMN(draft_id, std::string)               \
  COLUMN(user_id, std::string)                \
  COLUMN(version, VectorClock)

enum class DraftRemovalAttr : int { KESTRUN_DRAFT_REMOVAL_COLUMNS(KESTRUN_ROW_ENUMERATOR) };
using DraftRemovalTuple = KESTRUN_ROW_TUPLE(KESTRUN_DRAFT_REMOVAL_COLUMNS);

class DraftRemoval : public DbRow<DraftRemovalTuple, DraftRemovalAttr> {
 public:
  using DbRow::DbRow;

  static const std::string table_name;
  static const std::set<DraftRemovalAttr> primary_key;
  static const std::map<DraftRemovalAttr, std::string> column_names;

  const std::string& id() const { return get_draft_id(); }

  KESTRUN_DRAFT_REMOVAL_COLUMNS(KESTRUN_ROW_ACCESSORS)
};

}  // namespace libkestrun::internal
