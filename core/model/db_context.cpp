/*
 * Maps model objects to the rows of an SQLite database, in both directions. Opening compiles the
 * statements that the fetches run, so it has to come first. Fetches go through the cache of the
 * base class, so a row whose object is cached yields that same object instead of a second one.
 * Both kinds of commit share one transaction routine, which saves the pending objects, records
 * what changed and hands the record to the live queries once the transaction has ended. If it
 * fails, the database, the cache and the caller's record are all taken back.
 */
#include "core/model/db_context.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "core/model/ks_account_list.h"
#include "core/model/ks_auto_swipe.h"
#include "core/model/ks_contact.h"
#include "core/model/ks_email.h"
#include "core/model/ks_item.h"
#include "core/model/ks_item_key.h"
#include "core/model/ks_list.h"
#include "core/model/query_updater.h"
#include "core/services/changes_manager.h"
#include "core/store/statement_reset.h"
#include "core/sync/snapshot_server_client.h"

using libkestrun::SqlSchema;
using libkestrun::internal::ResetOnUnwind;

namespace {

// The column of a table's id in its rows, for the tables objectForRow builds; null for another.
const char* id_column(const std::string& table) {
  if (table == "KSITEM") return "ITEMID";
  if (table == "KSEMAIL") return "EMAILID";
  if (table == "KSCONTACT") return "CONTACTID";
  if (table == "KSAUTOSWIPE") return "AUTOSWIPEID";
  if (table == "KSLIST" || table == "KSACCOUNTLIST") return "LISTID";
  return nullptr;
}

// The index of the query's field of that name; -1 when it has none.
int field_named(CppSQLite3Query& query, const char* name) {
  // The comparison is case-sensitive, and the first of several fields with the same name wins.
  for (int field = 0; field < query.numFields(); ++field) {
    if (std::strcmp(query.fieldName(field), name) == 0) return field;
  }
  return -1;
}

}  // namespace

std::string DBContext::database_name(const std::string& directory, const std::string& file_name,
                                     bool in_memory) {
  return SqlSchema::database_name(directory, file_name, in_memory);
}

void DBContext::set_key(CppSQLite3DB& db, const std::string& install_key) {
  SqlSchema::set_key(db, install_key);
}

void DBContext::create_tables(CppSQLite3DB& db) { SqlSchema::create_tables(db); }

void DBContext::drop_tables(CppSQLite3DB& db) { SqlSchema::drop_tables(db); }

void DBContext::check_schema_version(const std::string& name, bool in_memory,
                                     const std::optional<std::string>& key,
                                     const std::function<void()>& reset) {
  SqlSchema::check_schema_version(name, in_memory, key, reset);
}

DBContext::DBContext() : KestrunContext(kPersistentKind) {}

// The statements go before the connection, which the members' order already ensures; finalizing
// here first keeps the order explicit and the close able to succeed.
DBContext::~DBContext() { finalize(); }

void DBContext::open(const std::string& path, const std::optional<std::string>& key,
                     std::optional<int64_t> pageCacheBytes) {
  db_.open(path.c_str());
  if (key && !key->empty()) {
    SqlSchema::set_key(db_, *key);
    // A limit passed without a key has no effect, as this is the one place it is applied.
    if (pageCacheBytes) db_.setPageCacheLimit(*pageCacheBytes);
  }
  // Compiling a statement reads the schema, so this comes last, after any key is set.
  prepare();
}

