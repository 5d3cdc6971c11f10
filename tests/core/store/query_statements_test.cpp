// The statement texts, byte for byte: every name quoted, every value a placeholder whose number is
// the column's position plus one.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

#include "core/store/auto_swipe_record.h"
#include "core/store/contact_record.h"
#include "core/store/db_schema.h"
#include "core/store/draft.h"
#include "core/store/draft_removal.h"
#include "core/store/email_record.h"
#include "core/store/item_record.h"
#include "core/store/list_records.h"
#include "core/store/query_builder.h"
#include "core/store/sqlite_query.h"
#include "record_tables.h"

namespace libkestrun::internal {
namespace {

// The records bind and read by position, so each table's CREATE text must list exactly the
// record's columns, in tuple order, with the SQL type of each column's C++ type, followed only by
// the columns the store keeps itself.
TEST(QueryStatements, RecordsAgreeWithTheSchema) {
  // One CREATE text for each record type, without the columns the store adds for itself. These are
  // the expected side of the comparison, so a change to a record shows up here as a difference
  // from the schema.
  const std::vector<std::string> implied = kestrun_test::implied_create_tables();
  // Runs parallel to the implied texts: the name at an index must belong to the text at that
  // index, since it is used to look up that table's store columns. A new record table needs its
  // name added here at the matching place.
  const std::vector<std::string> tables = {"KSACCOUNTLIST", "KSLIST",    "KSCONTACT", "KSEMAIL", "KSITEM",
                                           "KSAUTOSWIPE",   "BCCEMAILS", "CCEMAILS",  "TOEMAILS", "Draft",
                                           "DraftRemoval"};
  // The schema holds one statement more than there are record tables. The loop below stops at the
  // implied texts, so that last statement is counted here but its text is not compared.
  ASSERT_EQ(libkestrun::SqlSchema::create_table_statements.size(), implied.size() + 1);
  // Both size checks are ASSERTs because the loop indexes all three lists with one counter; going
  // on after a mismatch could read past the end of the shorter one.
  ASSERT_EQ(tables.size(), implied.size());
  for (size_t i = 0; i < implied.size(); ++i) {
    std::string expected = implied[i];
    // Each store column goes in just before the key clause, so several of them end up in the order
    // store_columns gives them. The position is searched again for every column because the
    // previous insertion moved it. A text without that clause would make insert throw
    // std::out_of_range, as find would return npos.
    for (const std::string& column : libkestrun::SqlSchema::store_columns(tables[i]))
      expected.insert(expected.find(", PRIMARY KEY ("), ", " + column);
    // The index is the only link between the two sides, so the schema must create its tables in
    // the same order as the list above. Swapping two statements fails here even if both texts are
    // right.
    EXPECT_EQ(libkestrun::SqlSchema::create_table_statements[i], expected);
  }
  // The loop only proves that the two sides agree with each other. This literal pins the actual
  // format: column names are quoted, the name inside the key clause is not, and there is a space
  // after the opening parenthesis. Index 1 is KSLIST, and the text is the one before any store
  // columns are added.
  EXPECT_EQ(implied[1],
            "CREATE TABLE IF NOT EXISTS `KSLIST` ( `LISTID` TEXT, `NAME` TEXT, `LISTCOUNT` INTEGER, "
            "`ORDERKEY` INTEGER, "
            "PRIMARY KEY (LISTID) );");
}

// The five texts of a table: insert, fetch, update, exists, remove.
template <class Row>
std::array<std::string, 5> texts() {
  using Q = SqliteQuery<Row>;
  // The order matters: the expected arrays and the kinds used in failure messages are matched to
  // it by index. The builders are called on the type, so no database or prepared statement is
  // needed.
  return {Q::_build_insert(), Q::_build_fetch(), Q::_build_update(), Q::_build_exists(), Q::_build_remove()};
}

// Every table's five texts as its columns give them, byte for byte. The shapes that differ: the
// draft's key is its second column (?2, and the SET list runs ?1, ?3 to ?17), and a link table,
// whose columns are all key columns, sets its key columns to themselves.
TEST(QueryStatements, EveryTableTextByteForByte) {
  // Pairs a table's generated texts with the literals they must equal; both arrays have five
  // entries, so one index serves both.
  struct Case {
    std::array<std::string, 5> built;
    std::array<const char*, 5> expected;
  };
  // A column keeps its number in all five texts, so a row bound by position fits both insert and
  // update. In KSLIST, for example, LISTID is ?1 in the insert's values and again in the update's
  // WHERE, while the SET list takes ?2 to ?4. Where the key is not the first column, its value
  // must be bound at its own number: the draft's remove text uses only ?2. The fetch texts end
  // without a semicolon, the other four with one. Quoting is needed for names such as `from` and
  // `to`, which are SQL keywords.
  const Case cases[] = {
      {texts<Item>(),
       {"INSERT INTO `KSITEM` (`ITEMID`, `ACCOUNTID`, `AGGREGATECONVO`, `AUTOSWIPEFIELD`, "
        "`AUTOSWIPEITEMSTATE`, `AUTOSWIPESTATE`, `CREATEDAT`, `DEFERRALBUCKET`, `DEFERRALTYPE`, `DEFERREAD`, "
        "`EMAILCOUNT`, `LISTID`, `LOADEDONCE`, `MACCOUNTLISTID`, `MAUTOSWIPEID`, `MLISTID`, `MASTERREV`, "
        "`MODIFIEDAT`, `PREVIOUSSTATE`, `REMINDAT`, `SAVEDAT`, `SNOOZETYPE`, `STATE`, `SUBJECT`, `SYNCDATA`, "
        "`THREADHASATTACHMENTS`, `DRAFTIDS`, `THREADHASEMAILS`, `THREADPREVIEW`, `THREADREAD`, "
        "`THREADRECEIVERS`, `THREADSTARRED`, `THREADSTARREDCOUNT`, `THREADTIMESTAMP`, `THREADUNREADCOUNT`, "
        "`THREADUNSENTCOUNT`, `THREADSENDERS`, `TYPE`) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
        "?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31, "
        "?32, ?33, ?34, ?35, ?36, ?37, ?38);",
        "SELECT `ITEMID`, `ACCOUNTID`, `AGGREGATECONVO`, `AUTOSWIPEFIELD`, `AUTOSWIPEITEMSTATE`, "
        "`AUTOSWIPESTATE`, `CREATEDAT`, `DEFERRALBUCKET`, `DEFERRALTYPE`, `DEFERREAD`, `EMAILCOUNT`, "
        "`LISTID`, `LOADEDONCE`, `MACCOUNTLISTID`, `MAUTOSWIPEID`, `MLISTID`, `MASTERREV`, `MODIFIEDAT`, "
        "`PREVIOUSSTATE`, `REMINDAT`, `SAVEDAT`, `SNOOZETYPE`, `STATE`, `SUBJECT`, `SYNCDATA`, "
        "`THREADHASATTACHMENTS`, `DRAFTIDS`, `THREADHASEMAILS`, `THREADPREVIEW`, `THREADREAD`, "
        "`THREADRECEIVERS`, `THREADSTARRED`, `THREADSTARREDCOUNT`, `THREADTIMESTAMP`, `THREADUNREADCOUNT`, "
        "`THREADUNSENTCOUNT`, `THREADSENDERS`, `TYPE` FROM `KSITEM` WHERE `ITEMID` = ?1",
        "UPDATE `KSITEM` SET `ACCOUNTID` = ?2, `AGGREGATECONVO` = ?3, `AUTOSWIPEFIELD` = ?4, "
        "`AUTOSWIPEITEMSTATE` = ?5, `AUTOSWIPESTATE` = ?6, `CREATEDAT` = ?7, `DEFERRALBUCKET` = ?8, "
        "`DEFERRALTYPE` = ?9, `DEFERREAD` = ?10, `EMAILCOUNT` = ?11, `LISTID` = ?12, `LOADEDONCE` = ?13, "
        "`MACCOUNTLISTID` = ?14, `MAUTOSWIPEID` = ?15, `MLISTID` = ?16, `MASTERREV` = ?17, `MODIFIEDAT` = "
        "?18, `PREVIOUSSTATE` = ?19, `REMINDAT` = ?20, `SAVEDAT` = ?21, `SNOOZETYPE` = ?22, `STATE` = ?23, "
        "`SUBJECT` = ?24, `SYNCDATA` = ?25, `THREADHASATTACHMENTS` = ?26, `DRAFTIDS` = ?27, "
        "`THREADHASEMAILS` = ?28, `THREADPREVIEW` = ?29, `THREADREAD` = ?30, `THREADRECEIVERS` = ?31, "
        "`THREADSTARRED` = ?32, `THREADSTARREDCOUNT` = ?33, `THREADTIMESTAMP` = ?34, `THREADUNREADCOUNT` = "
        "?35, `THREADUNSENTCOUNT` = ?36, `THREADSENDERS` = ?37, `TYPE` = ?38 WHERE `ITEMID` = ?1;",
        "SELECT COUNT(1) FROM `KSITEM` WHERE `ITEMID` = ?1 LIMIT 1;",
        "DELETE FROM `KSITEM` WHERE `ITEMID` = ?1;"}},
      {texts<Email>(),
       {"INSERT INTO `KSEMAIL` (`EMAILID`, `ACCOUNTID`, `BADCONVO`, `BADCONVOREASON`, `CONVERSATION`, "
        "`CONVERSATIONISHTML`, `CREATEDAT`, `FULLBODY`, `FULLBODYISHTML`, `FULLCONVERSATION`, "
        "`HASATTACHMENTS`, `HASFULLBODY`, `LOADEDONCE`, `MREPLYTOID`, `MFROMID`, `PARENTITEMID`, `PREVIEW`, "
        "`READ`, `SAVEDAT`, `SENDSTATE`, `SENT`, `SERVERSTYLINGS`, `STARRED`, `SUBJECT`, `SYNCDATA`) VALUES "
        "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, "
        "?22, ?23, ?24, ?25);",
        "SELECT `EMAILID`, `ACCOUNTID`, `BADCONVO`, `BADCONVOREASON`, `CONVERSATION`, `CONVERSATIONISHTML`, "
        "`CREATEDAT`, `FULLBODY`, `FULLBODYISHTML`, `FULLCONVERSATION`, `HASATTACHMENTS`, `HASFULLBODY`, "
        "`LOADEDONCE`, `MREPLYTOID`, `MFROMID`, `PARENTITEMID`, `PREVIEW`, `READ`, `SAVEDAT`, `SENDSTATE`, "
        "`SENT`, `SERVERSTYLINGS`, `STARRED`, `SUBJECT`, `SYNCDATA` FROM `KSEMAIL` WHERE `EMAILID` = ?1",
        "UPDATE `KSEMAIL` SET `ACCOUNTID` = ?2, `BADCONVO` = ?3, `BADCONVOREASON` = ?4, `CONVERSATION` = ?5, "
        "`CONVERSATIONISHTML` = ?6, `CREATEDAT` = ?7, `FULLBODY` = ?8, `FULLBODYISHTML` = ?9, "
        "`FULLCONVERSATION` = ?10, `HASATTACHMENTS` = ?11, `HASFULLBODY` = ?12, `LOADEDONCE` = ?13, "
        "`MREPLYTOID` = ?14, `MFROMID` = ?15, `PARENTITEMID` = ?16, `PREVIEW` = ?17, `READ` = ?18, `SAVEDAT` "
        "= ?19, `SENDSTATE` = ?20, `SENT` = ?21, `SERVERSTYLINGS` = ?22, `STARRED` = ?23, `SUBJECT` = ?24, "
        "`SYNCDATA` = ?25 WHERE `EMAILID` = ?1;",
        "SELECT COUNT(1) FROM `KSEMAIL` WHERE `EMAILID` = ?1 LIMIT 1;",
        "DELETE FROM `KSEMAIL` WHERE `EMAILID` = ?1;"}},
      {texts<ToEmails>(),
       {"INSERT INTO `TOEMAILS` (`CONTACTID`, `EMAILID`) VALUES (?1, ?2);",
        "SELECT `CONTACTID`, `EMAILID` FROM `TOEMAILS` WHERE `CONTACTID` = ?1 AND `EMAILID` = ?2",
        "UPDATE `TOEMAILS` SET `CONTACTID` = ?1, `EMAILID` = ?2 WHERE `CONTACTID` = ?1 AND `EMAILID` = ?2;",
        "SELECT COUNT(1) FROM `TOEMAILS` WHERE `CONTACTID` = ?1 AND `EMAILID` = ?2 LIMIT 1;",
        "DELETE FROM `TOEMAILS` WHERE `CONTACTID` = ?1 AND `EMAILID` = ?2;"}},
      {texts<CcEmails>(),
       {"INSERT INTO `CCEMAILS` (`CONTACTID`, `EMAILID`) VALUES (?1, ?2);",
        "SELECT `CONTACTID`, `EMAILID` FROM `CCEMAILS` WHERE `CONTACTID` = ?1 AND `EMAILID` = ?2",
        "UPDATE `CCEMAILS` SET `CONTACTID` = ?1, `EMAILID` = ?2 WHERE `CONTACTID` = ?1 AND `EMAILID` = ?2;",
        "SELECT COUNT(1) FROM `CCEMAILS` WHERE `CONTACTID` = ?1 AND `EMAILID` = ?2 LIMIT 1;",
        "DELETE FROM `CCEMAILS` WHERE `CONTACTID` = ?1 AND `EMAILID` = ?2;"}},
      {texts<BccEmails>(),
       {"INSERT INTO `BCCEMAILS` (`CONTACTID`, `EMAILID`) VALUES (?1, ?2);",
        "SELECT `CONTACTID`, `EMAILID` FROM `BCCEMAILS` WHERE `CONTACTID` = ?1 AND `EMAILID` = ?2",
        "UPDATE `BCCEMAILS` SET `CONTACTID` = ?1, `EMAILID` = ?2 WHERE `CONTACTID` = ?1 AND `EMAILID` = ?2;",
        "SELECT COUNT(1) FROM `BCCEMAILS` WHERE `CONTACTID` = ?1 AND `EMAILID` = ?2 LIMIT 1;",
        "DELETE FROM `BCCEMAILS` WHERE `CONTACTID` = ?1 AND `EMAILID` = ?2;"}},
      {texts<Draft>(),
       {"INSERT INTO `Draft` (`user_id`, `draft_id`, `item_id`, `created_at`, `modified_at`, `version`, "
        "`base_email_id`, `type`, `eventual_email_id`, `subject`, `from`, `to`, `cc`, `bcc`, `content`, "
        "`plain_content`, `is_full_body`) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
        "?14, ?15, ?16, ?17);",
        "SELECT `user_id`, `draft_id`, `item_id`, `created_at`, `modified_at`, `version`, `base_email_id`, "
        "`type`, `eventual_email_id`, `subject`, `from`, `to`, `cc`, `bcc`, `content`, `plain_content`, "
        "`is_full_body` FROM `Draft` WHERE `draft_id` = ?2",
        "UPDATE `Draft` SET `user_id` = ?1, `item_id` = ?3, `created_at` = ?4, `modified_at` = ?5, `version` "
        "= ?6, `base_email_id` = ?7, `type` = ?8, `eventual_email_id` = ?9, `subject` = ?10, `from` = ?11, "
        "`to` = ?12, `cc` = ?13, `bcc` = ?14, `content` = ?15, `plain_content` = ?16, `is_full_body` = ?17 "
        "WHERE `draft_id` = ?2;",
        "SELECT COUNT(1) FROM `Draft` WHERE `draft_id` = ?2 LIMIT 1;",
        "DELETE FROM `Draft` WHERE `draft_id` = ?2;"}},
      {texts<AutoSwipe>(),
       {"INSERT INTO `KSAUTOSWIPE` (`AUTOSWIPEID`, `AUXILIARYINFO`, `COUNT`, `DEFERRALDATA`, `DEFERRALTYPE`, "
        "`FIELD`, `ITEMSTATE`, `LASTACTIONAT`, `LISTNAME`, `STATE`, `USERID`, `VALUE`) VALUES (?1, ?2, ?3, "
        "?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12);",
        "SELECT `AUTOSWIPEID`, `AUXILIARYINFO`, `COUNT`, `DEFERRALDATA`, `DEFERRALTYPE`, `FIELD`, "
        "`ITEMSTATE`, `LASTACTIONAT`, `LISTNAME`, `STATE`, `USERID`, `VALUE` FROM `KSAUTOSWIPE` WHERE "
        "`AUTOSWIPEID` = ?1",
        "UPDATE `KSAUTOSWIPE` SET `AUXILIARYINFO` = ?2, `COUNT` = ?3, `DEFERRALDATA` = ?4, `DEFERRALTYPE` = "
        "?5, `FIELD` = ?6, `ITEMSTATE` = ?7, `LASTACTIONAT` = ?8, `LISTNAME` = ?9, `STATE` = ?10, `USERID` = "
        "?11, `VALUE` = ?12 WHERE `AUTOSWIPEID` = ?1;",
        "SELECT COUNT(1) FROM `KSAUTOSWIPE` WHERE `AUTOSWIPEID` = ?1 LIMIT 1;",
        "DELETE FROM `KSAUTOSWIPE` WHERE `AUTOSWIPEID` = ?1;"}},
      {texts<List>(),
       {"INSERT INTO `KSACCOUNTLIST` (`LISTID`, `ACCOUNTID`, `CREATEDAT`, `LOADEDONCE`, `MPARENTLISTID`, "
        "`NAME`, `SAVEDAT`, `SYNCDATA`) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8);",
        "SELECT `LISTID`, `ACCOUNTID`, `CREATEDAT`, `LOADEDONCE`, `MPARENTLISTID`, `NAME`, `SAVEDAT`, "
        "`SYNCDATA` FROM `KSACCOUNTLIST` WHERE `LISTID` = ?1",
        "UPDATE `KSACCOUNTLIST` SET `ACCOUNTID` = ?2, `CREATEDAT` = ?3, `LOADEDONCE` = ?4, `MPARENTLISTID` = "
        "?5, `NAME` = ?6, `SAVEDAT` = ?7, `SYNCDATA` = ?8 WHERE `LISTID` = ?1;",
        "SELECT COUNT(1) FROM `KSACCOUNTLIST` WHERE `LISTID` = ?1 LIMIT 1;",
        "DELETE FROM `KSACCOUNTLIST` WHERE `LISTID` = ?1;"}},
      {texts<UserList>(),
       {"INSERT INTO `KSLIST` (`LISTID`, `NAME`, `LISTCOUNT`, `ORDERKEY`) VALUES (?1, ?2, ?3, ?4);",
        "SELECT `LISTID`, `NAME`, `LISTCOUNT`, `ORDERKEY` FROM `KSLIST` WHERE `LISTID` = ?1",
        "UPDATE `KSLIST` SET `NAME` = ?2, `LISTCOUNT` = ?3, `ORDERKEY` = ?4 WHERE `LISTID` = ?1;",
        "SELECT COUNT(1) FROM `KSLIST` WHERE `LISTID` = ?1 LIMIT 1;",
        "DELETE FROM `KSLIST` WHERE `LISTID` = ?1;"}},
      {texts<LocalContact>(),
       {"INSERT INTO `KSCONTACT` (`CONTACTID`, `EMAILADDRESS`, `FULLDISPLAYNAME`, `ISPRIORITYACCESS`, "
        "`NAME`, `SCORE`, `SHORTDISPLAYNAME`) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7);",
        "SELECT `CONTACTID`, `EMAILADDRESS`, `FULLDISPLAYNAME`, `ISPRIORITYACCESS`, `NAME`, `SCORE`, "
        "`SHORTDISPLAYNAME` FROM `KSCONTACT` WHERE `CONTACTID` = ?1",
        "UPDATE `KSCONTACT` SET `EMAILADDRESS` = ?2, `FULLDISPLAYNAME` = ?3, `ISPRIORITYACCESS` = ?4, `NAME` "
        "= ?5, `SCORE` = ?6, `SHORTDISPLAYNAME` = ?7 WHERE `CONTACTID` = ?1;",
        "SELECT COUNT(1) FROM `KSCONTACT` WHERE `CONTACTID` = ?1 LIMIT 1;",
        "DELETE FROM `KSCONTACT` WHERE `CONTACTID` = ?1;"}},
  };
  // Labels for the five positions, in the order texts() returns them.
  const char* const kinds[] = {"insert", "fetch", "update", "exists", "remove"};
  for (const Case& c : cases) {
    // EXPECT rather than ASSERT, so one run reports every text that differs. The label gives only
    // the kind of statement; the table is seen in the printed text itself.
    for (size_t i = 0; i < c.built.size(); ++i) EXPECT_EQ(c.built[i], c.expected[i]) << kinds[i];
  }
  // TYPE is the last of the item's 38 columns: position 37 counted from zero, plus one. Adding or
  // dropping an item column before it changes this number.
  EXPECT_EQ(placeholder(ItemAttr::TYPE), "?38");
  // The last of the draft's 17 columns, at position 16. The key being the second column doesn't
  // shift the numbering.
  EXPECT_EQ(placeholder(DraftAttr::is_full_body), "?17");
}

// The fetch and remove statements the data-model context compiles when it opens its database.
TEST(QueryStatements, AdHocTexts) {
  // The condition need not be on the key. Here item_id is the third column, so the only
  // placeholder in the text is ?3, and the value has to be bound at 3 rather than 1. That is why a
  // caller of fetch_all names the column along with the value.
  EXPECT_EQ(
      QueryBuilder<Draft>().select_all().where(DraftAttr::item_id).build(),
      "SELECT `user_id`, `draft_id`, `item_id`, `created_at`, `modified_at`, `version`, `base_email_id`, "
      "`type`, `eventual_email_id`, `subject`, `from`, `to`, `cc`, `bcc`, `content`, `plain_content`, "
      "`is_full_body` FROM `Draft` WHERE `item_id` = ?3");
  // Each pair holds the built text and its literal as owned strings, so nothing refers to the
  // temporary builders afterwards. Most of these conditions are on columns that don't identify a
  // single row, so one statement can delete many. The numbers again follow the table: USERID is
  // the eleventh column of KSAUTOSWIPE and gives ?11, and EMAILID is the second of each link table
  // and gives ?2.
  const std::pair<std::string, std::string> removes[] = {
      {QueryBuilder<List>().where(ListAttr::LISTID)._build_remove(),
       "DELETE FROM `KSACCOUNTLIST` WHERE `LISTID` = ?1;"},
      {QueryBuilder<Draft>().where(DraftAttr::user_id)._build_remove(),
       "DELETE FROM `Draft` WHERE `user_id` = ?1;"},
      {QueryBuilder<AutoSwipe>().where(AutoSwipeAttr::USERID)._build_remove(),
       "DELETE FROM `KSAUTOSWIPE` WHERE `USERID` = ?11;"},
      {QueryBuilder<ToEmails>().where(ToEmailsAttr::EMAILID)._build_remove(),
       "DELETE FROM `TOEMAILS` WHERE `EMAILID` = ?2;"},
      {QueryBuilder<CcEmails>().where(CcEmailsAttr::EMAILID)._build_remove(),
       "DELETE FROM `CCEMAILS` WHERE `EMAILID` = ?2;"},
      {QueryBuilder<BccEmails>().where(BccEmailsAttr::EMAILID)._build_remove(),
       "DELETE FROM `BCCEMAILS` WHERE `EMAILID` = ?2;"},
      {QueryBuilder<Item>().where(ItemAttr::ACCOUNTID)._build_remove(),
       "DELETE FROM `KSITEM` WHERE `ACCOUNTID` = ?2;"},
      {QueryBuilder<List>().where(ListAttr::ACCOUNTID)._build_remove(),
       "DELETE FROM `KSACCOUNTLIST` WHERE `ACCOUNTID` = ?2;"},
      {QueryBuilder<Email>().where(EmailAttr::ACCOUNTID)._build_remove(),
       "DELETE FROM `KSEMAIL` WHERE `ACCOUNTID` = ?2;"},
  };
  for (const auto& [built, expected] : removes) EXPECT_EQ(built, expected);
}

// The text depends on which columns were asked for, not on the order or number of the where calls.
// This also fixes what the builder does when it has no columns to work with, and how join treats
// short and empty lists.
TEST(QueryStatements, BuilderListsColumnsInColumnOrderOnce) {
  // ORDERKEY is given twice and before LISTID, yet it appears once and after it. The placeholders
  // are ?1 and ?4, not ?1 and ?2, because they come from the column's place in the table rather
  // than its place in the condition.
  EXPECT_EQ(QueryBuilder<UserList>()
                .select_all()
                .where(UserListAttr::ORDERKEY)
                .where(UserListAttr::LISTID)
                .where(UserListAttr::ORDERKEY)
                .build(),
            "SELECT `LISTID`, `NAME`, `LISTCOUNT`, `ORDERKEY` FROM `KSLIST` WHERE `LISTID` = ?1 AND "
            "`ORDERKEY` = ?4");
  // Without a condition the WHERE part is left out, and the space after the table name remains. It
  // belongs to the expected text, as the comparison is exact.
  EXPECT_EQ(QueryBuilder<UserList>().select_all().build(),
            "SELECT `LISTID`, `NAME`, `LISTCOUNT`, `ORDERKEY` FROM `KSLIST` ");
  // A remove text orders its columns in the same way: NAME was given first but comes second.
  // Several conditions are joined with AND, so a row must match both to be deleted.
  EXPECT_EQ(QueryBuilder<UserList>().where(UserListAttr::NAME).where(UserListAttr::LISTID)._build_remove(),
            "DELETE FROM `KSLIST` WHERE `LISTID` = ?1 AND `NAME` = ?2;");
  // A condition alone is not enough for a fetch: with no columns selected the builder throws
  // instead of returning a SELECT with an empty column list.
  EXPECT_THROW(QueryBuilder<UserList>().where(UserListAttr::LISTID).build(), std::out_of_range);
  // Selected columns don't count as a condition. Throwing here matters, because a DELETE without a
  // WHERE would empty the whole table.
  EXPECT_THROW(QueryBuilder<UserList>().select_all()._build_remove(), std::out_of_range);
  // A single part comes back unchanged, since separators go only between parts.
  EXPECT_EQ(join({"a"}, ", "), "a");
  // An empty part still counts: three parts take two separators, and with nothing between them the
  // result is "a++b".
  EXPECT_EQ(join({"a", "", "b"}, "+"), "a++b");
  // An empty list is an error rather than an empty string, the same exception type the builder
  // gives above when it has no columns or no condition.
  EXPECT_THROW(join({}, ", "), std::out_of_range);
}

}  // namespace
}  // namespace libkestrun::internal
