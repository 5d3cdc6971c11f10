// The result sets of the folder views, the ordered user lists, the local item searches and the
// save times that a snapshot request sends.
#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "core/model/db_context.h"
#include "core/model/db_context_bind.h"
#include "core/model/db_context_sql.h"
#include "core/model/ks_item.h"
#include "core/model/ks_list.h"
#include "core/store/statement_reset.h"

using libkestrun::bind_values;
using libkestrun::DbSql;
using libkestrun::ItemState;

namespace {

constexpr int64_t kQueriedSearchOnly = KSItem::kSearchOnlyMasterRev;
constexpr int kQuickSearchLimit = 15;
constexpr int kFullSearchLimit = 25;

// The text up to its last character that is not a newline (all of it when there is none), so
// that a search typed with Return matches the same items as one without.
std::string without_trailing_newlines(const std::string& text) {
  const size_t last = text.find_last_not_of('\n');
  return last == std::string::npos ? text : text.substr(0, last + 1);
}

// Ids probed by one statement at most; SQLite limits the placeholders of a statement, and past
// some hundreds fetching the place again costs no more.
constexpr size_t kProbedIds = 500;

// The probe of a place statement "SELECT * FROM KSITEM WHERE <condition> [ORDER BY ...];": the
// same condition, with the same placeholders first, over `ids` rows of the table. A statement of
// another shape throws rather than probe a condition cut from the wrong place.
std::string probe_text(const char* place, size_t ids) {
  static const std::string kHead = "SELECT * FROM KSITEM WHERE ";
  const std::string text = place;
  size_t end = text.find(" ORDER BY ");
  if (end == std::string::npos) end = text.rfind(';');
  if (text.compare(0, kHead.size(), kHead) != 0 || end == std::string::npos || end < kHead.size()) {
    throw std::logic_error("not a place statement: " + text);
  }
  std::string probe =
      "SELECT 1 FROM KSITEM WHERE (" + text.substr(kHead.size(), end - kHead.size()) + ") AND ITEMID IN (";
  for (size_t i = 0; i < ids; ++i) probe += i == 0 ? "?" : ", ?";
  return probe + ") LIMIT 1;";
}

}  // namespace

template <class... Values>
bool DBContext::placeSelectsAny(DbSql statement, const std::vector<std::string>& ids,
                                const Values&... values) {
  if (ids.empty()) return false;
  if (ids.size() > kProbedIds) return true;
  const std::string text =
      probe_text(libkestrun::db_sql_texts()[static_cast<size_t>(statement)].sql, ids.size());
  CppSQLite3Statement probe = db_.compileStatement(text.c_str());
  bind_values(probe, values...);
  int position = static_cast<int>(sizeof...(Values));
  for (const std::string& id : ids) libkestrun::internal::bind_text(probe, ++position, id);
  CppSQLite3Query row = probe.execQuery();
  return !row.eof();
}

// The probe holds the bound values and this context, which a live query's probe runs on.
template <class... Values>
KSQueryRows DBContext::placeRows(DbSql statement, std::vector<std::string> alsoChangedBy,
                                 const Values&... values) {
  KSQueryRows rows = fetchObjects<KestrunObject>("KSITEM", bind_values(sql(statement), values...));
  offerRowProbe({"KSITEM",
                 [this, statement, values...](const std::vector<std::string>& ids) {
                   return placeSelectsAny(statement, ids, values...);
                 },
                 std::move(alsoChangedBy)});
  return rows;
}

KSObjects<KSItem> DBContext::inboxItemsModifiedSince(int64_t time) {
  return fetchObjects<KSItem>(
      "KSITEM", bind_values(sql(DbSql::InboxItemsModifiedSince), ItemState::Inbox, time, kQueriedSearchOnly));
}
KSObjects<KSItem> DBContext::unreadInboxItemsModifiedAfter(int64_t time) {
  return fetchObjects<KSItem>("KSITEM", bind_values(sql(DbSql::UnreadInboxItemsModifiedAfter),
                                                    ItemState::Inbox, time, kQueriedSearchOnly));
}
KSObjects<KSItem> DBContext::inboxItems(int limit) {
  return fetchObjects<KSItem>(
      "KSITEM", bind_values(sql(DbSql::InboxItems), ItemState::Inbox, kQueriedSearchOnly, limit));
}
KSQueryRows DBContext::itemQuery(const std::string& itemID) {
  return placeRows(DbSql::ItemQuery, {}, itemID);
}
KSQueryRows DBContext::laterItemsQuery() {
  return placeRows(DbSql::LaterItems, {}, ItemState::Later, kQueriedSearchOnly);
}
KSQueryRows DBContext::archiveItemsSinceQuery(int64_t time) {
  return placeRows(DbSql::ArchiveItemsSince, {}, ItemState::Archive, time, kQueriedSearchOnly);
}
KSQueryRows DBContext::inboxItemsSinceQuery(int64_t time) {
  return placeRows(DbSql::InboxItemsSince, {}, ItemState::Inbox, time, kQueriedSearchOnly);
}
KSQueryRows DBContext::listItemsSinceQuery(int64_t time, const std::string& listID) {
  if (listID.empty()) {
    return placeRows(DbSql::ListItemsSince, {}, ItemState::List, time, kQueriedSearchOnly);
  }
  return placeRows(DbSql::ListItemsSinceForList, {}, ItemState::List, time, listID, kQueriedSearchOnly);
}
KSQueryRows DBContext::inboxItemsSinceForAccountQuery(int64_t time, const std::string& accountID) {
  return placeRows(DbSql::InboxItemsSinceForAccount, {}, ItemState::Inbox, time, accountID,
                   kQueriedSearchOnly);
}
KSQueryRows DBContext::sentItemsSinceQuery(int64_t time) {
  // THREADHASSENTEMAILS follows the e-mails: a commit of e-mails changes it unlisted.
  return placeRows(DbSql::SentItemsSince, {"KSEMAIL"}, ItemState::Deleted, ItemState::ServerHidden, time,
                   kQueriedSearchOnly);
}
KSQueryRows DBContext::autoSwipedItemsSinceQuery(int64_t time) {
  return placeRows(DbSql::AutoSwipedItemsSince, {}, libkestrun::AutoSwipeRuleState::Active, time,
                   kQueriedSearchOnly);
}
KSQueryRows DBContext::itemsWithDraftsSinceQuery(int64_t time) {
  return placeRows(DbSql::ItemsWithDraftsSince, {}, ItemState::Deleted, ItemState::ServerHidden, time,
                   kQueriedSearchOnly);
}
// A rule's items, listed live: the probe spares it the commits of other items.
KSQueryRows DBContext::itemsForAutoSwipeByDate(const std::string& ruleID) {
  return placeRows(DbSql::ItemsForAutoSwipeByDate, {}, ruleID);
}
KSQueryRows DBContext::trashItemsQuery() {
  return placeRows(DbSql::TrashItems, {}, ItemState::Trash, kQueriedSearchOnly);
}
KSQueryRows DBContext::spamItemsQuery() {
  return placeRows(DbSql::SpamItems, {}, ItemState::Spam, kQueriedSearchOnly);
}