void DBContext::prepare() {
  using namespace libkestrun::internal;
  autoSwipeQuery_ = Query<AutoSwipe>(db_);
  bccQuery_ = Query<BccEmails>(db_);
  ccQuery_ = Query<CcEmails>(db_);
  toQuery_ = Query<ToEmails>(db_);
  emailQuery_ = Query<Email>(db_);
  itemQuery_ = Query<Item>(db_);
  listQuery_ = Query<UserList>(db_);
  accountListQuery_ = Query<List>(db_);
  contactQuery_ = Query<LocalContact>(db_);
  draftQuery_ = Query<Draft>(db_);
  draftRemovalQuery_ = Query<DraftRemoval>(db_);

  QueryBuilder<Draft> drafts;
  drafts.select_all().where(DraftAttr::item_id);
  draftsByItem_ = drafts.build_stmt(db_);

  // Row is deduced from the target statement alone, since a nested type such as Row::attr_type
  // takes no part in deduction. Each call below therefore names just the statement and the column
  // it deletes by.
  auto removal = [this]<class Row>(Removal<Row>& target, typename Row::attr_type column) {
    QueryBuilder<Row> builder;
    builder.where(column);
    target = builder.build_remove_stmt(db_);
  };
  removal(removeAccountListByID_, ListAttr::LISTID);
  removal(removeDraftsByUser_, DraftAttr::user_id);
  removal(removeAutoSwipesByUser_, AutoSwipeAttr::USERID);
  removal(removeToByEmail_, ToEmailsAttr::EMAILID);
  removal(removeCcByEmail_, CcEmailsAttr::EMAILID);
  removal(removeBccByEmail_, BccEmailsAttr::EMAILID);
  removal(removeItemsByAccount_, ItemAttr::ACCOUNTID);
  removal(removeAccountListsByAccount_, ListAttr::ACCOUNTID);
  removal(removeEmailsByAccount_, EmailAttr::ACCOUNTID);

  for (const libkestrun::DbSqlText& text : libkestrun::db_sql_texts())
    sql(text.id) = db_.compileStatement(text.sql);
}

// Runs a second time when close is followed by the destructor, then over members that are already
// empty. A statement member added to prepare needs its release here too.
void DBContext::finalize() {
  // Assigning a default-constructed value lets go of what the member held and leaves the member
  // ready for another prepare.
  auto release = []<class Member>(Member& member) { member = Member(); };
  for (auto it = fixed_.rbegin(); it != fixed_.rend(); ++it) it->finalize();
  release(draftsByItem_);
  release(removeEmailsByAccount_);
  release(removeAccountListsByAccount_);
  release(removeItemsByAccount_);
  release(removeBccByEmail_);
  release(removeCcByEmail_);
  release(removeToByEmail_);
  release(removeAutoSwipesByUser_);
  release(removeDraftsByUser_);
  release(removeAccountListByID_);
  release(draftRemovalQuery_);
  release(draftQuery_);
  release(contactQuery_);
  release(accountListQuery_);
  release(listQuery_);
  release(itemQuery_);
  release(emailQuery_);
  release(toQuery_);
  release(ccQuery_);
  release(bccQuery_);
  release(autoSwipeQuery_);
}

namespace {

// Adds what one step of commitInSteps saved to what the steps before it saved. A row no earlier
// step listed is listed as the step lists it, as one commit would list it (a draft whose write was
// accepted and which was then removed is listed as both); a row listed already keeps one kind,
// its net change: inserted then changed is inserted, inserted then deleted is gone, changed then
// deleted is deleted, deleted then inserted is changed.
void addStep(libkestrun::ChangeSet& changes, libkestrun::ChangeSet& step) {
  using Kind = libkestrun::ConsumerChangeType;
  for (auto& [table, kinds] : step) {
    // This creates the table's entry even if nothing remains in it: a row inserted by one step and
    // deleted by a later one leaves its table listed with empty sets.
    libkestrun::TableChangeSet& all = changes[table];
    std::unordered_set<std::string>& inserted = all[Kind::Insert];
    std::unordered_set<std::string>& updated = all[Kind::Update];
    std::unordered_set<std::string>& deleted = all[Kind::Delete];
    std::unordered_set<std::string> listed;  // by an earlier step
    // Collected before this step adds anything. Otherwise an id that this step lists as both
    // Update and Delete would, on reaching Delete, look like one from an earlier step and lose its
    // Update.
    for (const auto& [kind, ids] : kinds) {
      for (const std::string& id : ids) {
        if (inserted.count(id) != 0 || updated.count(id) != 0 || deleted.count(id) != 0) listed.insert(id);
      }
    }
    // Delete is handled last, so an already listed row that this step both updated and deleted
    // ends up deleted, or gone if an earlier step had inserted it.
    for (Kind kind : {Kind::Insert, Kind::Update, Kind::Delete}) {
      for (const std::string& id : kinds[kind]) {
        if (listed.count(id) == 0) {
          all[kind].insert(id);
        } else if (kind == Kind::Insert) {
          if (deleted.erase(id) != 0) {
            updated.insert(id);
          } else {
            inserted.insert(id);
          }
        } else if (kind == Kind::Update) {
          if (inserted.count(id) == 0) updated.insert(id);
        } else if (inserted.erase(id) == 0) {
          // Reached when no earlier step inserted the row. For one that was inserted, the erase in
          // the condition has already removed it, and it ends in no set.
          updated.erase(id);
          deleted.insert(id);
        }
      }
    }
  }
}

}  // namespace

