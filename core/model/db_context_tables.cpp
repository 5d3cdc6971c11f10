// The operations of the database context that read and write the rows of one table at a time.
#include <mutex>

#include "core/model/db_context.h"
#include "core/model/db_context_bind.h"
#include "core/model/ks_account_list.h"
#include "core/model/ks_auto_swipe.h"
#include "core/model/ks_email.h"
#include "core/model/ks_item.h"
#include "core/model/ks_list.h"
#include "core/store/statement_reset.h"

using libkestrun::bind_values;
using libkestrun::DbSql;
using libkestrun::ItemState;
using libkestrun::like_pattern;
using namespace libkestrun::internal;

namespace {

// Every item set and count leaves out items known only from a cloud search.
constexpr int64_t kTabledSearchOnly = KSItem::kSearchOnlyMasterRev;

}  // namespace

// The exists operations answer from the cache first: a created or deleted object that is not
// committed yet exists.

bool DBContext::accountListExists(const std::string& id) {
  // The || stops at a cache hit, so the table is read only for an id the cache does not hold. The
  // table name given to the cache has to match the row query beside it.
  return cachedObject("KSACCOUNTLIST", id) || accountListQuery_.exists(id);
}
bool DBContext::contactExists(const std::string& id) {
  return cachedObject("KSCONTACT", id) || contactQuery_.exists(id);
}
bool DBContext::emailExists(const std::string& id) {
  return cachedObject("KSEMAIL", id) || emailQuery_.exists(id);
}
bool DBContext::itemExists(const std::string& id) {
  return cachedObject("KSITEM", id) || itemQuery_.exists(id);
}
// Looks at KSLIST, the user's lists; the lists of an account are separate rows in KSACCOUNTLIST,
// which accountListExists checks.
bool DBContext::listExists(const std::string& id) {
  return cachedObject("KSLIST", id) || listQuery_.exists(id);
}
bool DBContext::autoSwipeExists(const std::string& id) {
  return cachedObject("KSAUTOSWIPE", id) || autoSwipeQuery_.exists(id);
}

void DBContext::insertAccountList(const List& row) { write_row(accountListQuery_.insert_stmt, row); }
void DBContext::updateAccountList(const List& row) { write_row(accountListQuery_.update_stmt, row); }
// Removes by the LISTID column through a prepared removal of its own, where the other single-row
// removals here go through their row query's key.
void DBContext::removeAccountList(const std::string& id) {
  removeAccountListByID_.remove_where(ListAttr::LISTID, id);
}
std::shared_ptr<KSAccountList> DBContext::fetchAccountList(const std::string& id) {
  return fetchObject<KSAccountList>("KSACCOUNTLIST", sql(DbSql::FetchAccountList), id);
}
KSObjects<KSAccountList> DBContext::accountListsForAccount(const std::string& accountID) {
  return fetchObjects<KSAccountList>("KSACCOUNTLIST", bind_values(sql(DbSql::AccountListsForAccount), accountID));
}
// Matches MPARENTLISTID, the column that ties an account list to a user list. LISTID holds the
// account list's own id, so a user list's id passed to fetchAccountList would be compared with the
// wrong column.
KSObjects<KSAccountList> DBContext::accountListsForList(const std::string& listID) {
  return fetchObjects<KSAccountList>("KSACCOUNTLIST", bind_values(sql(DbSql::AccountListsForList), listID));
}

