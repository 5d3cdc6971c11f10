// The search operations of the facade. Each posts one closure holding copies of its arguments to
// the core thread, where the search data manager keeps the one search in progress; the facade
// adds no state of its own. Callbacks run on the core thread.
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "core/api/api.h"
#include "core/api/api_core.h"
#include "core/model/query_observer.h"
#include "core/services/search_data_manager.h"

namespace libkestrun {

// The facade names the search data manager's callbacks without including its header.
static_assert(std::is_same_v<Api::SearchResultCallback, SearchDataManager::ResultCallback>);
// Holds the alias the facade publishes for a fetch's result to the manager's own, so a change to
// either one stops the build here.
static_assert(std::is_same_v<Api::SearchFetchCallback, SearchDataManager::FetchFinishedCallback>);

// The strings come in by reference but are captured by value, because the closure can run after
// the caller's arguments are gone.
void Api::perform_quick_local_search(const std::string& search_id, const std::string& text,
                                     const std::string& account_id,
                                     std::shared_ptr<ObjectQueryObserver> observer,
                                     SearchResultCallback finished, SearchResultCallback error) {
  // The closure has to be mutable: in a const one the captured observer and callbacks could not be
  // moved out, and each std::move below would quietly copy.
  post([this, search_id, text, account_id, observer = std::move(observer), finished = std::move(finished),
        error = std::move(error)]() mutable {
    core_->managers.search_data_manager->quickLocalSearch(search_id, text, account_id, std::move(observer),
                                                          std::move(finished), std::move(error));
  });
}

// Wraps the four functions in one observer and goes on through the overload above, so both forms
// post the same closure.
void Api::perform_quick_local_search(const std::string& search_id, const std::string& text,
                                     const std::string& account_id, QueryResultsFn results,
                                     QueryBeginFn begin, QueryEndFn end, QueryChangeFn change,
                                     SearchResultCallback finished, SearchResultCallback error) {
  // The observer takes change before end, while this method takes end before change; keep the swap
  // when editing either list.
  auto observer = std::make_shared<FnDataQueryObserver>(std::move(results), std::move(begin),
                                                        std::move(change), std::move(end));
  // Six arguments select the observer overload, so this is not a recursive call.
  perform_quick_local_search(search_id, text, account_id, std::move(observer), std::move(finished),
                             std::move(error));
}

void Api::perform_full_search(const std::string& search_id, const std::string& folder) {
  post([this, search_id, folder] {
    core_->managers.search_data_manager->performFullSearch(search_id, folder);
  });
}

// The account comes before the search here, the reverse of the quick search. All four ids and data
// are strings, so the compiler cannot catch a swapped pair.
void Api::perform_search_fetch(const std::string& account_id, const std::string& search_id,
                               const std::string& item_id, const std::string& sync_data,
                               SearchFetchCallback finished, SearchResultCallback error) {
  post([this, account_id, search_id, item_id, sync_data, finished = std::move(finished),
        error = std::move(error)]() mutable {
    core_->managers.search_data_manager->performSearchFetch(account_id, search_id, item_id, sync_data,
                                                            std::move(finished), std::move(error));
  });
}

void Api::update_fetched_item(const std::string& item_id) {
  post([this, item_id] { core_->managers.search_data_manager->updateFetchedItem(item_id); });
}

void Api::prime_search(const std::string& account_id) {
  post([this, account_id] { core_->managers.search_data_manager->primeSearch(account_id); });
}

// The reset is posted like the searches, so a caller on another thread may still see a callback
// after this returns.
void Api::cancel_search() {
  post([this] { core_->managers.search_data_manager->resetSearch(); });
}

}  // namespace libkestrun