void DBContext::close() {
  // SQLite refuses to close a connection that still has unfinalized statements.
  finalize();
  db_.close();
}

void DBContext::commit(ChangeSet& changes) {
  // With nothing pending, no transaction is opened and no query is run.
  if (pending().empty()) return;
  // The work is empty, so the save that commitInTransaction makes after it writes everything, and
  // the changes are recorded straight into `changes` without merging.
  commitInTransaction(changes, [](const std::function<void()>&) {}, false);
}

void DBContext::commitInSteps(ChangeSet& changes, const Steps& work) { commitInTransaction(changes, work, true); }

void DBContext::commitInTransaction(ChangeSet& changes, const Steps& work, bool inSteps) {
  // Kept so that a failure can give the caller back the record as it was passed in.
  const ChangeSet given = changes;
  bool saved = false;
  // Stands outside the try: if BEGIN throws, no pending object has been taken and there is nothing
  // to roll back.
  db_.execDML("BEGIN TRANSACTION;");
  try {
    work([&] {
      // The call stands left of the ||, because the other way round a step after the first
      // successful one would be skipped without saving.
      saved = savePending(changes, inSteps) || saved;
      releaseUnheldObjects();
    });
    // Saves what the work left pending after its last step, within the same transaction.
    saved = savePending(changes, inSteps) || saved;
    db_.execDML("END TRANSACTION;");
  } catch (...) {
    // Left open, the transaction would make every later BEGIN fail and keep the half-written rows
    // visible to this connection alone. Some failures end it already; then there is nothing to undo.
    try {
      // SQLite is in auto-commit mode exactly when no transaction is open. An error from the
      // rollback itself is swallowed so that the original one reaches the caller.
      if (!db_.isAutoCommit()) db_.execDML("ROLLBACK TRANSACTION;");
    } catch (...) {
    }
    // Objects saved by an earlier step were let go of or cleared of their flags: none may stay
    // cached with values of rows that are gone.
    reset();
    // The steps' entries name rows that were rolled back, so they must not stay in the record.
    changes = given;
    throw;
  }
  // Also outside the try: the rows are committed by now, and a throw from a query must not lead
  // into the rollback path. The queries have to wait for the end of the transaction, or they could
  // show rows that a failure then removes.
  if (saved) libkestrun::query_updater_update_queries(changes, false);
}

bool DBContext::savePending(ChangeSet& changes, bool inSteps) {
  if (pending().empty()) return false;
  ChangeSet step;
  for (const auto& object : pending().take()) {
    // Taken out of the cache so that a later fetch by this id does not return the deleted object.
    if (object->isDeleted()) uncacheObject(object->tableName(), object->id(), *object);
    object->save();
    // Within a step the changes go to a record of their own, because addStep has to tell this
    // step's rows from those of earlier steps.
    recordChange(inSteps ? step : changes, object);
  }
  if (inSteps) addStep(changes, step);
  return true;
}

void DBContext::recreate() {
  SqlSchema::drop_tables(db_);
  SqlSchema::create_tables(db_);
  // The last snapshot sync is forgotten and the changes manager cleared, so that neither carries
  // over to the new, empty tables.
  libkestrun::internal::snapshot_server_client_reset_last_snapshot_sync();
  libkestrun::changes_manager_clear();
}

template <class T>
std::shared_ptr<T> DBContext::cache_fetch(const std::string& table, const std::string& id) const {
  if (id.empty()) return nullptr;
  // The cast is unchecked: T must be the class that objectForRow builds for this table, or a base
  // of it.
  return std::static_pointer_cast<T>(cachedObject(table, id));
}