void DBContext::insertContact(const LocalContact& row) { write_row(contactQuery_.insert_stmt, row); }
void DBContext::updateContact(const LocalContact& row) { write_row(contactQuery_.update_stmt, row); }
void DBContext::removeContact(const std::string& id) { contactQuery_.remove(id); }
std::shared_ptr<KSContact> DBContext::fetchContact(const std::string& id) {
  return fetchObject<KSContact>("KSCONTACT", sql(DbSql::FetchContact), id);
}
// Gives a set of one contact at most. The statement has LIMIT 1 and no ORDER BY, so when several
// contacts share the address, which one comes back is not defined; contactsForEmailAddress returns
// them all.
KSObjects<KSContact> DBContext::contactForEmailAddress(const std::string& address) {
  return fetchObjects<KSContact>("KSCONTACT", bind_values(sql(DbSql::ContactForEmailAddress), address));
}
KSObjects<KSContact> DBContext::contactsForEmailAddress(const std::string& address) {
  return fetchObjects<KSContact>("KSCONTACT", bind_values(sql(DbSql::ContactsForEmailAddress), address));
}
KSObjects<KSContact> DBContext::priorityContacts() {
  return fetchObjects<KSContact>("KSCONTACT", sql(DbSql::PriorityContacts));
}
// The one pattern is bound twice, for EMAILADDRESS and for NAME. The parentheses around that OR in
// the statement keep ISPRIORITYACCESS=0 in force for both, since AND binds tighter than OR.
KSObjects<KSContact> DBContext::nonPriorityContactsMatching(const std::string& text) {
  const std::string pattern = like_pattern(text);
  return fetchObjects<KSContact>("KSCONTACT",
                                   bind_values(sql(DbSql::NonPriorityContactsMatching), pattern, pattern));
}
// Takes mutex_ itself, so a caller must not hold it already: std::mutex is not recursive.
KSObjects<KSContact> DBContext::contactsMatching(const std::string& text) {
  const std::string pattern = like_pattern(text);
  // Held from the binding to the end of the fetch, because the bound values live in a shared
  // prepared statement and another locked caller could otherwise replace them in between. The
  // pattern is a local and is built before the lock.
  std::lock_guard<std::mutex> lock(mutex_);
  return fetchObjects<KSContact>("KSCONTACT", bind_values(sql(DbSql::ContactsMatching), pattern, pattern));
}
// Runs the same statement as contactsMatching, best score first, but returns the rows as
// KestrunObject, the common type of the query results.
KSQueryRows DBContext::contactsMatchingQuery(const std::string& text) {
  const std::string pattern = like_pattern(text);
  return fetchObjects<KestrunObject>("KSCONTACT",
                                     bind_values(sql(DbSql::ContactsMatching), pattern, pattern));
}
KSObjects<KSContact> DBContext::contactsByScore() {
  return fetchObjects<KSContact>("KSCONTACT", sql(DbSql::ContactsByScore));
}
// Shares its statement with contactsByScore; only the element type of the result differs. There
// are no placeholders, so nothing is bound.
KSQueryRows DBContext::contactsByScoreQuery() {
  return fetchObjects<KestrunObject>("KSCONTACT", sql(DbSql::ContactsByScore));
}
// Goes through the link table TOEMAILS. The IN subquery yields a contact once even if the table
// links it to the e-mail twice, and no order is given. Like the Cc and Bcc versions below, it
// locks mutex_ and must not be called with it held.
KSObjects<KSContact> DBContext::toContactsForEmail(const std::string& emailID) {
  std::lock_guard<std::mutex> lock(mutex_);
  return fetchObjects<KSContact>("KSCONTACT", bind_values(sql(DbSql::ToContactsForEmail), emailID));
}
KSObjects<KSContact> DBContext::ccContactsForEmail(const std::string& emailID) {
  std::lock_guard<std::mutex> lock(mutex_);
  return fetchObjects<KSContact>("KSCONTACT", bind_values(sql(DbSql::CcContactsForEmail), emailID));
}
KSObjects<KSContact> DBContext::bccContactsForEmail(const std::string& emailID) {
  std::lock_guard<std::mutex> lock(mutex_);
  return fetchObjects<KSContact>("KSCONTACT", bind_values(sql(DbSql::BccContactsForEmail), emailID));
}

