// The places' fetches, page boundaries and counts as the store ran them before the conversations
// kept their sent flag and the places had indexes of their own: the previous texts on a database
// of the previous schema, next to the current operations of the database context. A test or a
// benchmark runs both over the same rows and compares the results row for row.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/db_context.h"
#include "core/model/db_context_sql.h"
#include "core/model/ks_item.h"
#include "core/store/cpp_sqlite3.h"
#include "support/previous_schema.h"

namespace kestrun_test {

// What the places are asked for: each paged place's lowest modification time, the list, the
// account, a search text and the offset of the page boundaries.
struct PlaceArgs {
  // These lower bounds are bound into the previous texts and passed to the current operations
  // alike, so both sides list from the same instant.
  int64_t inbox_since = 0;
  int64_t archive_since = 0;
  int64_t list_since = 0;
  int64_t account_since = 0;
  int64_t sent_since = 0;
  int64_t auto_swiped_since = 0;
  int64_t drafts_since = 0;
  std::string list_id;
  std::string account_id;
  std::string search_text;
  // place_args_at does not set this, so the rule queries look for "rule-1" unless the caller
  // changes it.
  std::string rule_id = "rule-1";
  // The number of newer rows to skip: 50 asks for the modification time of the 51st row.
  int boundary_offset = 50;
};

// The arguments for one offset: each paged place from its own boundary in `current`, as the
// facade lists it.
inline PlaceArgs place_args_at(int offset, std::string list_id, std::string account_id,
                               std::string search_text, DBContext& current) {
  PlaceArgs args;
  args.boundary_offset = offset;
  // The parameter is moved from here, so the boundary calls below must read args.list_id and not
  // list_id; the same goes for the account.
  args.list_id = std::move(list_id);
  args.account_id = std::move(account_id);
  args.search_text = std::move(search_text);
  // Each boundary comes from the current operations only. The previous texts then use the same
  // value, so a wrong boundary would not show up in the row lists; the boundary queries compare
  // the boundaries themselves.
  args.inbox_since = KSItem::inboxPageBoundary(offset, &current);
  args.archive_since = KSItem::archivePageBoundary(offset, &current);
  args.list_since = KSItem::listPageBoundary(offset, args.list_id, &current);
  args.account_since = KSItem::inboxPageBoundaryForAccount(offset, args.account_id, &current);
  args.sent_since = KSItem::sentPageBoundary(offset, &current);
  args.auto_swiped_since = KSItem::autoSwipedPageBoundary(offset, &current);
  args.drafts_since = KSItem::draftsPageBoundary(offset, &current);
  return args;
}

using BoundValue = std::variant<int64_t, std::string>;

// One comparison: the previous text with its values and the column it yields (ITEMID for rows,
// MODIFIEDAT for a boundary, the count for a count), and the current operation.
struct PlaceQuery {
  // Tells the comparisons apart, for instance in a failure message.
  std::string name;
  std::string previous_sql;
  // Bound by position, so they must stand in the order of the question marks in previous_sql.
  std::vector<BoundValue> values;
  // An index into the columns of the previous text's result, counted from 0.
  int column;
  // Called with the database context when the comparison runs, and returns its results as text in
  // the same form as previous_results, so the two vectors can be compared directly, order
  // included.
  std::function<std::vector<std::string>(DBContext&)> current;
};

// Runs the previous text on a database of the previous schema: compiles it, binds the values in
// order, and collects one column of each row. Numbers come back as text too, which is why the
// current side uses std::to_string for boundaries and counts.
inline std::vector<std::string> previous_results(CppSQLite3DB& db, const PlaceQuery& query) {
  CppSQLite3Statement statement = db.compileStatement(query.previous_sql.c_str());
  // SQLite numbers parameters from 1, hence the increment before each use.
  int index = 0;
  for (const BoundValue& value : query.values) {
    // The type held decides the binding, so that a number is compared as a number and not as text.
    if (const auto* number = std::get_if<int64_t>(&value)) {
      statement.bind(++index, static_cast<long long>(*number));
    } else {
      // The pointer refers to the string inside `query`, which outlives the statement.
      statement.bind(++index, std::get<std::string>(value).c_str());
    }
  }
  std::vector<std::string> out;
  // A NULL field is read as an empty string, so it still takes up one place in the results.
  for (CppSQLite3Query rows = statement.execQuery(); !rows.eof(); rows.nextRow())
    out.emplace_back(rows.getStringField(query.column, ""));
  return out;
}

// Takes the pointer-like result of a context query, which must not be null, and keeps the order of
// its rows, so a difference in sorting counts as a difference.
template <class Rows>
std::vector<std::string> row_ids(const Rows& rows) {
  std::vector<std::string> out;
  for (const auto& row : *rows) out.push_back(row->id());
  return out;
}

// A page boundary as a result: none when the place has no row there.
inline std::vector<std::string> boundary_result(int64_t modifiedAt) {
  // Zero is how a missing boundary is reported. It becomes an empty vector, which matches the
  // previous text finding no row at that offset; otherwise there is exactly one entry.
  if (modifiedAt == 0) return {};
  return {std::to_string(modifiedAt)};
}

// Builds the comparisons from one set of arguments. Where a text is shared with the current code
// it is looked up by its DbSql id; the sent places, full searches and boundaries are spelled out
// here, since the current operations no longer serve as their source. The lambdas capture `a` by
// value because they are called after this function has returned, when the caller's arguments may
// be gone.
inline std::vector<PlaceQuery> place_queries(const PlaceArgs& a) {
  using libkestrun::DbSql;
  using Texts = std::vector<std::string>;
  // The id's numeric value is the index into the table of texts.
  auto text = [](DbSql id) { return std::string(libkestrun::db_sql_texts()[static_cast<size_t>(id)].sql); };
  const int64_t off = 100;  // MASTERREV of the search-only items
  const int kItemID = 0;
  // With SELECT *, the column's position follows the table's definition, so this index and kItemID
  // depend on the column order of the previous schema.
  const int kModifiedAt = 17;
  // LIKE treats two percent signs in a row like one, so "report" becomes "%%report%%" and matches
  // the word anywhere in the field.
  const std::string quick = "%%" + a.search_text + "%%";
  const std::string full = quick;
  // Sorts a place newest first and stops after LIMIT; the caller has to append `k`, which
  // completes the statement.
  auto boundary = [](const char* condition) {
    return std::string("SELECT * FROM KSITEM WHERE ") + condition + " ORDER BY MODIFIEDAT DESC LIMIT ";
  };
  // In SQLite the first number after LIMIT is the offset: 50 gives "LIMIT 50, 1;", which skips 50
  // rows and returns the next one, or nothing if the place holds 50 or fewer.
  const std::string k = std::to_string(a.boundary_offset) + ", 1;";
  // Finds sent conversations through their messages rather than a flag on the conversation. The
  // grouping only removes repeated parents and does not change which items match.
  const std::string sentIn = "ITEMID IN (SELECT PARENTITEMID FROM KSEMAIL WHERE SENT=1 GROUP BY PARENTITEMID)";
  // Has five question marks, so each full search binds `full` five times. The outer parentheses
  // keep the ORs together; without them the state and account conditions would apply to the first
  // term only.
  const std::string fullLike =
      "(SUBJECT LIKE ? OR THREADRECEIVERS LIKE ? OR THREADSENDERS LIKE ? OR ITEMID IN (SELECT PARENTITEMID "
      "FROM KSEMAIL WHERE CONVERSATION LIKE ? OR (HASFULLBODY=1 AND FULLBODY LIKE ?)))";
  // In each entry the values follow the question marks. For "sent", 6 and 8 are the excluded
  // states, then come the time bound and `off` for MASTERREV. Row lists read ITEMID, boundaries
  // read MODIFIEDAT, and counts read column 0 of their single row. A condition added to a text
  // needs its value at the same place in the list.
  return {
      {"inbox", text(DbSql::InboxItemsSince), {2, a.inbox_since, off}, kItemID,
       [a](DBContext& c) { return row_ids(c.inboxItemsSinceQuery(a.inbox_since)); }},
      {"archive", text(DbSql::ArchiveItemsSince), {3, a.archive_since, off}, kItemID,
       [a](DBContext& c) { return row_ids(c.archiveItemsSinceQuery(a.archive_since)); }},
      {"one list", text(DbSql::ListItemsSinceForList), {5, a.list_since, a.list_id, off}, kItemID,
       [a](DBContext& c) { return row_ids(c.listItemsSinceQuery(a.list_since, a.list_id)); }},
      {"every list", text(DbSql::ListItemsSince), {5, a.list_since, off}, kItemID,
       [a](DBContext& c) { return row_ids(c.listItemsSinceQuery(a.list_since, "")); }},
      {"account inbox", text(DbSql::InboxItemsSinceForAccount), {2, a.account_since, a.account_id, off}, kItemID,
       [a](DBContext& c) { return row_ids(c.inboxItemsSinceForAccountQuery(a.account_since, a.account_id)); }},
      {"later", text(DbSql::LaterItems), {1, off}, kItemID,
       [](DBContext& c) { return row_ids(c.laterItemsQuery()); }},
      {"trash", text(DbSql::TrashItems), {4, off}, kItemID, [](DBContext& c) { return row_ids(c.trashItemsQuery()); }},
      {"spam", text(DbSql::SpamItems), {9, off}, kItemID, [](DBContext& c) { return row_ids(c.spamItemsQuery()); }},
      {"sent",
       "SELECT * FROM KSITEM WHERE STATE!=? AND STATE!=? AND MODIFIEDAT>=? AND MASTERREV!=? AND " + sentIn +
           " ORDER BY THREADTIMESTAMP DESC, ITEMID ASC;",
       {6, 8, a.sent_since, off}, kItemID,
       [a](DBContext& c) { return row_ids(c.sentItemsSinceQuery(a.sent_since)); }},
      {"auto-swiped", text(DbSql::AutoSwipedItemsSince), {21, a.auto_swiped_since, off}, kItemID,
       [a](DBContext& c) { return row_ids(c.autoSwipedItemsSinceQuery(a.auto_swiped_since)); }},
      {"drafts", text(DbSql::ItemsWithDraftsSince), {6, 8, a.drafts_since, off}, kItemID,
       [a](DBContext& c) { return row_ids(c.itemsWithDraftsSinceQuery(a.drafts_since)); }},
      {"quick search", text(DbSql::QuickSearch), {4, 9, 6, 8, quick, quick, quick, 15}, kItemID,
       [a](DBContext& c) { return row_ids(c.quickSearchItems(a.search_text, "")); }},
      {"quick search of an account", text(DbSql::QuickSearchForAccount),
       {a.account_id, 4, 9, 6, 8, quick, quick, quick, 15}, kItemID,
       [a](DBContext& c) { return row_ids(c.quickSearchItems(a.search_text, a.account_id)); }},
      {"full search",
       "SELECT * FROM KSITEM WHERE STATE!=? AND STATE!=? AND STATE!=? AND STATE!=? AND " + fullLike +
           " ORDER BY MODIFIEDAT DESC LIMIT ?;",
       {4, 9, 6, 8, full, full, full, full, full, 25}, kItemID,
       [a](DBContext& c) { return row_ids(c.fullSearchItems(a.search_text, "")); }},
      {"full search of an account",
       "SELECT * FROM KSITEM WHERE ACCOUNTID=? AND STATE!=? AND STATE!=? AND STATE!=? AND STATE!=? AND " +
           fullLike + " ORDER BY MODIFIEDAT DESC LIMIT ?;",
       {a.account_id, 4, 9, 6, 8, full, full, full, full, full, 25}, kItemID,
       [a](DBContext& c) { return row_ids(c.fullSearchItems(a.search_text, a.account_id)); }},
      {"items of a rule", text(DbSql::ItemsForAutoSwipeByDate), {a.rule_id}, kItemID,
       [a](DBContext& c) { return row_ids(c.itemsForAutoSwipeByDate(a.rule_id)); }},
      {"items of a rule unsorted", text(DbSql::ItemsForAutoSwipe), {a.rule_id}, kItemID,
       [a](DBContext& c) { return row_ids(c.itemsForAutoSwipe(a.rule_id)); }},
      {"inbox modified since", text(DbSql::InboxItemsModifiedSince), {2, a.inbox_since, off}, kItemID,
       [a](DBContext& c) { return row_ids(c.inboxItemsModifiedSince(a.inbox_since)); }},
      {"unread inbox modified after", text(DbSql::UnreadInboxItemsModifiedAfter), {2, a.inbox_since, off},
       kItemID, [a](DBContext& c) { return row_ids(c.unreadInboxItemsModifiedAfter(a.inbox_since)); }},
      {"newest inbox items", text(DbSql::InboxItems), {2, off, 40}, kItemID,
       [](DBContext& c) { return row_ids(c.inboxItems(40)); }},
      {"newest draft-only item", text(DbSql::NewestDraftOnlyItem), {6, 8}, kItemID,
       [](DBContext& c) { return row_ids(c.newestDraftOnlyItem()); }},
      {"inbox boundary", boundary("STATE=? AND THREADHASEMAILS=1 AND MASTERREV!=?") + k, {2, off}, kModifiedAt,
       [a](DBContext& c) { return boundary_result(KSItem::inboxPageBoundary(a.boundary_offset, &c)); }},
      {"archive boundary", boundary("STATE=? AND THREADHASEMAILS=1 AND MASTERREV!=?") + k, {3, off},
       kModifiedAt, [a](DBContext& c) { return boundary_result(KSItem::archivePageBoundary(a.boundary_offset, &c)); }},
      {"account inbox boundary",
       boundary("STATE=? AND THREADHASEMAILS=1 AND ACCOUNTID=? AND MASTERREV!=?") + k, {2, a.account_id, off},
       kModifiedAt,
       [a](DBContext& c) {
         // Asks for the boundary again with the same offset rather than reusing a.account_since,
         // so the operation itself is what gets compared.
         return boundary_result(KSItem::inboxPageBoundaryForAccount(a.boundary_offset, a.account_id, &c));
       }},
      {"list boundary", boundary("STATE=? AND THREADHASEMAILS=1 AND MLISTID=? AND MASTERREV!=?") + k,
       {5, a.list_id, off}, kModifiedAt,
       [a](DBContext& c) { return boundary_result(KSItem::listPageBoundary(a.boundary_offset, a.list_id, &c)); }},
      {"sent boundary",
       boundary(("STATE!=? AND STATE!=? AND THREADHASEMAILS=1 AND MASTERREV!=? AND " + sentIn).c_str()) + k,
       {6, 8, off}, kModifiedAt,
       [a](DBContext& c) { return boundary_result(KSItem::sentPageBoundary(a.boundary_offset, &c)); }},
      {"auto-swiped boundary", boundary("AUTOSWIPESTATE=? AND THREADHASEMAILS=1 AND MASTERREV!=?") + k,
       {21, off}, kModifiedAt,
       [a](DBContext& c) { return boundary_result(KSItem::autoSwipedPageBoundary(a.boundary_offset, &c)); }},
      {"drafts boundary", boundary("STATE!=? AND STATE!=? AND DRAFTIDS!='[]' AND MASTERREV!=?") + k,
       {6, 8, off}, kModifiedAt,
       [a](DBContext& c) { return boundary_result(KSItem::draftsPageBoundary(a.boundary_offset, &c)); }},
      {"sent count",
       "SELECT COUNT(*) FROM KSITEM WHERE STATE!=? AND STATE!=? AND MASTERREV!=? AND " + sentIn + ";",
       {6, 8, off}, 0, [](DBContext& c) { return Texts{std::to_string(c.countSentItems())}; }},
      {"drafts count", text(DbSql::CountItemsWithDrafts), {6, 8, off}, 0,
       [](DBContext& c) { return Texts{std::to_string(c.countItemsWithDrafts())}; }},
  };
}

}  // namespace kestrun_test
