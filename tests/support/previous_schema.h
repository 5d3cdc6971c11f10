// The schema of the version before the stored sent flag, for tests of its migration and
// comparisons with it: the tables of that version without the column the store now keeps itself,
// the 23 indexes of that version and no triggers.
#pragma once

#include <cstddef>
#include <string>

#include "core/store/cpp_sqlite3.h"
#include "core/store/db_schema.h"

namespace kestrun_test {

// Builds that schema on an empty connection: its ten tables without the store's own column, the
// 23 indexes of that version, no triggers, and its version number.
inline void create_previous_schema(CppSQLite3DB& db) {
  const auto& tables = libkestrun::SqlSchema::create_table_statements;
  for (size_t i = 0; i < 10; ++i) {
    std::string sql = tables[i];
    for (const std::string& column : libkestrun::SqlSchema::store_columns("KSITEM")) {
      const size_t at = sql.find(", " + column);
      if (at != std::string::npos) sql.erase(at, column.size() + 2);
    }
    db.execDML(sql.c_str());
  }
  for (size_t i = 0; i < 23; ++i) db.execDML(libkestrun::SqlSchema::create_index_statements[i].c_str());
  db.execDML(("PRAGMA user_version(" + std::to_string(libkestrun::SqlSchema::sent_flag_less_schema_version) + ");")
                 .c_str());
}

// Drops the indexes the previous version did not have, so that its texts run as they ran then.
inline void drop_place_indexes(CppSQLite3DB& db) {
  const auto& indexes = libkestrun::SqlSchema::create_index_statements;
  for (size_t i = 23; i < indexes.size(); ++i) {
    const size_t open = indexes[i].find('`');
    const std::string name = indexes[i].substr(open, indexes[i].find('`', open + 1) - open + 1);
    db.execDML(("DROP INDEX IF EXISTS " + name + ";").c_str());
  }
}

}  // namespace kestrun_test