// The reverse of bccContactsForEmail: the subquery filters the link table by CONTACTID and selects
// the e-mail ids.
KSObjects<KSEmail> DBContext::emailsWithBccContact(const std::string& contactID) {
  return fetchObjects<KSEmail>("KSEMAIL", bind_values(sql(DbSql::EmailsWithBccContact), contactID));
}
KSObjects<KSEmail> DBContext::emailsWithCcContact(const std::string& contactID) {
  return fetchObjects<KSEmail>("KSEMAIL", bind_values(sql(DbSql::EmailsWithCcContact), contactID));
}
KSObjects<KSEmail> DBContext::emailsWithToContact(const std::string& contactID) {
  return fetchObjects<KSEmail>("KSEMAIL", bind_values(sql(DbSql::EmailsWithToContact), contactID));
}
// An e-mail has one sender, kept in its own row as MFROMID, so no link table is involved; the
// reply-to contact in MREPLYTOID works the same way.
KSObjects<KSEmail> DBContext::emailsFromContact(const std::string& contactID) {
  return fetchObjects<KSEmail>("KSEMAIL", bind_values(sql(DbSql::EmailsFromContact), contactID));
}
KSObjects<KSEmail> DBContext::emailsWithReplyToContact(const std::string& contactID) {
  return fetchObjects<KSEmail>("KSEMAIL", bind_values(sql(DbSql::EmailsWithReplyToContact), contactID));
}


// Writes the KSEMAIL row. Recipients are rows of the link tables and are written by
// addToRecipient, addCcRecipient and addBccRecipient.
void DBContext::insertEmail(const Email& row) { write_row(emailQuery_.insert_stmt, row); }
void DBContext::updateEmail(const Email& row) { write_row(emailQuery_.update_stmt, row); }
void DBContext::removeEmail(const std::string& id) { emailQuery_.remove(id); }
// Reads through the row query of the table, as fetchItem does, while the other fetches of one
// object run a SELECT from the DbSql table.
std::shared_ptr<KSEmail> DBContext::fetchEmail(const std::string& id) {
  return fetch_through<KSEmail>("KSEMAIL", id, emailQuery_);
}
// Offers a single e-mail in the shape of a result set. The returned pointer is not null even when
// nothing is found: an unknown id gives an empty vector, a known one a vector of one.
KSQueryRows DBContext::emailQuery(const std::string& emailID) {
  auto rows = std::make_shared<std::vector<std::shared_ptr<KestrunObject>>>();
  if (auto email = fetchEmail(emailID)) rows->push_back(std::move(email));
  return rows;
}
KSObjects<KSEmail> DBContext::emailsWithParentItem(const std::string& itemID) {
  return fetchObjects<KSEmail>("KSEMAIL", bind_values(sql(DbSql::EmailsWithParentItem), itemID));
}
// Has the same text as emailsWithParentItem, held as a second statement, so a change to the
// condition of one does not reach the other.
KSObjects<KSEmail> DBContext::emailsForItem(const std::string& itemID) {
  return fetchObjects<KSEmail>("KSEMAIL", bind_values(sql(DbSql::EmailsForItem), itemID));
}
KSObjects<KSEmail> DBContext::emailsForAccount(const std::string& accountID) {
  return fetchObjects<KSEmail>("KSEMAIL", bind_values(sql(DbSql::EmailsForAccount), accountID));
}
// Oldest first by CREATEDAT. E-mails of equal time have no defined order among themselves, as the
// statement names no second column.
KSQueryRows DBContext::emailsForItemByDateQuery(const std::string& itemID) {
  return fetchObjects<KestrunObject>("KSEMAIL", bind_values(sql(DbSql::EmailsForItemByDate), itemID));
}

// Adds one row linking the two ids. Both parameters are strings and the contact comes first, so
// swapped arguments would compile and store the link the wrong way round.
void DBContext::addToRecipient(const std::string& contactID, const std::string& emailID) {
  ToEmails link;
  link.set_CONTACTID(contactID);
  link.set_EMAILID(emailID);
  write_row(toQuery_.insert_stmt, link);
}
void DBContext::addCcRecipient(const std::string& contactID, const std::string& emailID) {
  CcEmails link;
  link.set_CONTACTID(contactID);
  link.set_EMAILID(emailID);
  write_row(ccQuery_.insert_stmt, link);
}
void DBContext::addBccRecipient(const std::string& contactID, const std::string& emailID) {
  BccEmails link;
  link.set_CONTACTID(contactID);
  link.set_EMAILID(emailID);
  write_row(bccQuery_.insert_stmt, link);
}
// Drops all To links of the e-mail and leaves its Cc and Bcc links alone. To replace the
// recipients, remove first and add afterwards; the other order would delete the new links too.
void DBContext::removeToRecipients(const std::string& emailID) {
  removeToByEmail_.remove_where(ToEmailsAttr::EMAILID, emailID);
}
void DBContext::removeCcRecipients(const std::string& emailID) {
  removeCcByEmail_.remove_where(CcEmailsAttr::EMAILID, emailID);
}
void DBContext::removeBccRecipients(const std::string& emailID) {
  removeBccByEmail_.remove_where(BccEmailsAttr::EMAILID, emailID);
}

