/*
 * Condenses a row of the item table into a small comparable object: its id, its two sort times and
 * a hash of the columns that matter to a user. columnsOf runs once per result and turns column
 * names into field numbers; the constructor then uses those numbers for each row and calls
 * digestOf for the hash. The function objects at the end sort such objects and tell whether two
 * versions of a row differ visibly. The operations that would load or save an object throw, since
 * a key is only ever a reading of a row.
 */
#include "core/model/ks_item_key.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/model/ks_item.h"
#include "core/store/cpp_sqlite3_query.h"

namespace {

// The cast is unchecked, so the comparators below may only be given objects that really are keys.
const KSItemKey& key(const std::shared_ptr<KestrunObject>& object) {
  return static_cast<const KSItemKey&>(*object);
}

}  // namespace

KSItemKey::Columns KSItemKey::columnsOf(CppSQLite3Query& query) {
  using libkestrun::internal::ItemAttr;
  std::vector<std::string> unseen;
  for (size_t column : KSItem::kUnseenColumns) {
    unseen.push_back(libkestrun::internal::Item::column_names.at(static_cast<ItemAttr>(column)));
  }
  Columns columns;
  for (int field = 0; field < query.numFields(); ++field) {
    const std::string name = query.fieldName(field);
    if (name == "ITEMID") columns.id = field;
    if (name == "MODIFIEDAT") columns.modifiedAt = field;
    if (name == "THREADTIMESTAMP") columns.threadTimestamp = field;
    // Leaving out the unseen columns is what keeps a change to them from altering the digest.
    // ITEMID and the two times get no special treatment: they are digested too unless
    // kUnseenColumns names them.
    if (std::find(unseen.begin(), unseen.end(), name) == unseen.end()) columns.digested.push_back(field);
  }
  // The positions start at -1, so a negative one means that the query did not select that column.
  // Failing here, once per result, spares a check on every row.
  if (columns.id < 0 || columns.modifiedAt < 0 || columns.threadTimestamp < 0) {
    throw std::logic_error("an item key needs ITEMID, MODIFIEDAT and THREADTIMESTAMP");
  }
  return columns;
}

// FNV-1a over each digested column's type, size and bytes: a NULL, an empty text and a 0 differ,
// and so do two texts that differ only past an embedded NUL.
uint64_t KSItemKey::digestOf(CppSQLite3Query& query, const Columns& columns) {
  uint64_t hash = 14695981039346656037ULL;
  auto mix = [&hash](const unsigned char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      hash ^= bytes[i];
      hash *= 1099511628211ULL;
    }
  };
  for (int field : columns.digested) {
    // The type is read before the bytes because SQLite may convert the value when it is asked for
    // a blob, after which the reported type no longer means anything.
    const unsigned char type = static_cast<unsigned char>(query.fieldDataType(field));
    mix(&type, 1);
    int length = 0;
    const unsigned char* bytes = query.getBlobField(field, length);
    const uint64_t size = bytes != nullptr ? static_cast<uint64_t>(length) : 0;
    // The size keeps neighbouring columns apart: "ab" then "c" and "a" then "bc" have the same
    // bytes, but the sizes mixed in are 2, 1 and 1, 2.
    mix(reinterpret_cast<const unsigned char*>(&size), sizeof size);
    if (bytes != nullptr) mix(bytes, size);
  }
  return hash;
}

// The query must stand on a row, and the columns must come from columnsOf on the same result, as
// field numbers depend on the select list.
KSItemKey::KSItemKey(KestrunContext* context, CppSQLite3Query& query, const Columns& columns)
    : KSItemKey(context, query.getStringField(columns.id), query.getInt64Field(columns.modifiedAt),
                query.getInt64Field(columns.threadTimestamp), digestOf(query, columns)) {}

KSItemKey::KSItemKey(KestrunContext* context, std::string id, int64_t modifiedAt, int64_t threadTimestamp,
                     uint64_t digest)
    : KestrunObject(context, true),
      id_(std::move(id)),
      modifiedAt_(modifiedAt),
      threadTimestamp_(threadTimestamp),
      digest_(digest) {}

void KSItemKey::setFromServerKey(const std::string&, json_t*) {
  throw std::logic_error("an item key takes no server document");
}

void KSItemKey::save() { throw std::logic_error("an item key is never saved"); }

// Newest first. Equal times fall back to the id, so two different rows never compare as equal and
// their order does not change between fetches.
bool KSItemKey::ModifiedAtDesc::operator()(const std::shared_ptr<KestrunObject>& a,
                                           const std::shared_ptr<KestrunObject>& b) const {
  if (key(a).modifiedAt() != key(b).modifiedAt()) return key(a).modifiedAt() > key(b).modifiedAt();
  return KestrunObject::OrderOnId()(a, b);
}

bool KSItemKey::ThreadTimestampDesc::operator()(const std::shared_ptr<KestrunObject>& a,
                                                const std::shared_ptr<KestrunObject>& b) const {
  if (key(a).threadTimestamp() != key(b).threadTimestamp()) {
    return key(a).threadTimestamp() > key(b).threadTimestamp();
  }
  return KestrunObject::OrderOnId()(a, b);
}

// Compares digests only, so both keys must be versions of the same row.
bool KSItemKey::ChangeIsUserVisible::operator()(const std::shared_ptr<KestrunObject>& old_key,
                                                const std::shared_ptr<KestrunObject>& new_key) const {
  return key(old_key).digest() != key(new_key).digest();
}
