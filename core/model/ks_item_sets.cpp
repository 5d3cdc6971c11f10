// The item folders, counts and page boundaries. Most forward to one operation of the context;
// the fetch by ids and the page boundaries compile their own statement per call, since their
// text depends on the argument.
#include <algorithm>
#include <string>

#include "core/model/db_context.h"
#include "core/model/db_context_bind.h"
#include "core/model/ks_item.h"

using libkestrun::ItemState;

namespace {

// Ids bound to one statement at most; SQLite limits the placeholders of a statement.
constexpr size_t kIdsPerStatement = 500;

// Bound to MASTERREV!=? in each boundary query, so rows with this revision do not take up places
// in a page.
constexpr int64_t kSearchOnly = KSItem::kSearchOnlyMasterRev;

// Each boundary reads MODIFIEDAT alone, from the index of its place in that order: it walks the
// first rows of the place and sorts nothing.
const char kInboxBoundarySql[] =
    "SELECT MODIFIEDAT FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MASTERREV!=? ORDER BY MODIFIEDAT "
    "DESC LIMIT ";
// The placeholders are filled in the order they appear: state, account, revision. Moving a
// condition means moving the matching argument in inboxPageBoundaryForAccount as well.
const char kAccountInboxBoundarySql[] =
    "SELECT MODIFIEDAT FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND ACCOUNTID=? AND MASTERREV!=? ORDER "
    "BY MODIFIEDAT DESC LIMIT ";
const char kListBoundarySql[] =
    "SELECT MODIFIEDAT FROM KSITEM WHERE STATE=? AND THREADHASEMAILS=1 AND MLISTID=? AND MASTERREV!=? ORDER "
    "BY MODIFIEDAT DESC LIMIT ";
// THREADHASSENTEMAILS is 1 exactly while the item has an e-mail whose SENT is 1.
const char kSentBoundarySql[] =
    "SELECT MODIFIEDAT FROM KSITEM WHERE THREADHASSENTEMAILS=1 AND STATE!=? AND STATE!=? AND THREADHASEMAILS=1 "
    "AND MASTERREV!=? ORDER BY MODIFIEDAT DESC LIMIT ";
// Selects by the state of the swipe rule and not by STATE, so these conversations may lie in
// different folders.
const char kAutoSwipedBoundarySql[] =
    "SELECT MODIFIEDAT FROM KSITEM WHERE AUTOSWIPESTATE=? AND THREADHASEMAILS=1 AND MASTERREV!=? ORDER BY "
    "MODIFIEDAT DESC LIMIT ";
// DRAFTIDS holds a list as text, and '[]' is the empty one. THREADHASEMAILS is not asked for,
// unlike in the other queries, so a conversation made up only of drafts counts here.
const char kDraftsBoundarySql[] =
    "SELECT MODIFIEDAT FROM KSITEM WHERE STATE!=? AND STATE!=? AND DRAFTIDS!='[]' AND MASTERREV!=? ORDER BY "
    "MODIFIEDAT DESC LIMIT ";

// The MODIFIEDAT of the one row that the text, completed with "<offset>, 1;", selects; 0 when
// there is none.
template <class... Values>
int64_t boundary(const char* sql, int offset, DBContext* context, const Values&... values) {
  // SQLite reads "LIMIT 50, 1" as skip 50 rows and return one, so offset 50 yields the MODIFIEDAT
  // of the 51st newest row.
  const std::string text = sql + std::to_string(offset) + ", 1;";
  CppSQLite3Statement statement = context->database().compileStatement(text.c_str());
  // The values go to the placeholders in the order passed, so each caller must follow the order of
  // its query text.
  libkestrun::bind_values(statement, values...);
  CppSQLite3Query row = statement.execQuery();
  // No row means that the folder has no more than offset conversations. Callers see this as 0, the
  // same as a stored time of 0.
  return row.eof() ? 0 : row.getInt64Field(0);
}

// Takes the getter as a member pointer, so one helper serves both times below. It reads the first
// element only, so the context must already have put the wanted item in front.
int64_t first_or_zero(const KSObjects<KSItem>& items, int64_t (KSItem::*value)() const) {
  return items->empty() ? 0 : (items->front().get()->*value)();
}

}  // namespace

KSObjects<KSItem> KSItem::inboxItems(KestrunContext* context) {
  return context->itemsInState(ItemState::Inbox);
}
KSObjects<KSItem> KSItem::laterItems(KestrunContext* context) {
  return context->itemsInState(ItemState::Later);
}
KSObjects<KSItem> KSItem::trashItems(KestrunContext* context) {
  return context->itemsInState(ItemState::Trash);
}
KSObjects<KSItem> KSItem::inboxItemsForAccount(const std::string& accountID, KestrunContext* context) {
  return context->inboxItemsForAccount(accountID);
}
KSObjects<KSItem> KSItem::itemsForAccount(const std::string& accountID, KestrunContext* context) {
  return context->itemsForAccount(accountID);
}
KSObjects<KSItem> KSItem::listItemsForList(const std::string& listID, KestrunContext* context) {
  return context->listItemsForList(listID);
}
KSObjects<KSItem> KSItem::itemsWithListIDOnly(const std::string& listID, KestrunContext* context) {
  return context->itemsWithListIDOnly(listID);
}
KSObjects<KSItem> KSItem::itemsToPurge(KestrunContext* context) { return context->itemsToPurge(); }