void DBContext::insertItem(const Item& row) { write_row(itemQuery_.insert_stmt, row); }
void DBContext::updateItem(const Item& row) { write_row(itemQuery_.update_stmt, row); }
void DBContext::removeItem(const std::string& id) { itemQuery_.remove(id); }
std::shared_ptr<KSItem> DBContext::fetchItem(const std::string& id) {
  return fetch_through<KSItem>("KSITEM", id, itemQuery_);
}
// The statement also requires THREADHASEMAILS=1, so an item that holds only drafts is not in the
// set, whatever its state.
KSObjects<KSItem> DBContext::itemsInState(ItemState state) {
  return fetchObjects<KSItem>("KSITEM", bind_values(sql(DbSql::ItemsInState), state, kTabledSearchOnly));
}
// The statement has no MASTERREV condition, so this set can hold search-only items that
// countInboxItemsForAccount leaves out.
KSObjects<KSItem> DBContext::inboxItemsForAccount(const std::string& accountID) {
  return fetchObjects<KSItem>("KSITEM",
                              bind_values(sql(DbSql::InboxItemsForAccount), ItemState::Inbox, accountID));
}
KSObjects<KSItem> DBContext::itemsForAccount(const std::string& accountID) {
  return fetchObjects<KSItem>("KSITEM", bind_values(sql(DbSql::ItemsForAccount), accountID));
}
// Requires both the List state and the matching MLISTID. An item that still carries the list's id
// but has moved to Trash is missing here, while itemsForList returns it.
KSObjects<KSItem> DBContext::listItemsForList(const std::string& listID) {
  return fetchObjects<KSItem>(
      "KSITEM", bind_values(sql(DbSql::ListItemsForList), ItemState::List, listID, kTabledSearchOnly));
}
KSObjects<KSItem> DBContext::itemsForAccountList(const std::string& accountListID) {
  return fetchObjects<KSItem>("KSITEM", bind_values(sql(DbSql::ItemsForAccountList), accountListID));
}
// Finds items whose LISTID names the list while MLISTID is still unset. With LISTID 'a', an
// MLISTID of NULL or '' qualifies and one of 'a' does not. Both forms of unset are tested because
// NULL='' is not true in SQL.
KSObjects<KSItem> DBContext::itemsWithListIDOnly(const std::string& listID) {
  return fetchObjects<KSItem>("KSITEM", bind_values(sql(DbSql::ItemsWithListIDOnly), listID));
}
// Here the search-only revision selects rows where it excludes them elsewhere: the three
// conditions are joined by OR, so an Inbox item with that revision is returned just as a Deleted
// one is.
KSObjects<KSItem> DBContext::itemsToPurge() {
  return fetchObjects<KSItem>("KSITEM", bind_values(sql(DbSql::ItemsToPurge), ItemState::Deleted,
                                                    ItemState::ServerHidden, kTabledSearchOnly));
}
// A set of one item at most, the one with the smallest MODIFIEDAT; it is empty when the account
// has no inbox item with e-mails.
KSObjects<KSItem> DBContext::oldestInboxItemForAccount(const std::string& accountID) {
  return fetchObjects<KSItem>(
      "KSITEM", bind_values(sql(DbSql::OldestInboxItemForAccount), ItemState::Inbox, accountID));
}
// Goes by THREADTIMESTAMP over the whole table, with no condition on state or account.
KSObjects<KSItem> DBContext::newestItem() { return fetchObjects<KSItem>("KSITEM", sql(DbSql::NewestItem)); }
// Draft-only means THREADHASEMAILS=0 together with a DRAFTIDS other than the text '[]', the empty
// list. The item with the latest MODIFIEDAT wins.
KSObjects<KSItem> DBContext::newestDraftOnlyItem() {
  return fetchObjects<KSItem>(
      "KSITEM", bind_values(sql(DbSql::NewestDraftOnlyItem), ItemState::Deleted, ItemState::ServerHidden));
}
KSObjects<KSItem> DBContext::itemsForList(const std::string& listID) {
  return fetchObjects<KSItem>("KSITEM", bind_values(sql(DbSql::ItemsForList), listID));
}
// Unordered, for callers that need just the set; itemsForAutoSwipeByDate has the same condition
// with an order and a probe for live use.
KSObjects<KSItem> DBContext::itemsForAutoSwipe(const std::string& ruleID) {
  return fetchObjects<KSItem>("KSITEM", bind_values(sql(DbSql::ItemsForAutoSwipe), ruleID));
}
// Selects Later items deferred by snooze with the given snooze type. An empty accountID means all
// accounts.
KSObjects<KSItem> DBContext::deviceDeferredItems(libkestrun::SnoozeType snoozeType,
                                                 const std::string& accountID) {
  const auto later = ItemState::Later;
  const auto bySnooze = libkestrun::DeferralType::BySnooze;
  // The empty id needs a statement without the account condition: bound as a value it would ask
  // for ACCOUNTID='' instead of any account.
  if (accountID.empty()) {
    return fetchObjects<KSItem>("KSITEM",
                                bind_values(sql(DbSql::DeviceDeferredItems), later, bySnooze, snoozeType));
  }
  return fetchObjects<KSItem>("KSITEM", bind_values(sql(DbSql::DeviceDeferredItemsForAccount), later,
                                                    bySnooze, snoozeType, accountID));
}

