/*
 * Translates the store's own exception into the bridge's type, carrying over its code and message.
 */
#include "app/bridge/store_read_error.h"

#include "core/store/cpp_sqlite3_exception.h"

namespace kestrun {

void readingStore(const std::function<void()>& reads) {
  try {
    reads();
  } catch (const CppSQLite3Exception& failure) {
    throw StoreReadError(failure.errorCode(), failure.errorMessage());
  }
}

}  // namespace kestrun
