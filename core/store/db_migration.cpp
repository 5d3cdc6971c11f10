// Migrations: each brings a database of an earlier schema version to the current one in place, in
// one transaction, so that a failure or a crash leaves the earlier version whole.
#include <string>

#include "core/store/cpp_sqlite3.h"
#include "core/store/db_schema.h"

namespace libkestrun {
namespace {

bool has_column(CppSQLite3DB& db, const char* table, const char* column) {
  const std::string sql = std::string("SELECT count(*) FROM pragma_table_info('") + table + "') WHERE name='" +
                          column + "';";
  return db.execScalar(sql.c_str()) > 0;
}

// The previous version lacks the stored sent flag of the conversations, its triggers and the
// indexes of the places: the column is added and filled from the e-mails as they are, then
// everything new is created.
void add_sent_flag_and_place_indexes(CppSQLite3DB& db) {
  if (db.tableExists("KSITEM") && !has_column(db, "KSITEM", "THREADHASSENTEMAILS")) {
    db.execDML("ALTER TABLE `KSITEM` ADD COLUMN `THREADHASSENTEMAILS` BOOLEAN;");
    if (db.tableExists("KSEMAIL")) {
      db.execDML(
          "UPDATE `KSITEM` SET THREADHASSENTEMAILS=1 WHERE ITEMID IN (SELECT PARENTITEMID FROM `KSEMAIL` "
          "WHERE SENT=1);");
    }
  }
  SqlSchema::create_tables(db);
}

}  // namespace

bool SqlSchema::migrate(CppSQLite3DB& db, int version) {
  if (version == sent_flag_less_schema_version) {
    in_one_transaction(db, [&] { add_sent_flag_and_place_indexes(db); });
    return true;
  }
  // The previous version lacks only the table of removed drafts, which starts empty.
  if (version != previous_schema_version) return false;
  in_one_transaction(db, [&] { create_tables(db); });
  return true;
}

}  // namespace libkestrun
