// Live queries of the facade. Every query operation builds one query (fetch, ordering, change
// filter, observer) and registers it with the consumer center on the calling thread: the first
// pass and the first set_results run here, under the consumer center's mutex, before the call
// returns; later passes run on the core thread after each commit that touched the query's table.
// The facade keeps no query state: the consumer center owns every query.
//
// A paged item list fixes its page boundary once, here: the modification time of the row just past
// the page. The fetch then takes every row at or after that time, so the list holds the page plus
// one row, and keeps every row that later becomes newer.
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/api/api.h"
#include "core/api/api_core.h"
#include "core/data/consumer_center.h"
#include "core/model/db_context.h"
#include "core/model/item_orderings.h"
#include "core/model/ks_auto_swipe.h"
#include "core/model/ks_contact.h"
#include "core/model/ks_email.h"
#include "core/model/ks_item.h"
#include "core/model/ks_item_key.h"
#include "core/model/ks_list.h"
#include "core/model/section_adapter.h"
#include "core/store/cpp_sqlite3_query.h"
#include "core/store/cpp_sqlite3_statement.h"
#include "core/sync/auto_swipe_server_client.h"

namespace libkestrun {

namespace {

using Row = std::shared_ptr<KestrunObject>;
using Fetch = FnObjectQuery::FetchFn;
using DeferralAdapter = SectionQueryObserverAdapter<KSItem::DeferralSection, Row, KSItem::GetDeferralSection,
                                                    KSItem::DeferralOrdering, std::equal_to<>>;

// Each registration below names one of these tables. It has to be the table whose rows the fetch
// returns, because a commit to any other table does not cause a later pass.
constexpr char kItemTable[] = "KSITEM";
constexpr char kEmailTable[] = "KSEMAIL";
constexpr char kContactTable[] = "KSCONTACT";
constexpr char kListTable[] = "KSLIST";
constexpr char kAutoSwipeTable[] = "KSAUTOSWIPE";

// What the paging request's success receives when a page holds no rule: no rule is older.
constexpr long long kNoOlderAutoSwipe = std::numeric_limits<long long>::max();

// A change filter that ignores both rows and passes every change. Queries registered with it
// report changes that a ChangeIsUserVisible filter could hold back.
bool always_visible(const Row&, const Row&) { return true; }

// Shared last step of every query operation. The fetch, ordering, filter and observer are taken by
// value and moved on, so the finished query owns them and nothing in it refers back to the
// caller's arguments. The id is given both to the query and to the consumer center, and
// pause_query, resume_query and end_query later address the query by that id alone.
void register_query(const std::string& queryId, const char* table, Fetch fetch,
                    FnObjectQuery::Ordering ordering, FnObjectQuery::ChangeFilter filter,
                    std::shared_ptr<ObjectQueryObserver> observer, bool keyed = false) {
  auto query = std::make_unique<FnObjectQuery>(queryId, std::move(fetch), std::move(ordering),
                                               std::move(filter), std::move(observer));
  // Has to be set before addQuery: the query is moved away there and its first pass runs inside
  // that call, so a flag set afterwards would come too late.
  query->keyed_rows = keyed;
  KestrunConsumerCenter::addQuery(queryId, table, std::move(query), false);
}

// The modification time of the row just past the first `limit` rows of a paged list; 0 (every
// row) for a limit below 1 and for the lists that are never paged. Read under the consumer
// center's mutex, so it never overlaps a query pass on the core thread.
int64_t page_boundary(ItemGestureContextType context, int limit, const std::string& listId,
                      const std::string& accountId) {
  // Leaves before the mutex is taken, so an unpaged request costs no read here.
  if (limit < 1) return 0;
  int64_t boundary = 0;
  // The lambda may write to the local `boundary` by reference because withDBContext runs it before
  // returning. The mutex is free again when this function returns, so a commit can land before the
  // query is registered. The first pass then sees that commit's rows against a boundary computed
  // just before it.
  KestrunConsumerCenter::withDBContext([&](DBContext& db) {
    switch (context) {
      case ItemGestureContextType::Inbox:
        boundary = KSItem::inboxPageBoundary(limit, &db);
        break;
      case ItemGestureContextType::Archive:
        boundary = KSItem::archivePageBoundary(limit, &db);
        break;
      case ItemGestureContextType::List:
        boundary = KSItem::listPageBoundary(limit, listId, &db);
        break;
      case ItemGestureContextType::AccountInbox:
        boundary = KSItem::inboxPageBoundaryForAccount(limit, accountId, &db);
        break;
      case ItemGestureContextType::Sent:
        boundary = KSItem::sentPageBoundary(limit, &db);
        break;
      case ItemGestureContextType::AutoSwiped:
        boundary = KSItem::autoSwipedPageBoundary(limit, &db);
        break;
      case ItemGestureContextType::Drafts:
        boundary = KSItem::draftsPageBoundary(limit, &db);
        break;
      // Later, Trash and Spam end here and keep 0, which matches item_list_fetch, where their
      // fetches take no time at all. The two switches have to stay in step: a list whose fetch
      // uses `since` but has no case here would load all of its rows whatever the limit.
      default:
        break;
    }
  });
  return boundary;
}

// The rows of an item list. A context that is no item list (search results come from the search
// operations) gets a list that stays empty.
Fetch item_list_fetch(ItemGestureContextType context, int64_t since, const std::string& listId,
                      const std::string& accountId) {
  // Picks the fetch once, at registration. The lambda returned is then run at every pass with the
  // same captured `since`, so the page boundary does not move as rows change. The query id handed
  // to the fetch is not needed by any of these lists.
  switch (context) {
    case ItemGestureContextType::Inbox:
      return [since](const std::string&, KestrunContext& c) { return c.inboxItemsSinceQuery(since); };
    case ItemGestureContextType::Later:
      return [](const std::string&, KestrunContext& c) { return c.laterItemsQuery(); };
    case ItemGestureContextType::Archive:
      return [since](const std::string&, KestrunContext& c) { return c.archiveItemsSinceQuery(since); };
    case ItemGestureContextType::Trash:
      return [](const std::string&, KestrunContext& c) { return c.trashItemsQuery(); };
    case ItemGestureContextType::List:
      // The list id is captured by value. The parameter is a reference to the caller's string,
      // which may be gone when a later pass runs on the core thread. The same holds for
      // `accountId` below.
      return [since, listId](const std::string&, KestrunContext& c) {
        return c.listItemsSinceQuery(since, listId);
      };
    case ItemGestureContextType::AccountInbox:
      return [since, accountId](const std::string&, KestrunContext& c) {
        return c.inboxItemsSinceForAccountQuery(since, accountId);
      };
    case ItemGestureContextType::Sent:
      return [since](const std::string&, KestrunContext& c) { return c.sentItemsSinceQuery(since); };
    case ItemGestureContextType::AutoSwiped:
      return [since](const std::string&, KestrunContext& c) { return c.autoSwipedItemsSinceQuery(since); };
    case ItemGestureContextType::Spam:
      return [](const std::string&, KestrunContext& c) { return c.spamItemsQuery(); };
    case ItemGestureContextType::Drafts:
      return [since](const std::string&, KestrunContext& c) { return c.itemsWithDraftsSinceQuery(since); };
    default:
      // Hands back an empty vector rather than a null pointer, so a pass over such a context has a
      // valid list with no rows.
      return [](const std::string&, KestrunContext&) { return std::make_shared<std::vector<Row>>(); };
  }
}

// Turns four callbacks into one observer, so that the callback forms of the operations can share
// the observer forms. The order of the last two differs on purpose: the facade lists end before
// change, while FnDataQueryObserver takes change before end.
std::shared_ptr<ObjectQueryObserver> observer_of(Api::QueryResultsFn results, Api::QueryBeginFn begin,
                                                 Api::QueryEndFn end, Api::QueryChangeFn change) {
  return std::make_shared<FnDataQueryObserver>(std::move(results), std::move(begin), std::move(change),
                                               std::move(end));
}

}  // namespace

void Api::perform_query_items(const std::string& queryId, ItemGestureContextType context, int limit,
                              const std::string& listId, const std::string& accountId,
                              std::shared_ptr<ObjectQueryObserver> observer) {
  // With a limit of 3 and rows modified at 90, 80, 70, 60 and 50, the boundary is 60 and the fetch
  // returns the four rows from 90 to 60. If the row at 50 is later modified at 95, it passes the
  // boundary too and the list grows to five. Rows that share the boundary's time all come along,
  // so the list can exceed the limit by more than one from the start.
  const int64_t since = page_boundary(context, limit, listId, accountId);
  // The sent items stand by their newest e-mail; every other list by its latest change.
  FnObjectQuery::Ordering ordering = KSItem::ModifiedAtDesc();
  if (context == ItemGestureContextType::Sent) ordering = KSItem::ThreadTimestampDesc();
  register_query(queryId, kItemTable, item_list_fetch(context, since, listId, accountId), std::move(ordering),
                 KSItem::ChangeIsUserVisible(), std::move(observer));
}

// The key form of perform_query_items. Boundary and fetch are the same, so both forms cover the
// same rows for the same arguments. The KSItemKey ordering, the KSItemKey filter and the keyed
// flag belong together: changing one without the others would mix the rules for keys with those
// for full items.
void Api::perform_query_item_keys(const std::string& queryId, ItemGestureContextType context, int limit,
                                  const std::string& listId, const std::string& accountId,
                                  std::shared_ptr<ObjectQueryObserver> observer) {
  const int64_t since = page_boundary(context, limit, listId, accountId);
  FnObjectQuery::Ordering ordering = KSItemKey::ModifiedAtDesc();
  if (context == ItemGestureContextType::Sent) ordering = KSItemKey::ThreadTimestampDesc();
  register_query(queryId, kItemTable, item_list_fetch(context, since, listId, accountId), std::move(ordering),
                 KSItemKey::ChangeIsUserVisible(), std::move(observer), true);
}

// Reads many items in one go. The result has the length and order of `itemIds`, whatever order the
// rows arrive in, and a position whose id has no row keeps a default KSItemRead. A repeated id is
// filled at its first position only: for A, B, A with no row for B, only position 0 is filled.
// Callers therefore have to check each entry before using it.
std::vector<KSItemRead> Api::items_with_ids(const std::vector<std::string>& itemIds) {
  std::vector<KSItemRead> items(itemIds.size());
  // Without this return an empty request would build "IN ()" and take the mutex for nothing.
  if (itemIds.empty()) return items;
  std::unordered_map<std::string, size_t> index;
  std::string sql = "SELECT * FROM KSITEM WHERE ITEMID IN (";
  for (size_t i = 0; i < itemIds.size(); ++i) {
    // Maps an id back to its place in the request, since the rows come in the database's order.
    // emplace keeps the existing entry when an id repeats, so the first position wins.
    index.emplace(itemIds[i], i);
    // Three ids give "IN (?,?,?)". The ids are bound as values and never become part of the SQL
    // text. Each id uses one parameter, so SQLite's limit on bound parameters also limits the
    // length of one request.
    sql += i == 0 ? "?" : ",?";
  }
  sql += ")";
  // One statement, past the context's cache: the cache would hold a second reference to every
  // item read, and the item and its digest come from the same row.
  KestrunConsumerCenter::withDBContext([&](DBContext& context) {
    // The statement and the query are locals of this lambda, so both are destroyed before the
    // mutex is released and no open read outlives the hold.
    CppSQLite3Statement statement = context.database().compileStatement(sql.c_str());
    for (size_t i = 0; i < itemIds.size(); ++i) {
      // SQLite numbers its parameters from 1, hence i + 1: the id at index 0 goes to the first
      // placeholder. The length is passed along, so the id does not depend on a terminating zero.
      statement.bind(static_cast<int>(i + 1), itemIds[i].data(), static_cast<int>(itemIds[i].size()));
    }
    CppSQLite3Query query = statement.execQuery();
    // No row matched, so every entry stays at its default.
    if (query.eof()) return;
    // The column positions are looked up once and reused for each row, as they are the same
    // throughout one result.
    const KSItemKey::Columns columns = KSItemKey::columnsOf(query);
    for (; !query.eof(); query.nextRow()) {
      auto found = index.find(query.getStringField(columns.id));
      // Guards the access below: `found` may only be dereferenced when the row's id is one of
      // those asked for, spelled exactly the same.
      if (found == index.end()) continue;
      // Item and digest are both built from the row the query stands on, so this has to happen
      // before nextRow moves it.
      items[found->second] =
          KSItemRead{std::make_shared<KSItem>(&context, query), KSItemKey::digestOf(query, columns)};
    }
  });
  return items;
}

// The callback form: it wraps the four functions in an observer and forwards to the form above.
// Because the first pass runs inside the call, `results` can fire before this returns, on the
// caller's thread, and later on the core thread. The callbacks must cope with both, and so must
// those of the other callback forms below.
void Api::perform_query_items(const std::string& queryId, ItemGestureContextType context, int limit,
                              const std::string& listId, const std::string& accountId, QueryResultsFn results,
                              QueryBeginFn begin, QueryEndFn end, QueryChangeFn change) {
  perform_query_items(queryId, context, limit, listId, accountId,
                      observer_of(std::move(results), std::move(begin), std::move(end), std::move(change)));
}

// The deferred list is never paged and never one account's: `limit` and `accountId` are taken
// for the caller's convenience only.
void Api::perform_deferral_section_query(const std::string& queryId, int /*limit*/,
                                         const std::string& /*accountId*/,
                                         std::unique_ptr<DeferralSectionObserver> observer) {
  // The adapter takes over the section observer and stands as a plain row observer towards the
  // query. DeferralOrdering appears twice, here for the query's rows and in the DeferralAdapter
  // type for its sections. Both have to stay the same ordering, or the adapter would get rows in
  // another order than it is built for.
  register_query(
      queryId, kItemTable, [](const std::string&, KestrunContext& c) { return c.laterItemsQuery(); },
      KSItem::DeferralOrdering(), always_visible, std::make_shared<DeferralAdapter>(std::move(observer)));
}

void Api::perform_query_emails(const std::string& queryId, const std::string& parentItemId,
                               std::shared_ptr<ObjectQueryObserver> observer) {
  // Bound to the e-mail table, so a commit that touches only the parent item causes no pass here.
  // The parent id is copied into the fetch because the query outlives this call.
  register_query(
      queryId, kEmailTable,
      [parentItemId](const std::string&, KestrunContext& c) {
        return c.emailsForItemByDateQuery(parentItemId);
      },
      KSEmail::CreatedAtAsc(), KSEmail::ChangeIsUserVisible(), std::move(observer));
}

void Api::perform_query_emails(const std::string& queryId, const std::string& parentItemId,
                               QueryResultsFn results, QueryBeginFn begin, QueryEndFn end,
                               QueryChangeFn change) {
  perform_query_emails(queryId, parentItemId,
                       observer_of(std::move(results), std::move(begin), std::move(end), std::move(change)));
}

void Api::perform_query_item(const std::string& queryId, const std::string& itemId,
                             std::shared_ptr<ObjectQueryObserver> observer) {
  // register_query needs an ordering even for a query on a single id. The filter lets every change
  // through, whereas the item lists use ChangeIsUserVisible, so an observer of one item also hears
  // of changes a list would not report.
  register_query(
      queryId, kItemTable, [itemId](const std::string&, KestrunContext& c) { return c.itemQuery(itemId); },
      &KSItem::modified_at_desc, always_visible, std::move(observer));
}

void Api::perform_query_item(const std::string& queryId, const std::string& itemId, QueryResultsFn results,
                             QueryBeginFn begin, QueryEndFn end, QueryChangeFn change) {
  perform_query_item(queryId, itemId,
                     observer_of(std::move(results), std::move(begin), std::move(end), std::move(change)));
}

void Api::perform_query_email(const std::string& queryId, const std::string& emailId,
                              std::shared_ptr<ObjectQueryObserver> observer) {
  // The same pattern as perform_query_item, on the e-mail table: the id is copied into the fetch
  // and no change is filtered out.
  register_query(
      queryId, kEmailTable,
      [emailId](const std::string&, KestrunContext& c) { return c.emailQuery(emailId); },
      KSEmail::CreatedAtAsc(), always_visible, std::move(observer));
}

void Api::perform_query_email(const std::string& queryId, const std::string& emailId, QueryResultsFn results,
                              QueryBeginFn begin, QueryEndFn end, QueryChangeFn change) {
  perform_query_email(queryId, emailId,
                      observer_of(std::move(results), std::move(begin), std::move(end), std::move(change)));
}

void Api::perform_query_contacts(const std::string& queryId, const std::string& searchText,
                                 std::shared_ptr<ObjectQueryObserver> observer) {
  Fetch fetch;
  // The choice between the two fetches is made once, here, and the text is copied into the query.
  // A new search text therefore needs a new query. Both fetches share the score ordering, so
  // typing or clearing a text does not change how contacts are ranked.
  if (searchText.empty())
    fetch = [](const std::string&, KestrunContext& c) { return c.contactsByScoreQuery(); };
  else
    fetch = [searchText](const std::string&, KestrunContext& c) {
      return c.contactsMatchingQuery(searchText);
    };
  register_query(queryId, kContactTable, std::move(fetch), &KSContact::score_desc, always_visible,
                 std::move(observer));
}

void Api::perform_query_contacts(const std::string& queryId, const std::string& searchText,
                                 QueryResultsFn results, QueryBeginFn begin, QueryEndFn end,
                                 QueryChangeFn change) {
  perform_query_contacts(
      queryId, searchText,
      observer_of(std::move(results), std::move(begin), std::move(end), std::move(change)));
}

void Api::perform_query_lists(const std::string& queryId, bool nonEmptyOnly,
                              std::shared_ptr<ObjectQueryObserver> observer) {
  Fetch fetch;
  // The flag is settled at registration, but the chosen fetch runs again at each pass. Passes
  // follow commits to the list table, the only table this query is registered for.
  if (nonEmptyOnly)
    fetch = [](const std::string&, KestrunContext& c) { return c.nonEmptyListsQuery(); };
  else
    fetch = [](const std::string&, KestrunContext& c) { return c.listsQuery(); };
  register_query(queryId, kListTable, std::move(fetch), &KSList::OrderKeyAsc, always_visible,
                 std::move(observer));
}

void Api::perform_query_lists(const std::string& queryId, bool nonEmptyOnly, QueryResultsFn results,
                              QueryBeginFn begin, QueryEndFn end, QueryChangeFn change) {
  perform_query_lists(queryId, nonEmptyOnly,
                      observer_of(std::move(results), std::move(begin), std::move(end), std::move(change)));
}

// The name search over lists; an empty text gives all lists. It differs from the overload above
// only in its second parameter, so pass a std::string: C++ converts a bare string literal to bool
// in preference to std::string, which would select the `nonEmptyOnly` form.
void Api::perform_query_lists(const std::string& queryId, const std::string& searchText,
                              std::shared_ptr<ObjectQueryObserver> observer) {
  Fetch fetch;
  if (searchText.empty())
    fetch = [](const std::string&, KestrunContext& c) { return c.listsQuery(); };
  else
    fetch = [searchText](const std::string&, KestrunContext& c) {
      return c.listsMatchingNameQuery(searchText);
    };
  register_query(queryId, kListTable, std::move(fetch), &KSList::OrderKeyAsc, always_visible,
                 std::move(observer));
}

// The rules are the current user's at each pass: the fetch asks the user manager every time.
void Api::perform_query_auto_swipes(const std::string& queryId, const std::string& searchText,
                                    std::shared_ptr<ObjectQueryObserver> observer) {
  Fetch fetch;
  if (searchText.empty()) {
    // Captures `this` and reads core_ at every pass, so the facade has to outlive the query, or
    // the query has to be ended first. A change of user does not start a pass by itself; the new
    // user's rules appear at the next pass, after a commit to the rule table.
    fetch = [this](const std::string&, KestrunContext& c) {
      return c.activeAutoSwipesForUser(core_->managers.user_manager->getUserId());
    };
  } else {
    fetch = [this, searchText](const std::string&, KestrunContext& c) {
      return c.searchActiveAutoSwipes(core_->managers.user_manager->getUserId(), searchText);
    };
  }
  register_query(queryId, kAutoSwipeTable, std::move(fetch), KSAutoSwipe::Ordering(), always_visible,
                 std::move(observer));
}

void Api::perform_query_auto_swipes(const std::string& queryId, const std::string& searchText,
                                    QueryResultsFn results, QueryBeginFn begin, QueryEndFn end,
                                    QueryChangeFn change) {
  perform_query_auto_swipes(
      queryId, searchText,
      observer_of(std::move(results), std::move(begin), std::move(end), std::move(change)));
}

void Api::perform_query_items_with_auto_swipe(const std::string& queryId, const std::string& autoSwipeId,
                                              std::shared_ptr<ObjectQueryObserver> observer) {
  // Watches the item table although it is selected by a rule: a commit that touches only the rule
  // leaves this list as it is, while one that touches items runs the fetch again.
  register_query(
      queryId, kItemTable,
      [autoSwipeId](const std::string&, KestrunContext& c) { return c.itemsForAutoSwipeByDate(autoSwipeId); },
      &KSItem::modified_at_desc, always_visible, std::move(observer));
}

void Api::perform_query_items_with_auto_swipe(const std::string& queryId, const std::string& autoSwipeId,
                                              QueryResultsFn results, QueryBeginFn begin, QueryEndFn end,
                                              QueryChangeFn change) {
  perform_query_items_with_auto_swipe(
      queryId, autoSwipeId,
      observer_of(std::move(results), std::move(begin), std::move(end), std::move(change)));
}

void Api::pause_query(const std::string& queryId) { KestrunConsumerCenter::pauseQuery(queryId); }

void Api::resume_query(const std::string& queryId) { KestrunConsumerCenter::resumeQuery(queryId); }

void Api::end_query(const std::string& queryId) { KestrunConsumerCenter::endQuery(queryId); }

std::vector<std::shared_ptr<KSList>> Api::get_all_lists() {
  KSObjects<KSList> lists;
  KestrunConsumerCenter::withDBContext([&](DBContext& db) { lists = db.lists(); });
  // A null result becomes an empty vector, so callers need no null check. The vector is a copy,
  // but the KSList objects in it are shared through their pointers.
  return lists ? *lists : std::vector<std::shared_ptr<KSList>>();
}

GestureState Api::gesture_state_for_gesture_type(int gestureType, ItemGestureContextType context) {
  return gestureStateForGestureType(gestureType, context);
}

GestureState Api::gesture_state_for_item_state(ItemState state) { return gestureStateForItemState(state); }

ItemState Api::item_state_for_gesture_context(ItemGestureContextType context) {
  return itemStateForGestureContext(context);
}

// The same value that marks a page without rules, so a caller can compare the time it received
// with this one to see that there is nothing older to ask for.
long long Api::get_default_auto_swipe_oldest_time() { return kNoOlderAutoSwipe; }

// The server connection and the auto-swipe client belong to the core thread.
void Api::send_get_for_auto_swipes_before_date(long long before, int limit,
                                               std::function<void(long long)> success) {
  // The arguments are copied or moved into the task because it runs after this call may have
  // returned. The user id is read when the task runs, not when it is posted, so a change of user
  // in between is respected. The lambda has to be mutable: without it `success` would be const
  // inside and std::move would copy it instead of handing it over.
  post([this, before, limit, success = std::move(success)]() mutable {
    internal::auto_swipe_server_client_send_auto_swipe_rules_get(core_->managers.user_manager->getUserId(),
                                                                 before, limit, std::move(success));
  });
}

}  // namespace libkestrun
