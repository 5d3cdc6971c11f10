// The persisted format of the core's database: eleven tables with their indexes, the column the store
// keeps itself and the triggers that keep it, the schema version kept in user_version, the check
// that runs once per process before any working connection opens, and the migrations of databases
// of the two previous versions. A database of any other version is set aside and rebuilt empty. No
// path of the store deletes a database file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CppSQLite3DB;

namespace libkestrun {

class SqlSchema {
 public:
  // Moves when the tables change. An index added within a version needs no move: every start
  // creates what is missing, and code of the same version that lacks the index still reads the file.
  static constexpr int schema_version = 1408047193;
  // The version before the table of drafts removed on this device; migrate brings it to
  // schema_version.
  static constexpr int previous_schema_version = 1408047192;
  // The version before that, also without the stored sent flag and the indexes of the places;
  // migrate brings it to schema_version too.
  static constexpr int sent_flag_less_schema_version = 1408047191;

  // The eleven CREATE TABLE statements, then the statement that writes the version.
  static const std::vector<std::string> create_table_statements;
  static const std::vector<std::string> create_index_statements;
  static const std::vector<std::string> drop_table_statements;
  static const std::vector<std::string> drop_index_statements;
  // Dropping a table drops its triggers.
  static const std::vector<std::string> create_trigger_statements;

  // The columns of `table` that no row record holds, as "`NAME` TYPE", after the record's columns:
  // the store derives them from other rows through its triggers.
  static std::vector<std::string> store_columns(const std::string& table);

  // The database's name: `file_name` in `directory`, or a named in-memory database that every
  // connection of the process opening the same name shares.
  static std::string database_name(const std::string& directory, const std::string& file_name,
                                   bool in_memory);

  // Keys a freshly opened connection with the per-install key. The database is always AES-128
  // under the key's first 16 bytes, whatever those bytes spell.
  static void set_key(CppSQLite3DB& db, const std::string& install_key);

  // Creates what is missing and writes the version; each statement commits on its own, unless
  // the caller holds a transaction.
  static void create_tables(CppSQLite3DB& db);

  // The tables, indexes and triggers that are missing, leaving the version as it is.
  static void create_missing_objects(CppSQLite3DB& db);

  // Runs `work` in one immediate transaction: committed whole, or rolled back and the failure
  // thrown. A stop half way leaves the journal, which rolls it back when the file is next read.
  static void in_one_transaction(CppSQLite3DB& db, const std::function<void()>& work);

  // Brings a database of an earlier `version` to schema_version in one transaction, its rows
  // kept; false, with nothing changed, when no migration starts from `version`. A failure rolls
  // back and throws.
  static bool migrate(CppSQLite3DB& db, int version);

  // Drops every table (and so its indexes); the version stays.
  static void drop_tables(CppSQLite3DB& db);

  // Keeps a database of this version, creating what is missing (one that has everything is not
  // written to, so it opens on a full disk), and migrates one of a previous version in place.
  // The file is read twice, each time on a fresh connection, before anything is done to it. A
  // file of a version no migration starts from (newer, unknown, or ours with a damaged bit in the
  // header) is moved aside with its journal to "<name>.other-version"; a file that is not a
  // database, is damaged (its schema included) or does not decrypt under `key` to
  // "<name>.damaged". Either copy replaces the one kept there before and is otherwise never
  // removed; the move is logged, `reset` called and the database built again empty in one
  // transaction, in that order: a start stopped on the way leaves no database or an empty one
  // without its version, which the next start builds again and resets. Any other
  // failure (busy, I/O, a migration that fails and rolls back) is thrown and the file is kept. An
  // in-memory database is created and never reset.
  static void check_schema_version(const std::string& name, bool in_memory,
                                   const std::optional<std::string>& key, const std::function<void()>& reset);
};

}  // namespace libkestrun
