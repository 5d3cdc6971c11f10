// Every fixed statement of the database context: its exact text, and that it compiles and runs
// on a keyed database file.
#include "core/model/db_context_sql.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "core/model/db_context.h"
#include "support/temp_dir.h"

namespace {

using libkestrun::DbSql;

// Every statement word for word as the store's format defines it, written down apart from the
// code's table: a copy of that table would agree with any mistake made in it.
const std::map<DbSql, std::string>& documented_texts() {
  // The texts stand here without the id tie-break that expected_text() adds. Adjacent literals are
  // joined as they are, so the space at the end of a piece is part of the statement. The order of
  // the placeholders matters as much as the words, since values are bound by position:
  // QuickSearchForAccount takes the account, four states, three patterns and the limit, in that
  // order. Two ids may share one text, as EmailsWithParentItem and EmailsForItem do, which is why
  // the map is keyed by id. An id entered twice would keep only its first text.
  static const std::map<DbSql, std::string> kTexts = {
      {DbSql::FetchAccountList, "SELECT * FROM KSACCOUNTLIST WHERE LISTID=?;"},
      {DbSql::AccountListsForAccount, "SELECT * FROM KSACCOUNTLIST WHERE ACCOUNTID=?;"},
      {DbSql::AccountListsForList, "SELECT * FROM KSACCOUNTLIST WHERE MPARENTLISTID=?;"},
      {DbSql::FetchContact, "SELECT * FROM KSCONTACT WHERE CONTACTID=?;"},
      {DbSql::ContactForEmailAddress, "SELECT * FROM KSCONTACT WHERE EMAILADDRESS=? LIMIT 1;"},
      {DbSql::ContactsForEmailAddress, "SELECT * FROM KSCONTACT WHERE EMAILADDRESS=?;"},
      {DbSql::PriorityContacts, "SELECT * FROM KSCONTACT WHERE ISPRIORITYACCESS=1 ORDER BY NAME ASC;"},
      {DbSql::NonPriorityContactsMatching,
       "SELECT * FROM KSCONTACT WHERE ISPRIORITYACCESS=0 AND (EMAILADDRESS LIKE ? OR NAME LIKE "
       "?) ORDER BY NAME ASC;"},
      {DbSql::ContactsMatching,
       "SELECT * FROM KSCONTACT WHERE EMAILADDRESS LIKE ? OR NAME LIKE ? ORDER BY SCORE DESC;"},
      {DbSql::ContactsByScore, "SELECT * FROM KSCONTACT ORDER BY SCORE DESC;"},
      {DbSql::ToContactsForEmail,
       "SELECT * FROM KSCONTACT WHERE CONTACTID IN (SELECT CONTACTID FROM TOEMAILS WHERE "
       "EMAILID=?);"},
      {DbSql::CcContactsForEmail,
       "SELECT * FROM KSCONTACT WHERE CONTACTID IN (SELECT CONTACTID FROM CCEMAILS WHERE "
       "EMAILID=?);"},
      {DbSql::BccContactsForEmail,
       "SELECT * FROM KSCONTACT WHERE CONTACTID IN (SELECT CONTACTID FROM BCCEMAILS WHERE "
       "EMAILID=?);"},
      {DbSql::EmailsWithBccContact,
       "SELECT * FROM KSEMAIL WHERE EMAILID IN (SELECT EMAILID FROM BCCEMAILS WHERE "
       "CONTACTID=?);"},
      {DbSql::EmailsWithCcContact,
       "SELECT * FROM KSEMAIL WHERE EMAILID IN (SELECT EMAILID FROM CCEMAILS WHERE CONTACTID=?);"},
      {DbSql::EmailsWithToContact,
       "SELECT * FROM KSEMAIL WHERE EMAILID IN (SELECT EMAILID FROM TOEMAILS WHERE CONTACTID=?);"},
      {DbSql::EmailsFromContact, "SELECT * FROM KSEMAIL WHERE MFROMID=?;"},
      {DbSql::EmailsWithReplyToContact, "SELECT * FROM KSEMAIL WHERE MREPLYTOID=?;"},
      {DbSql::EmailsWithParentItem, "SELECT * FROM KSEMAIL WHERE PARENTITEMID=?;"},
      {DbSql::EmailsForItem, "SELECT * FROM KSEMAIL WHERE PARENTITEMID=?;"},
      {DbSql::EmailsForAccount, "SELECT * FROM KSEMAIL WHERE ACCOUNTID=?;"},
      {DbSql::EmailsForItemByDate, "SELECT * FROM KSEMAIL WHERE PARENTITEMID=? ORDER BY CREATEDAT ASC;"},
      {DbSql::ItemsInState, "SELECT * FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MASTERREV!=?;"},
      {DbSql::InboxItemsForAccount,
       "SELECT * FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND ACCOUNTID=?;"},
      {DbSql::ItemsForAccount, "SELECT * FROM KSITEM WHERE ACCOUNTID=?;"},
      {DbSql::ListItemsForList,
       "SELECT * FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MLISTID=? AND MASTERREV!=?;"},
      {DbSql::ItemsForAccountList, "SELECT * FROM KSITEM WHERE MACCOUNTLISTID=?;"},
      {DbSql::ItemsWithListIDOnly,
       "SELECT * FROM KSITEM WHERE LISTID=? AND (MLISTID IS NULL OR MLISTID='');"},
      {DbSql::ItemsToPurge, "SELECT * FROM KSITEM WHERE STATE=? OR STATE=? OR MASTERREV=?;"},
      {DbSql::OldestInboxItemForAccount,
       "SELECT * FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND ACCOUNTID=? ORDER BY "
       "MODIFIEDAT ASC LIMIT 1;"},
      {DbSql::NewestItem, "SELECT * FROM KSITEM ORDER BY THREADTIMESTAMP DESC LIMIT 1;"},
      {DbSql::NewestDraftOnlyItem,
       "SELECT * FROM KSITEM WHERE STATE!=? AND STATE!=? AND THREADHASEMAILS=0 AND "
       "DRAFTIDS!='[]' ORDER BY MODIFIEDAT DESC LIMIT 1;"},
      {DbSql::ItemsForList, "SELECT * FROM KSITEM WHERE MLISTID=?;"},
      {DbSql::ItemsForAutoSwipe, "SELECT * FROM KSITEM WHERE MAUTOSWIPEID=?;"},
      {DbSql::ItemsForAutoSwipeByDate, "SELECT * FROM KSITEM WHERE MAUTOSWIPEID=? ORDER BY MODIFIEDAT DESC;"},
      {DbSql::DeviceDeferredItems, "SELECT * FROM KSITEM WHERE STATE=? AND DEFERRALTYPE=? AND SNOOZETYPE=?;"},
      {DbSql::DeviceDeferredItemsForAccount,
       "SELECT * FROM KSITEM WHERE STATE=? AND DEFERRALTYPE=? AND SNOOZETYPE=? AND ACCOUNTID=?;"},
      {DbSql::ItemQuery, "SELECT * FROM KSITEM WHERE ITEMID=?;"},
      {DbSql::CountItems, "SELECT COUNT(*) FROM KSITEM;"},
      {DbSql::CountItemsInState,
       "SELECT COUNT(*) FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MASTERREV!=?;"},
      {DbSql::CountInboxItemsForAccount,
       "SELECT COUNT(*) FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND ACCOUNTID=? AND "
       "MASTERREV!=?;"},
      {DbSql::CountUnreadInboxItems,
       "SELECT COUNT(*) FROM KSITEM WHERE STATE=? AND THREADREAD=0 AND THREADHASEMAILS=1 AND "
       "MASTERREV!=?;"},
      {DbSql::CountListItems,
       "SELECT COUNT(*) FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MLISTID=? AND "
       "MASTERREV!=?;"},
      {DbSql::CountSentItems,
       "SELECT COUNT(*) FROM KSITEM WHERE THREADHASSENTEMAILS=1 AND STATE!=? AND STATE!=? AND MASTERREV!=?;"},
      {DbSql::CountAutoSwipedItems,
       "SELECT COUNT(*) FROM KSITEM WHERE AUTOSWIPESTATE=? AND THREADHASEMAILS=1 AND "
       "MASTERREV!=?;"},
      {DbSql::CountItemsWithDrafts,
       "SELECT COUNT(*) FROM KSITEM WHERE STATE!=? AND STATE!=? AND DRAFTIDS!='[]' AND "
       "MASTERREV!=?;"},
      {DbSql::FetchList, "SELECT * FROM KSLIST WHERE LISTID=?;"},
      {DbSql::ListsMatchingName, "SELECT * FROM KSLIST WHERE NAME LIKE ?;"},
      {DbSql::FetchAutoSwipe, "SELECT * FROM KSAUTOSWIPE WHERE AUTOSWIPEID=?;"},
      {DbSql::ActiveAutoSwipesForUser,
       "SELECT * FROM KSAUTOSWIPE WHERE STATE=? AND USERID=? ORDER BY COUNT DESC, AUTOSWIPEID "
       "DESC;"},
      {DbSql::OrphanAutoSwipes,
       "SELECT * FROM KSAUTOSWIPE WHERE AUTOSWIPEID NOT IN (SELECT MAUTOSWIPEID FROM KSITEM);"},
      {DbSql::SearchActiveAutoSwipes,
       "SELECT * FROM KSAUTOSWIPE WHERE STATE=? AND USERID=? AND (AUXILIARYINFO LIKE ? OR VALUE "
       "LIKE ?) ORDER BY COUNT DESC, AUTOSWIPEID DESC;"},
      {DbSql::InboxItemsModifiedSince,
       "SELECT * FROM KSITEM WHERE STATE=? AND MODIFIEDAT>=? AND THREADHASEMAILS=1 AND "
       "MASTERREV!=? ORDER BY MODIFIEDAT DESC;"},
      {DbSql::UnreadInboxItemsModifiedAfter,
       "SELECT * FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND ( THREADREAD=0 OR "
       "DEFERREAD=0 ) AND MODIFIEDAT>? AND MASTERREV!=? ORDER BY MODIFIEDAT DESC;"},
      {DbSql::InboxItems,
       "SELECT * FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MASTERREV!=? ORDER BY "
       "MODIFIEDAT DESC LIMIT ?;"},
      {DbSql::LaterItems,
       "SELECT * FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MASTERREV!=? ORDER BY "
       "DEFERRALBUCKET ASC, REMINDAT ASC;"},
      {DbSql::ArchiveItemsSince,
       "SELECT * FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MODIFIEDAT>=? AND "
       "MASTERREV!=? ORDER BY MODIFIEDAT DESC;"},
      {DbSql::InboxItemsSince,
       "SELECT * FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MODIFIEDAT>=? AND "
       "MASTERREV!=? ORDER BY MODIFIEDAT DESC;"},
      {DbSql::ListItemsSinceForList,
       "SELECT * FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MODIFIEDAT>=? AND MLISTID=? "
       "AND MASTERREV!=? ORDER BY MODIFIEDAT DESC;"},
      {DbSql::ListItemsSince,
       "SELECT * FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MODIFIEDAT>=? AND "
       "MASTERREV!=? ORDER BY MODIFIEDAT DESC;"},
      {DbSql::InboxItemsSinceForAccount,
       "SELECT * FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MODIFIEDAT>=? AND "
       "ACCOUNTID=? AND MASTERREV!=? ORDER BY MODIFIEDAT DESC;"},
      {DbSql::SentItemsSince,
       "SELECT * FROM KSITEM WHERE THREADHASSENTEMAILS=1 AND STATE!=? AND STATE!=? AND MODIFIEDAT>=? AND "
       "MASTERREV!=? ORDER BY THREADTIMESTAMP DESC;"},
      {DbSql::AutoSwipedItemsSince,
       "SELECT * FROM KSITEM WHERE AUTOSWIPESTATE=? AND EMAILCOUNT > 0 AND MODIFIEDAT>=? AND "
       "MASTERREV!=? ORDER BY MODIFIEDAT DESC;"},
      {DbSql::ItemsWithDraftsSince,
       "SELECT * FROM KSITEM WHERE STATE!=? AND STATE!=? AND DRAFTIDS!='[]' AND MODIFIEDAT>=? "
       "AND MASTERREV!=? ORDER BY MODIFIEDAT DESC;"},
      {DbSql::TrashItems,
       "SELECT * FROM KSITEM WHERE STATE=? AND EMAILCOUNT > 0 AND MASTERREV!=? ORDER BY "
       "MODIFIEDAT DESC;"},
      {DbSql::SpamItems,
       "SELECT * FROM KSITEM WHERE STATE=? AND EMAILCOUNT > 0 AND MASTERREV!=? ORDER BY "
       "MODIFIEDAT DESC;"},
      {DbSql::Lists, "SELECT * FROM KSLIST ORDER BY ORDERKEY ASC;"},
      {DbSql::NonEmptyLists, "SELECT * FROM KSLIST WHERE LISTCOUNT > 0 ORDER BY ORDERKEY ASC;"},
      {DbSql::ListsMatchingNameQuery, "SELECT * FROM KSLIST WHERE NAME LIKE ? ORDER BY ORDERKEY ASC;"},
      {DbSql::QuickSearch,
       "SELECT * FROM KSITEM WHERE STATE!=? AND STATE!=? AND STATE!=? AND STATE!=? AND (SUBJECT "
       "LIKE ? OR THREADRECEIVERS LIKE ? OR THREADSENDERS LIKE ?) ORDER BY MODIFIEDAT DESC LIMIT "
       "?;"},
      {DbSql::QuickSearchForAccount,
       "SELECT * FROM KSITEM WHERE ACCOUNTID=? AND STATE!=? AND STATE!=? AND STATE!=? AND "
       "STATE!=? AND (SUBJECT LIKE ? OR THREADRECEIVERS LIKE ? OR THREADSENDERS LIKE ?) ORDER BY "
       "MODIFIEDAT DESC LIMIT ?;"},
      {DbSql::FullSearch,
       "SELECT * FROM KSITEM WHERE STATE!=? AND STATE!=? AND STATE!=? AND STATE!=? AND (SUBJECT LIKE ? OR "
       "THREADRECEIVERS LIKE ? OR THREADSENDERS LIKE ? OR EXISTS (SELECT 1 FROM KSEMAIL WHERE "
       "PARENTITEMID=KSITEM.ITEMID AND (CONVERSATION LIKE ? OR (HASFULLBODY=1 AND FULLBODY LIKE ?)))) ORDER "
       "BY MODIFIEDAT DESC LIMIT ?;"},
      {DbSql::FullSearchForAccount,
       "SELECT * FROM KSITEM WHERE ACCOUNTID=? AND STATE!=? AND STATE!=? AND STATE!=? AND STATE!=? AND "
       "(SUBJECT LIKE ? OR THREADRECEIVERS LIKE ? OR THREADSENDERS LIKE ? OR EXISTS (SELECT 1 FROM KSEMAIL "
       "WHERE PARENTITEMID=KSITEM.ITEMID AND (CONVERSATION LIKE ? OR (HASFULLBODY=1 AND FULLBODY LIKE ?)))) "
       "ORDER BY MODIFIEDAT DESC LIMIT ?;"},
      {DbSql::ItemSavedTimes, "SELECT SAVEDAT, ITEMID FROM KSITEM WHERE ACCOUNTID=? AND SAVEDAT>?;"},
      {DbSql::EmailSavedTimes, "SELECT SAVEDAT, EMAILID FROM KSEMAIL WHERE ACCOUNTID=? AND SAVEDAT>?;"},
      {DbSql::AccountListSavedTimes,
       "SELECT SAVEDAT, LISTID FROM KSACCOUNTLIST WHERE ACCOUNTID=? AND SAVEDAT>?;"},
  };
  // The map is built on the first call and lives until the program ends, so the reference stays
  // valid for callers; it is const, and a caller that needs a changed text has to copy it.
  return kTexts;
}

// The fetches of the live lists, whose change computation walks old and new rows by the list's
// ordering: they end their ORDER BY with the item id, as that ordering breaks ties, so rows of
// equal time do not come back in storage order and show as moves.
const std::set<DbSql> kOrderedToTheId = {
    DbSql::LaterItems,
    DbSql::ArchiveItemsSince,
    DbSql::InboxItemsSince,
    DbSql::ListItemsSinceForList,
    DbSql::ListItemsSince,
    DbSql::InboxItemsSinceForAccount,
    DbSql::SentItemsSince,
    DbSql::AutoSwipedItemsSince,
    DbSql::ItemsWithDraftsSince,
    DbSql::ItemsForAutoSwipeByDate,
    DbSql::TrashItems,
    DbSql::SpamItems,
};

// The text the context runs for `id`: the documented one with the tie-break above.
std::string expected_text(DbSql id) {
  // Takes a copy, so that the insertion below leaves the documented text alone. at() throws for an
  // id that is not in the map; the test therefore asserts that the id is documented before it
  // calls this function.
  std::string text = documented_texts().at(id);
  // The position size() - 1 is that of the closing semicolon, so the new term lands at the end of
  // the ORDER BY: "ORDER BY MODIFIEDAT DESC;" becomes "ORDER BY MODIFIEDAT DESC, ITEMID ASC;".
  // This holds because each statement in the set ends with its ORDER BY clause and a semicolon. A
  // statement such as InboxItems, which ends with LIMIT, could not join the set as it is, because
  // the term would be put after the limit.
  if (kOrderedToTheId.count(id) != 0) text.insert(text.size() - 1, ", ITEMID ASC");
  return text;
}

// The texts are first compared and run one by one over a plain connection, where a failure can be
// traced to its statement. The context then opens the same file and prepares them by its own path.
TEST(DbContextSqlTest, EveryTextIsExactAndRunsOnAKeyedDatabase) {
  // Declared first and so destroyed last, after the connection and the context that have a file
  // open in this directory.
  kestrun_test::TempDir dir;
  const std::string path = dir.file("kestrun.db");
  // The same key has to be given to all three users of the file: the schema check, the plain
  // connection and the context.
  const std::string key = "0123456789abcdef0123456789ABCDEF";
  // Has to come before the statements are compiled. SQLite resolves table and column names while
  // compiling, and nothing later in this test creates a table, so KSITEM, KSEMAIL and the others
  // must exist once this call returns.
  DBContext::check_schema_version(path, false, key, [] {});
  CppSQLite3DB db;
  db.open(path.c_str());
  // The key is set right after opening and before the first statement, since an encrypted database
  // cannot be read until its connection has the key.
  DBContext::set_key(db, key);

  const auto& texts = libkestrun::db_sql_texts();
  // Equal sizes complete the checks in the loop. There each id must equal its index, so no id
  // occurs twice, and each must be documented; with the same number of entries on both sides, no
  // documented statement can be absent from the code's table. A new statement therefore needs an
  // entry in both places.
  ASSERT_EQ(texts.size(), documented_texts().size());
  for (size_t i = 0; i < texts.size(); ++i) {
    const DbSql id = texts[i].id;
    // The table must be in the order of the enum, with no gaps, so that an id can serve as an
    // index into it. An entry put in the wrong place shows up here even if its text is right.
    EXPECT_EQ(static_cast<size_t>(id), i);
    // Stops the test here with a clear message, before expected_text() would throw for the same
    // id.
    ASSERT_EQ(documented_texts().count(id), 1u) << "statement " << i << " is not documented";
    // As a std::string the text is compared by content below, and its placeholders can be counted.
    const std::string sql = texts[i].sql;
    // Adds the statement to the message of any failure in this round, which matters most for the
    // run below, where the assertion itself does not name the statement.
    SCOPED_TRACE(sql);
    // The comparison is exact down to spaces and the closing semicolon. A failure does not end the
    // round, so the statement is still compiled and run, which shows whether the differing text is
    // also invalid.
    EXPECT_EQ(sql, expected_text(id));
    // Every statement compiles and runs with each placeholder bound (LIMIT refuses NULL).
    CppSQLite3Statement statement = db.compileStatement(sql.c_str());
    // Counting the character is enough because no string literal in the statements contains a
    // question mark; the literals are only '[]' and ''. QuickSearch, for example, gives 8: four
    // states, three patterns and the limit.
    const auto placeholders = std::count(sql.begin(), sql.end(), '?');
    // SQLite numbers its parameters from 1, hence the inclusive upper end. The integer 1 fits
    // every position, since SQLite accepts it in a comparison with a text column, as a LIKE
    // pattern and as a limit.
    for (int p = 1; p <= placeholders; ++p) statement.bind(p, 1);
    // Only the absence of an error is checked, not the rows. The expectation catches the
    // exception, so one failing statement does not keep the rest from being tried.
    EXPECT_NO_THROW(statement.execQuery());
  }

  // The context itself prepares them all over the keyed connection.
  DBContext context;
  // The plain connection is still open here, so the context works as a second connection to the
  // same file. It gets the path and key used above, and so finds the schema already in place.
  EXPECT_NO_THROW(context.open(path, key));
}

}  // namespace