// Expects a statement whose values are already bound, runs it for its single number and leaves it
// reset for the next use.
int DBContext::count(CppSQLite3Statement& statement) {
  noteStatement();
  // Covers the path where execScalar throws; the normal path does its own reset below.
  ResetOnUnwind unwind(statement);
  const int count = statement.execScalar(0);
  // COUNT(*) yields a row and the statement stops on it. In SQLite a statement left there keeps
  // its read open, so it is reset before the number is returned.
  statement.reset();
  return count;
}

int DBContext::countItems() { return count(sql(DbSql::CountItems)); }
int DBContext::countItemsInState(ItemState state) {
  return count(bind_values(sql(DbSql::CountItemsInState), state, kTabledSearchOnly));
}
int DBContext::countInboxItemsForAccount(const std::string& accountID) {
  return count(
      bind_values(sql(DbSql::CountInboxItemsForAccount), ItemState::Inbox, accountID, kTabledSearchOnly));
}
// Counts by THREADREAD=0 alone. An item with THREADREAD=1 and DEFERREAD=0 is not counted here,
// although unreadInboxItemsModifiedAfter does select it.
int DBContext::countUnreadInboxItems() {
  return count(bind_values(sql(DbSql::CountUnreadInboxItems), ItemState::Inbox, kTabledSearchOnly));
}
// The id is used as given: an empty listID counts items whose MLISTID is '', and does not mean all
// lists as it does in listItemsSinceQuery.
int DBContext::countListItems(const std::string& listID) {
  return count(bind_values(sql(DbSql::CountListItems), ItemState::List, listID, kTabledSearchOnly));
}
// Uses the condition of sentItemsSinceQuery without its time bound, so it can exceed the number of
// rows that query returns.
int DBContext::countSentItems() {
  return count(bind_values(sql(DbSql::CountSentItems), ItemState::Deleted, ItemState::ServerHidden,
                           kTabledSearchOnly));
}
int DBContext::countAutoSwipedItems() {
  return count(bind_values(sql(DbSql::CountAutoSwipedItems), libkestrun::AutoSwipeRuleState::Active,
                           kTabledSearchOnly));
}
// Any item with drafts counts, including a thread that also has e-mails, which newestDraftOnlyItem
// would pass over.
int DBContext::countItemsWithDrafts() {
  return count(bind_values(sql(DbSql::CountItemsWithDrafts), ItemState::Deleted, ItemState::ServerHidden,
                           kTabledSearchOnly));
}