int KSItem::countItems(KestrunContext* context) { return context->countItems(); }
// The folder counts name the same states as the folder fetches above, so a change to what a folder
// holds has to be made in both.
int KSItem::countInboxItems(KestrunContext* context) { return context->countItemsInState(ItemState::Inbox); }
int KSItem::countLaterItems(KestrunContext* context) { return context->countItemsInState(ItemState::Later); }
int KSItem::countArchiveItems(KestrunContext* context) {
  return context->countItemsInState(ItemState::Archive);
}
int KSItem::countTrashItems(KestrunContext* context) { return context->countItemsInState(ItemState::Trash); }
int KSItem::countInboxItemsForAccount(const std::string& accountID, KestrunContext* context) {
  return context->countInboxItemsForAccount(accountID);
}
int KSItem::countUnreadInboxItems(KestrunContext* context) { return context->countUnreadInboxItems(); }
int KSItem::countListItems(const std::string& listID, KestrunContext* context) {
  return context->countListItems(listID);
}
int KSItem::countSentItems(KestrunContext* context) { return context->countSentItems(); }
int KSItem::countAutoSwipedItems(KestrunContext* context) { return context->countAutoSwipedItems(); }
int KSItem::countItemsWithDrafts(KestrunContext* context) { return context->countItemsWithDrafts(); }

// Returns 0 when the account has nothing in the inbox.
int64_t KSItem::oldestInboxModifiedAtForAccount(const std::string& accountID, KestrunContext* context) {
  return first_or_zero(context->oldestInboxItemForAccount(accountID), &KSItem::modifiedAt);
}
int64_t KSItem::newestThreadTimestamp(KestrunContext* context) {
  return first_or_zero(context->newestItem(), &KSItem::threadTimestamp);
}

// Reads the ids in groups: 1200 ids take three statements of 500, 500 and 200. The result follows
// neither the order of itemIDs nor its length, because rows come in the order SQLite finds them
// and unknown ids bring none. An id repeated within one statement yields its row once. Callers
// that need an order must sort.
KSObjects<KSItem> KSItem::fetchItemsWithIDs(const std::vector<std::string>& itemIDs, DBContext* context) {
  auto items = std::make_shared<std::vector<std::shared_ptr<KSItem>>>();
  size_t start = 0;
  // The body runs once even for no ids. SQLite accepts the resulting "IN ()" and matches nothing,
  // so the caller gets an empty list and not a null pointer.
  do {
    // start never passes the number of ids, as count is capped by what is left, so the unsigned
    // subtraction cannot wrap.
    const size_t count = std::min(kIdsPerStatement, itemIDs.size() - start);
    std::string sql = "SELECT * FROM KSITEM WHERE ITEMID IN (";
    // Only placeholders go into the text; the ids are bound as values, so quotes within an id need
    // no escaping.
    for (size_t i = 0; i < count; ++i) sql += i == 0 ? "?" : ", ?";
    sql += ");";
    CppSQLite3Statement statement = context->database().compileStatement(sql.c_str());
    for (size_t i = 0; i < count; ++i) {
      // SQLite numbers placeholders from 1 in each statement, hence the + 1, while start moves the
      // reading position on through the whole list.
      libkestrun::internal::bind_text(statement, static_cast<int>(i) + 1, itemIDs[start + i]);
    }
    auto chunk = fetchItemsWithStatement(statement, context);
    items->insert(items->end(), chunk->begin(), chunk->end());
    start += count;
  } while (start < itemIDs.size());
  return items;
}

KSObjects<KSItem> KSItem::fetchItemsWithStatement(CppSQLite3Statement& statement, DBContext* context) {
  return context->fetchObjects<KSItem>("KSITEM", statement);
}

// The boundary is a time and not a row number: offset 0 gives the newest MODIFIEDAT in the folder,
// and larger offsets go further back.
int64_t KSItem::inboxPageBoundary(int offset, DBContext* context) {
  return boundary(kInboxBoundarySql, offset, context, ItemState::Inbox, kSearchOnly);
}
// The account stands between state and revision because ACCOUNTID=? is the second placeholder of
// its query.
int64_t KSItem::inboxPageBoundaryForAccount(int offset, const std::string& accountID, DBContext* context) {
  return boundary(kAccountInboxBoundarySql, offset, context, ItemState::Inbox, accountID, kSearchOnly);
}
int64_t KSItem::listPageBoundary(int offset, const std::string& listID, DBContext* context) {
  return boundary(kListBoundarySql, offset, context, ItemState::List, listID, kSearchOnly);
}
// Shares the inbox query, whose state is a placeholder; only the bound state differs. An edit to
// that text therefore changes both folders.
int64_t KSItem::archivePageBoundary(int offset, DBContext* context) {
  return boundary(kInboxBoundarySql, offset, context, ItemState::Archive, kSearchOnly);
}
// Sent is not a state of its own: a conversation with a sent e-mail counts in whichever state it
// is, except the two bound here, Deleted and ServerHidden.
int64_t KSItem::sentPageBoundary(int offset, DBContext* context) {
  return boundary(kSentBoundarySql, offset, context, ItemState::Deleted, ItemState::ServerHidden,
                  kSearchOnly);
}
// Only rules in state Active count, so a conversation whose rule is in another state does not
// shift these pages.
int64_t KSItem::autoSwipedPageBoundary(int offset, DBContext* context) {
  return boundary(kAutoSwipedBoundarySql, offset, context, libkestrun::AutoSwipeRuleState::Active,
                  kSearchOnly);
}
// Excludes the same two states as sentPageBoundary, since drafts too can belong to a conversation
// in any other state.
int64_t KSItem::draftsPageBoundary(int offset, DBContext* context) {
  return boundary(kDraftsBoundarySql, offset, context, ItemState::Deleted, ItemState::ServerHidden,
                  kSearchOnly);
}
