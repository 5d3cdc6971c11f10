/*
 * Supplies the SQL text of every DbSql enumerator from one static table. The database context
 * picks a statement by its enumerator and binds values to the question marks by position, so the
 * order of placeholders in a text is a contract with the method that binds it. The folder texts
 * have a second reader: placeSelectsAny looks the text up here, cuts the condition out of it and
 * runs that condition over a few ids, so an edit to a folder's condition reaches both its fetch
 * and its probe. The counts are separate texts that repeat folder conditions, and they have to be
 * edited alongside the fetches they belong to.
 */
#include "core/model/db_context_sql.h"

namespace libkestrun {

// A caller finds a text by using the enumerator's value as the index, as placeSelectsAny does, and
// does not search by the id field. Position therefore has to equal id: FetchAccountList is 0 and
// stands first, AccountListsForAccount is 1 and stands second. A new statement needs its
// enumerator and its entry at the same place in both lists. An entry too many does not compile,
// but two swapped entries do, and so does a forgotten one: the array then ends in an element whose
// sql is null. An enumerator added after AccountListSavedTimes would also fall outside
// kDbSqlCount, which is computed from that name.
const std::array<DbSqlText, kDbSqlCount>& db_sql_texts() {
  // Texts run through placeRows must begin with exactly "SELECT * FROM KSITEM WHERE " and keep all
  // their placeholders before " ORDER BY ", because the probe keeps only what lies between and
  // numbers its ids after the bound values. ListItemsSinceForList binds four values, so a probe of
  // two ids binds them at 5 and 6. A LIMIT in such a text would not reach the probe. In the
  // conditions, a comparison with NULL is not true in SQL, so STATE!=? or DRAFTIDS!='[]' also
  // drops rows where that column is NULL. The outer braces are the std::array, the inner ones its
  // elements.
  static const std::array<DbSqlText, kDbSqlCount> kTexts = {{
      {DbSql::FetchAccountList, "SELECT * FROM KSACCOUNTLIST WHERE LISTID=?;"},
      {DbSql::AccountListsForAccount, "SELECT * FROM KSACCOUNTLIST WHERE ACCOUNTID=?;"},
      {DbSql::AccountListsForList, "SELECT * FROM KSACCOUNTLIST WHERE MPARENTLISTID=?;"},
      {DbSql::FetchContact, "SELECT * FROM KSCONTACT WHERE CONTACTID=?;"},
      {DbSql::ContactForEmailAddress, "SELECT * FROM KSCONTACT WHERE EMAILADDRESS=? LIMIT 1;"},
      {DbSql::ContactsForEmailAddress, "SELECT * FROM KSCONTACT WHERE EMAILADDRESS=?;"},
      {DbSql::PriorityContacts, "SELECT * FROM KSCONTACT WHERE ISPRIORITYACCESS=1 ORDER BY NAME ASC;"},
      {DbSql::NonPriorityContactsMatching,
       "SELECT * FROM KSCONTACT WHERE ISPRIORITYACCESS=0 AND (EMAILADDRESS LIKE ? OR NAME LIKE ?) ORDER BY "
       "NAME ASC;"},
      {DbSql::ContactsMatching,
       "SELECT * FROM KSCONTACT WHERE EMAILADDRESS LIKE ? OR NAME LIKE ? ORDER BY SCORE DESC;"},
      {DbSql::ContactsByScore, "SELECT * FROM KSCONTACT ORDER BY SCORE DESC;"},
      {DbSql::ToContactsForEmail,
       "SELECT * FROM KSCONTACT WHERE CONTACTID IN (SELECT CONTACTID FROM TOEMAILS WHERE EMAILID=?);"},
      {DbSql::CcContactsForEmail,
       "SELECT * FROM KSCONTACT WHERE CONTACTID IN (SELECT CONTACTID FROM CCEMAILS WHERE EMAILID=?);"},
      {DbSql::BccContactsForEmail,
       "SELECT * FROM KSCONTACT WHERE CONTACTID IN (SELECT CONTACTID FROM BCCEMAILS WHERE EMAILID=?);"},
      {DbSql::EmailsWithBccContact,
       "SELECT * FROM KSEMAIL WHERE EMAILID IN (SELECT EMAILID FROM BCCEMAILS WHERE CONTACTID=?);"},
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
       "SELECT * FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND ACCOUNTID=? ORDER BY MODIFIEDAT ASC "
       "LIMIT 1;"},
      {DbSql::NewestItem, "SELECT * FROM KSITEM ORDER BY THREADTIMESTAMP DESC LIMIT 1;"},
      {DbSql::NewestDraftOnlyItem,
       "SELECT * FROM KSITEM WHERE STATE!=? AND STATE!=? AND THREADHASEMAILS=0 AND DRAFTIDS!='[]' ORDER BY "
       "MODIFIEDAT DESC LIMIT 1;"},
      {DbSql::ItemsForList, "SELECT * FROM KSITEM WHERE MLISTID=?;"},
      {DbSql::ItemsForAutoSwipe, "SELECT * FROM KSITEM WHERE MAUTOSWIPEID=?;"},
      // A rule's items are a live list too: ties go by id, as below.
      {DbSql::ItemsForAutoSwipeByDate,
       "SELECT * FROM KSITEM WHERE MAUTOSWIPEID=? ORDER BY MODIFIEDAT DESC, ITEMID ASC;"},
      {DbSql::DeviceDeferredItems, "SELECT * FROM KSITEM WHERE STATE=? AND DEFERRALTYPE=? AND SNOOZETYPE=?;"},
      {DbSql::DeviceDeferredItemsForAccount,
       "SELECT * FROM KSITEM WHERE STATE=? AND DEFERRALTYPE=? AND SNOOZETYPE=? AND ACCOUNTID=?;"},
      {DbSql::ItemQuery, "SELECT * FROM KSITEM WHERE ITEMID=?;"},
      {DbSql::CountItems, "SELECT COUNT(*) FROM KSITEM;"},
      {DbSql::CountItemsInState,
       "SELECT COUNT(*) FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MASTERREV!=?;"},
      {DbSql::CountInboxItemsForAccount,
       "SELECT COUNT(*) FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND ACCOUNTID=? AND MASTERREV!=?;"},
      {DbSql::CountUnreadInboxItems,
       "SELECT COUNT(*) FROM KSITEM WHERE STATE=? AND THREADREAD=0 AND THREADHASEMAILS=1 AND MASTERREV!=?;"},
      {DbSql::CountListItems,
       "SELECT COUNT(*) FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MLISTID=? AND MASTERREV!=?;"},
      // THREADHASSENTEMAILS is 1 exactly while the item has an e-mail whose SENT is 1 (the store's
      // triggers keep it), so the sent place reads its rows from an index of its own.
      {DbSql::CountSentItems,
       "SELECT COUNT(*) FROM KSITEM WHERE THREADHASSENTEMAILS=1 AND STATE!=? AND STATE!=? AND MASTERREV!=?;"},
      {DbSql::CountAutoSwipedItems,
       "SELECT COUNT(*) FROM KSITEM WHERE AUTOSWIPESTATE=? AND THREADHASEMAILS=1 AND MASTERREV!=?;"},
      {DbSql::CountItemsWithDrafts,
       "SELECT COUNT(*) FROM KSITEM WHERE STATE!=? AND STATE!=? AND DRAFTIDS!='[]' AND MASTERREV!=?;"},
      {DbSql::FetchList, "SELECT * FROM KSLIST WHERE LISTID=?;"},
      {DbSql::ListsMatchingName, "SELECT * FROM KSLIST WHERE NAME LIKE ?;"},
      {DbSql::FetchAutoSwipe, "SELECT * FROM KSAUTOSWIPE WHERE AUTOSWIPEID=?;"},
      {DbSql::ActiveAutoSwipesForUser,
       "SELECT * FROM KSAUTOSWIPE WHERE STATE=? AND USERID=? ORDER BY COUNT DESC, AUTOSWIPEID DESC;"},
      {DbSql::OrphanAutoSwipes,
       "SELECT * FROM KSAUTOSWIPE WHERE AUTOSWIPEID NOT IN (SELECT MAUTOSWIPEID FROM KSITEM);"},
      {DbSql::SearchActiveAutoSwipes,
       "SELECT * FROM KSAUTOSWIPE WHERE STATE=? AND USERID=? AND (AUXILIARYINFO LIKE ? OR VALUE LIKE ?) "
       "ORDER BY COUNT DESC, AUTOSWIPEID DESC;"},
      {DbSql::InboxItemsModifiedSince,
       "SELECT * FROM KSITEM WHERE STATE=? AND MODIFIEDAT>=? AND THREADHASEMAILS=1 AND MASTERREV!=? ORDER BY "
       "MODIFIEDAT DESC;"},
      {DbSql::UnreadInboxItemsModifiedAfter,
       "SELECT * FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND ( THREADREAD=0 OR DEFERREAD=0 ) AND "
       "MODIFIEDAT>? AND MASTERREV!=? ORDER BY MODIFIEDAT DESC;"},
      {DbSql::InboxItems,
       "SELECT * FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MASTERREV!=? ORDER BY MODIFIEDAT DESC "
       "LIMIT ?;"},
      // The fetches of the live queries end their ORDER BY with the id, ascending, as the queries'
      // orderings do: the change computation walks old and new rows by that ordering, and rows of
      // equal time in storage order would come back as moves. Sent items sort by their newest
      // e-mail (THREADTIMESTAMP); their time bound and page boundary stay MODIFIEDAT, like every
      // other place's. Each place has an index of its time bound (the drafts a partial one, which
      // DRAFTIDS!='[]' selects, the sent one of THREADHASSENTEMAILS=1), so a fetch reads only the
      // rows it returns and sorts only those.
      {DbSql::LaterItems,
       "SELECT * FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MASTERREV!=? ORDER BY DEFERRALBUCKET "
       "ASC, REMINDAT ASC, ITEMID ASC;"},
      {DbSql::ArchiveItemsSince,
       "SELECT * FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MODIFIEDAT>=? AND MASTERREV!=? ORDER BY "
       "MODIFIEDAT DESC, ITEMID ASC;"},
      {DbSql::InboxItemsSince,
       "SELECT * FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MODIFIEDAT>=? AND MASTERREV!=? ORDER BY "
       "MODIFIEDAT DESC, ITEMID ASC;"},
      {DbSql::ListItemsSinceForList,
       "SELECT * FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MODIFIEDAT>=? AND MLISTID=? AND "
       "MASTERREV!=? ORDER BY MODIFIEDAT DESC, ITEMID ASC;"},
      {DbSql::ListItemsSince,
       "SELECT * FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MODIFIEDAT>=? AND MASTERREV!=? ORDER BY "
       "MODIFIEDAT DESC, ITEMID ASC;"},
      {DbSql::InboxItemsSinceForAccount,
       "SELECT * FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MODIFIEDAT>=? AND ACCOUNTID=? AND "
       "MASTERREV!=? ORDER BY MODIFIEDAT DESC, ITEMID ASC;"},
      {DbSql::SentItemsSince,
       "SELECT * FROM KSITEM WHERE THREADHASSENTEMAILS=1 AND STATE!=? AND STATE!=? AND MODIFIEDAT>=? AND "
       "MASTERREV!=? ORDER BY THREADTIMESTAMP DESC, ITEMID ASC;"},
      {DbSql::AutoSwipedItemsSince,
       "SELECT * FROM KSITEM WHERE AUTOSWIPESTATE=? AND EMAILCOUNT > 0 AND MODIFIEDAT>=? AND MASTERREV!=? "
       "ORDER BY MODIFIEDAT DESC, ITEMID ASC;"},
      {DbSql::ItemsWithDraftsSince,
       "SELECT * FROM KSITEM WHERE STATE!=? AND STATE!=? AND DRAFTIDS!='[]' AND MODIFIEDAT>=? AND "
       "MASTERREV!=? ORDER BY MODIFIEDAT DESC, ITEMID ASC;"},
      {DbSql::TrashItems,
       "SELECT * FROM KSITEM WHERE STATE=? AND EMAILCOUNT > 0 AND MASTERREV!=? ORDER BY MODIFIEDAT DESC, "
       "ITEMID ASC;"},
      {DbSql::SpamItems,
       "SELECT * FROM KSITEM WHERE STATE=? AND EMAILCOUNT > 0 AND MASTERREV!=? ORDER BY MODIFIEDAT DESC, "
       "ITEMID ASC;"},
      {DbSql::Lists, "SELECT * FROM KSLIST ORDER BY ORDERKEY ASC;"},
      {DbSql::NonEmptyLists, "SELECT * FROM KSLIST WHERE LISTCOUNT > 0 ORDER BY ORDERKEY ASC;"},
      {DbSql::ListsMatchingNameQuery, "SELECT * FROM KSLIST WHERE NAME LIKE ? ORDER BY ORDERKEY ASC;"},
      {DbSql::QuickSearch,
       "SELECT * FROM KSITEM WHERE STATE!=? AND STATE!=? AND STATE!=? AND STATE!=? AND (SUBJECT LIKE ? OR "
       "THREADRECEIVERS LIKE ? OR THREADSENDERS LIKE ?) ORDER BY MODIFIEDAT DESC LIMIT ?;"},
      {DbSql::QuickSearchForAccount,
       "SELECT * FROM KSITEM WHERE ACCOUNTID=? AND STATE!=? AND STATE!=? AND STATE!=? AND STATE!=? AND "
       "(SUBJECT LIKE ? OR THREADRECEIVERS LIKE ? OR THREADSENDERS LIKE ?) ORDER BY MODIFIEDAT DESC LIMIT "
       "?;"},
      // The full searches walk the items newest first and look into each one's e-mails through the
      // PARENTITEMID index, so they stop at their limit instead of reading every e-mail first.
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
  }};
  // The reference stays good until the program ends, because the table is a function-local static
  // and its texts are string literals. Callers may keep the sql pointers without copying them. The
  // table is built once, on the first call, and the language makes that first call safe to race
  // from several threads; afterwards it is const, so reading it needs no lock.
  return kTexts;
}

}  // namespace libkestrun