std::shared_ptr<KestrunObject> DBContext::objectForRow(const std::string& table, CppSQLite3Query& query) {
  std::shared_ptr<KestrunObject> object;
  if (table == "KSITEM") {
    object = std::make_shared<KSItem>(this, query);
  } else if (table == "KSEMAIL") {
    // An e-mail's row holds its whole body, which decoding copies: a cached e-mail is looked up by
    // the row's id first. Its rows are read field by field, so the id is the key's field, read
    // whole as decoding reads it (a C string would end at a NUL byte and name another e-mail).
    const std::string id = libkestrun::internal::ColumnCodec<std::string>::read(
        query, static_cast<int>(libkestrun::internal::EmailAttr::EMAILID));
    if (auto cached = cachedObject(table, id)) return cached;
    object = std::make_shared<KSEmail>(this, query);
  } else if (table == "KSCONTACT") {
    object = std::make_shared<KSContact>(this, query);
  } else if (table == "KSAUTOSWIPE") {
    object = std::make_shared<KSAutoSwipe>(this, query);
  } else if (table == "KSLIST") {
    object = std::make_shared<KSList>(this, query);
  } else if (table == "KSACCOUNTLIST") {
    object = std::make_shared<KSAccountList>(this, query);
  } else {
    // A table without a class here gives null, and fetchObjects leaves such rows out of its
    // result.
    return nullptr;
  }
  // Here the id is known only after decoding. If the row already has a cached object, the one just
  // built is dropped.
  if (auto cached = cachedObject(table, object->id())) return cached;
  cacheObject(object);
  return object;
}

std::shared_ptr<KestrunObject> DBContext::keptObject(const std::string& table, CppSQLite3Query& query,
                                                     int idField) {
  const std::string id = query.getStringField(idField);
  // The cache comes first, as in objectForRow. Failing that, a row offered by the running live
  // query is reused and cached again, which spares decoding it. Null means that neither has it and
  // the caller must decode the row.
  if (auto cached = cachedObject(table, id)) return cached;
  std::shared_ptr<KestrunObject> object = keptRow(id);
  if (object) cacheObject(object);
  return object;
}

template <class T>
std::shared_ptr<T> DBContext::fetchObject(const std::string& table, CppSQLite3Statement& statement,
                                          const std::string& id) {
  // Noted before the cache is asked, so a fetch answered without running the statement counts too.
  noteStatement();
  if (auto cached = cache_fetch<T>(table, id)) return cached;
  if (id.empty()) {
    statement.reset();
    return nullptr;
  }
  // Bound with its length, so a NUL byte inside the id does not cut it short.
  statement.bind(1, id.data(), static_cast<int>(id.size()));
  // A throw while reading would otherwise leave the statement in the middle of its result, with
  // its read on the database still open.
  ResetOnUnwind unwind(statement);
  std::shared_ptr<KestrunObject> object;
  {
    // The inner block ends the query before its statement is reset. Just the first row is read.
    CppSQLite3Query query = statement.execQuery();
    if (!query.eof()) object = objectForRow(table, query);
  }
  statement.reset();
  return std::static_pointer_cast<T>(object);
}

void DBContext::fetchKeys(CppSQLite3Query& query, std::vector<std::shared_ptr<KestrunObject>>& keys) {
  if (query.eof()) return;
  // The column positions are worked out once and reused for each row.
  const KSItemKey::Columns columns = KSItemKey::columnsOf(query);
  const bool kept = keptRowsTable() == "KSITEM";
  while (!query.eof()) {
    // An offered key of an untouched row is its row's key still: the digest is not taken again.
    std::shared_ptr<KestrunObject> key = kept ? keptRow(query.getStringField(columns.id)) : nullptr;
    // The new key is not cached: cache_fetch casts what it finds under KSITEM to KSItem, which a
    // key is not.
    if (!key) key = std::make_shared<KSItemKey>(this, query, columns);
    keys.push_back(std::move(key));
    query.nextRow();
  }
}

