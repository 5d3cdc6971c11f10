#include "core/model/ks_item_key.h"

#include <cstring>
#include <stdexcept>

#include "core/store/cpp_sqlite3_query.h"

namespace {

const KSItemKey& key(const std::shared_ptr<KestrunObject>& object) {
  return static_cast<const KSItemKey&>(*object);
}

// FNV-1a over each digested column's type and bytes: a NULL, an empty text and a 0 differ.
uint64_t digestOf(CppSQLite3Query& query, const std::vector<int>& fields) {
  uint64_t hash = 14695981039346656037ULL;
  auto mix = [&hash](const unsigned char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      hash ^= bytes[i];
      hash *= 1099511628211ULL;
    }
  };
  for (int field : fields) {
    const unsigned char type = static_cast<unsigned char>(query.fieldDataType(field));
    mix(&type, 1);
    const char* text = query.fieldValue(field);
    const uint64_t size = text != nullptr ? std::strlen(text) : 0;
    mix(reinterpret_cast<const unsigned char*>(&size), sizeof size);
    if (text != nullptr) mix(reinterpret_cast<const unsigned char*>(text), size);
  }
  return hash;
}

}  // namespace

KSItemKey::Columns KSItemKey::columnsOf(CppSQLite3Query& query) {
  Columns columns;
  for (int field = 0; field < query.numFields(); ++field) {
    const std::string name = query.fieldName(field);
    if (name == "ITEMID") columns.id = field;
    if (name == "MODIFIEDAT") columns.modifiedAt = field;
    if (name == "THREADTIMESTAMP") columns.threadTimestamp = field;
    if (name != "MASTERREV" && name != "MODIFIEDAT" && name != "SAVEDAT" && name != "SYNCDATA") {
      columns.digested.push_back(field);
    }
  }
  if (columns.id < 0 || columns.modifiedAt < 0 || columns.threadTimestamp < 0) {
    throw std::logic_error("an item key needs ITEMID, MODIFIEDAT and THREADTIMESTAMP");
  }
  return columns;
}

KSItemKey::KSItemKey(KestrunContext* context, CppSQLite3Query& query, const Columns& columns)
    : KSItemKey(context, query.getStringField(columns.id), query.getInt64Field(columns.modifiedAt),
                query.getInt64Field(columns.threadTimestamp), digestOf(query, columns.digested)) {}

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

bool KSItemKey::ChangeIsUserVisible::operator()(const std::shared_ptr<KestrunObject>& old_key,
                                                const std::shared_ptr<KestrunObject>& new_key) const {
  return key(old_key).digest() != key(new_key).digest();
}