void DBContext::insertList(const UserList& row) { write_row(listQuery_.insert_stmt, row); }
void DBContext::updateList(const UserList& row) { write_row(listQuery_.update_stmt, row); }
void DBContext::removeList(const std::string& id) { listQuery_.remove(id); }
std::shared_ptr<KSList> DBContext::fetchList(const std::string& id) {
  return fetchObject<KSList>("KSLIST", sql(DbSql::FetchList), id);
}
// Returns the matches in no set order; listsMatchingNameQuery runs the same condition sorted by
// ORDERKEY.
KSObjects<KSList> DBContext::listsMatchingName(const std::string& text) {
  return fetchObjects<KSList>("KSLIST", bind_values(sql(DbSql::ListsMatchingName), like_pattern(text)));
}

void DBContext::insertAutoSwipe(const AutoSwipe& row) { write_row(autoSwipeQuery_.insert_stmt, row); }
void DBContext::updateAutoSwipe(const AutoSwipe& row) { write_row(autoSwipeQuery_.update_stmt, row); }
void DBContext::removeAutoSwipe(const std::string& id) { autoSwipeQuery_.remove(id); }
std::shared_ptr<KSAutoSwipe> DBContext::fetchAutoSwipe(const std::string& id) {
  return fetchObject<KSAutoSwipe>("KSAUTOSWIPE", sql(DbSql::FetchAutoSwipe), id);
}
// Highest COUNT first, and equal counts by descending AUTOSWIPEID, which keeps the order the same
// from one call to the next.
KSQueryRows DBContext::activeAutoSwipesForUser(const std::string& userID) {
  return fetchObjects<KestrunObject>(
      "KSAUTOSWIPE",
      bind_values(sql(DbSql::ActiveAutoSwipesForUser), libkestrun::AutoSwipeRuleState::Active, userID));
}
// Returns rules whose id appears in no item's MAUTOSWIPEID, in any state of the rule and for any
// user.
KSObjects<KSAutoSwipe> DBContext::orphanAutoSwipes() {
  return fetchObjects<KSAutoSwipe>("KSAUTOSWIPE", sql(DbSql::OrphanAutoSwipes));
}
// Narrows activeAutoSwipesForUser by text and keeps its order. Four values fill the placeholders
// in turn: state, user, then the pattern for AUXILIARYINFO and again for VALUE.
KSQueryRows DBContext::searchActiveAutoSwipes(const std::string& userID, const std::string& text) {
  const std::string pattern = like_pattern(text);
  return fetchObjects<KestrunObject>(
      "KSAUTOSWIPE", bind_values(sql(DbSql::SearchActiveAutoSwipes), libkestrun::AutoSwipeRuleState::Active,
                                 userID, pattern, pattern));
}

// Removes by the ACCOUNTID column of KSITEM only. The e-mails and account lists of the account
// have their own removals below, so clearing an account takes all three calls.
void DBContext::removeItemsForAccount(const std::string& accountID) {
  removeItemsByAccount_.remove_where(ItemAttr::ACCOUNTID, accountID);
}
void DBContext::removeEmailsForAccount(const std::string& accountID) {
  removeEmailsByAccount_.remove_where(EmailAttr::ACCOUNTID, accountID);
}
void DBContext::removeAccountListsForAccount(const std::string& accountID) {
  removeAccountListsByAccount_.remove_where(ListAttr::ACCOUNTID, accountID);
}
// Passes on the result of remove_where, which the other removals by column drop. Rules belong to a
// user, so the column is USERID and not ACCOUNTID.
bool DBContext::removeAutoSwipesForUser(const std::string& userID) {
  return removeAutoSwipesByUser_.remove_where(AutoSwipeAttr::USERID, userID);
}
