// KSItemKey: what a long live list of items holds of each row in place of the item, so that a
// folder of 100,000 conversations costs its ids rather than its rows. A key has the row's id, the
// two times the item lists sort by, and a digest of the columns a user sees; the full item is read
// by id when a row is shown (Api::items_with_ids).
//
// A fetch builds keys while its context's keyed-rows mode is set (kestrun_context.h). A key is
// never saved and takes no server document: it stands for a row, it does not edit one.
//
// Threads: immutable once built; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/model/kestrun_object.h"

class CppSQLite3Query;
class KSItem;

// An item read by id for a keyed list, with the digest its row's key has (KSItemKey::digestOf of
// the same row): a reader that keeps the item can tell when the list's key has moved past it.
struct KSItemRead {
  std::shared_ptr<KSItem> item;
  uint64_t digest = 0;
};

class KSItemKey : public KestrunObject {
 public:
  // The fields of a result's columns that a key reads; one per fetch (columnsOf).
  struct Columns {
    int id = -1;
    int modifiedAt = -1;
    int threadTimestamp = -1;
    // Every column but KSItem::kUnseenColumns: the digest's.
    std::vector<int> digested;
  };
  static Columns columnsOf(CppSQLite3Query& query);
  // The digest of the current row of `query`, whose columns are `columns`.
  static uint64_t digestOf(CppSQLite3Query& query, const Columns& columns);

  KSItemKey(KestrunContext* context, CppSQLite3Query& query, const Columns& columns);
  KSItemKey(KestrunContext* context, std::string id, int64_t modifiedAt, int64_t threadTimestamp,
            uint64_t digest);

  std::string id() const override { return id_; }
  const std::string& itemID() const { return id_; }
  std::string tableName() const override { return "KSITEM"; }
  // Keys stand for rows; they never change one. Both throw std::logic_error.
  void setFromServerKey(const std::string& key, json_t* value) override;
  void save() override;
  void clearChangedFields() override {}
  size_t changedColumnCount() const override { return 0; }

  int64_t modifiedAt() const { return modifiedAt_; }
  int64_t threadTimestamp() const { return threadTimestamp_; }
  // Equal for two versions of a row that a user cannot tell apart.
  uint64_t digest() const { return digest_; }

  // The orderings and change filter of KSItem (item_orderings.h) over keys.
  struct ModifiedAtDesc {
    bool operator()(const std::shared_ptr<KestrunObject>& a, const std::shared_ptr<KestrunObject>& b) const;
  };
  struct ThreadTimestampDesc {
    bool operator()(const std::shared_ptr<KestrunObject>& a, const std::shared_ptr<KestrunObject>& b) const;
  };
  struct ChangeIsUserVisible {
    bool operator()(const std::shared_ptr<KestrunObject>& old_key,
                    const std::shared_ptr<KestrunObject>& new_key) const;
  };

 private:
  const std::string id_;
  const int64_t modifiedAt_;
  const int64_t threadTimestamp_;
  const uint64_t digest_;
};