// The statement orders by ORDERKEY; the list order also breaks its ties.
KSQueryRows DBContext::listsQuery() {
  KSQueryRows rows = fetchObjects<KestrunObject>("KSLIST", sql(DbSql::Lists));
  std::sort(rows->begin(), rows->end(), KSList::OrderKeyAsc);
  return rows;
}
KSObjects<KSList> DBContext::lists() {
  KSObjects<KSList> lists = fetchObjects<KSList>("KSLIST", sql(DbSql::Lists));
  std::sort(lists->begin(), lists->end(), [](const auto& a, const auto& b) { return KSList::OrderKeyAsc(a, b); });
  return lists;
}
KSQueryRows DBContext::nonEmptyListsQuery() {
  KSQueryRows rows = fetchObjects<KestrunObject>("KSLIST", sql(DbSql::NonEmptyLists));
  std::sort(rows->begin(), rows->end(), KSList::OrderKeyAsc);
  return rows;
}
KSQueryRows DBContext::listsMatchingNameQuery(const std::string& text) {
  return fetchObjects<KestrunObject>(
      "KSLIST", bind_values(sql(DbSql::ListsMatchingNameQuery), libkestrun::like_pattern(text)));
}

KSQueryRows DBContext::searchItems(DbSql all, DbSql forAccount, const std::string& pattern,
                                   const std::string& accountID, int likes, int limit) {
  CppSQLite3Statement& statement = sql(accountID.empty() ? all : forAccount);
  int index = 0;
  if (!accountID.empty()) libkestrun::internal::bind_text(statement, ++index, accountID);
  for (ItemState excluded :
       {ItemState::Trash, ItemState::Spam, ItemState::Deleted, ItemState::ServerHidden}) {
    statement.bind(++index, static_cast<int>(excluded));
  }
  for (int i = 0; i < likes; ++i) libkestrun::internal::bind_text(statement, ++index, pattern);
  statement.bind(++index, limit);
  return fetchObjects<KestrunObject>("KSITEM", statement);
}

KSQueryRows DBContext::quickSearchItems(const std::string& text, const std::string& accountID) {
  return searchItems(DbSql::QuickSearch, DbSql::QuickSearchForAccount,
                     libkestrun::like_pattern(without_trailing_newlines(text)), accountID, 3,
                     kQuickSearchLimit);
}

KSQueryRows DBContext::fullSearchItems(const std::string& text, const std::string& accountID) {
  return searchItems(DbSql::FullSearch, DbSql::FullSearchForAccount, libkestrun::like_pattern(text),
                     accountID, 5, kFullSearchLimit);
}

DBContext::SavedTimes DBContext::savedTimes(CppSQLite3Statement& statement, const std::string& accountID,
                                            int64_t since, int limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  bind_values(statement, accountID, since);
  libkestrun::internal::ResetOnUnwind unwind(statement);
  SavedTimes times;
  {
    CppSQLite3Query query = statement.execQuery();
    // The statements select SAVEDAT first; the column's name decides, so that a statement that
    // selects the id first reads right as well.
    const bool savedFirst = std::string(query.fieldName(0)) == "SAVEDAT";
    const int idColumn = savedFirst ? 1 : 0;
    const int savedColumn = savedFirst ? 0 : 1;
    for (int read = 0; !query.eof() && read < limit; ++read, query.nextRow()) {
      times.emplace(query.getStringField(idColumn, ""),
                    static_cast<uint64_t>(query.getInt64Field(savedColumn, 0)));
    }
  }
  statement.reset();
  return times;
}

DBContext::SavedTimes DBContext::itemSavedTimesSince(const std::string& accountID, int64_t since, int limit) {
  return savedTimes(sql(DbSql::ItemSavedTimes), accountID, since, limit);
}
DBContext::SavedTimes DBContext::emailSavedTimesSince(const std::string& accountID, int64_t since,
                                                      int limit) {
  return savedTimes(sql(DbSql::EmailSavedTimes), accountID, since, limit);
}
DBContext::SavedTimes DBContext::accountListSavedTimesSince(const std::string& accountID, int64_t since,
                                                            int limit) {
  return savedTimes(sql(DbSql::AccountListSavedTimes), accountID, since, limit);
}