template <class T>
KSObjects<T> DBContext::fetchObjects(const std::string& table, CppSQLite3Statement& statement) {
  noteStatement();
  auto objects = std::make_shared<std::vector<std::shared_ptr<T>>>();
  ResetOnUnwind unwind(statement);
  {
    CppSQLite3Query query = statement.execQuery();
    bool keyed = false;
    // Keys fit only a vector of the base class. The compile-time test also keeps the fetchKeys
    // call from being compiled for other types, where the vector would not match.
    if constexpr (std::is_same_v<T, KestrunObject>) {
      keyed = keyedRows() && table == "KSITEM";
      if (keyed) fetchKeys(query, *objects);
    }
    // Offered rows count only for their own table. If the offer is for KSLIST and this fetch reads
    // KSCONTACT, `kept` is null, keptId is -1 and each row goes to objectForRow. The same happens
    // when the result lacks the id column.
    const char* kept = keptRowsTable() == table ? id_column(table) : nullptr;
    const int keptId = kept != nullptr ? field_named(query, kept) : -1;
    // A keyed fetch has already read the query to its end in fetchKeys.
    while (!keyed && !query.eof()) {
      std::shared_ptr<KestrunObject> object = keptId >= 0 ? keptObject(table, query, keptId) : nullptr;
      if (!object) object = objectForRow(table, query);
      if (object) objects->push_back(std::static_pointer_cast<T>(object));
      query.nextRow();
    }
  }
  statement.reset();
  return objects;
}

template <class T, class Row>
std::shared_ptr<T> DBContext::fetch_through(const std::string& table, const std::string& id,
                                            Query<Row>& query) {
  noteStatement();
  if (id.empty()) return nullptr;
  if (auto cached = cache_fetch<T>(table, id)) return cached;
  std::optional<Row> row = query.fetch_by_id(id);
  if (!row) return nullptr;
  auto object = std::make_shared<T>(this, *row);
  // The row is already stored, so the object must not count as a new one when it is next saved.
  object->setInserted(false);
  cacheObject(object);
  return object;
}

// The instances the model uses.
template std::shared_ptr<KSItem> DBContext::cache_fetch<KSItem>(const std::string&, const std::string&) const;
// The template bodies are in this source file, so another source file can link only against the
// instances listed here; a new type needs its own line.
template std::shared_ptr<KSEmail> DBContext::cache_fetch<KSEmail>(const std::string&,
                                                                  const std::string&) const;
template std::shared_ptr<KestrunObject> DBContext::fetchObject<KestrunObject>(const std::string&,
                                                                              CppSQLite3Statement&,
                                                                              const std::string&);
template KSObjects<KSItem> DBContext::fetchObjects<KSItem>(const std::string&, CppSQLite3Statement&);
template KSObjects<KSEmail> DBContext::fetchObjects<KSEmail>(const std::string&, CppSQLite3Statement&);
template std::shared_ptr<KSContact> DBContext::fetchObject<KSContact>(const std::string&, CppSQLite3Statement&,
                                                                      const std::string&);
template KSObjects<KSContact> DBContext::fetchObjects<KSContact>(const std::string&, CppSQLite3Statement&);
template std::shared_ptr<KSAutoSwipe> DBContext::fetchObject<KSAutoSwipe>(const std::string&,
                                                                          CppSQLite3Statement&,
                                                                          const std::string&);
template KSObjects<KSAutoSwipe> DBContext::fetchObjects<KSAutoSwipe>(const std::string&,
                                                                     CppSQLite3Statement&);
template std::shared_ptr<KSList> DBContext::fetchObject<KSList>(const std::string&, CppSQLite3Statement&,
                                                                const std::string&);
template KSObjects<KSList> DBContext::fetchObjects<KSList>(const std::string&, CppSQLite3Statement&);
template std::shared_ptr<KSAccountList> DBContext::fetchObject<KSAccountList>(const std::string&,
                                                                              CppSQLite3Statement&,
                                                                              const std::string&);
template KSObjects<KSAccountList> DBContext::fetchObjects<KSAccountList>(const std::string&,
                                                                         CppSQLite3Statement&);
template KSObjects<KestrunObject> DBContext::fetchObjects<KestrunObject>(const std::string&,
                                                                         CppSQLite3Statement&);
template std::shared_ptr<KSItem> DBContext::fetch_through<KSItem>(const std::string&, const std::string&,
                                                                  Query<libkestrun::internal::Item>&);
template std::shared_ptr<KSEmail> DBContext::fetch_through<KSEmail>(const std::string&, const std::string&,
                                                                    Query<libkestrun::internal::Email>&);
