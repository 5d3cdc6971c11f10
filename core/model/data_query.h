// Live queries: a named, ordered result that stays current. A query fetches its rows from a
// context and hands them to its observer; after every commit that touched its table it fetches
// again and reports the difference to the previous rows as ordered changes (removals, insertions,
// updates; a row that moved is a removal of type MovedOut plus an insertion of type MovedIn).
//
// Rows are either shared model objects (id functor KestrunId) or conversation rows; the id
// functor gives the string by which two results are matched.
//
// Threads: a query has no lock. The consumer center runs every pass, and so every observer call,
// under its own mutex: the first pass on the registering thread, later passes on the core thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/model/change_set.h"
#include "core/model/data_query_observer.h"
#include "core/model/kestrun_context.h"
#include "core/model/query_changes.h"

namespace libkestrun {

template <class T, class IdFn>
class DataQuery {
 public:
  using Rows = std::shared_ptr<std::vector<T>>;
  // True when the first row comes before the second; must agree with the fetch's order.
  using Ordering = std::function<bool(const T&, const T&)>;
  // (old row, new row) of one id: true when the row changed in a way the user sees.
  using ChangeFilter = std::function<bool(const T&, const T&)>;

  DataQuery(std::string query_name, Ordering query_ordering, ChangeFilter filter,
            std::shared_ptr<DataQueryObserver<T>> query_observer)
      : name(std::move(query_name)),
        ordering(std::move(query_ordering)),
        change_filter(std::move(filter)),
        observer(std::move(query_observer)) {}
  DataQuery(const DataQuery&) = delete;
  DataQuery& operator=(const DataQuery&) = delete;
  virtual ~DataQuery() = default;

  // The current rows, sorted by `ordering`; never null.
  virtual Rows fetch(KestrunContext& context) = 0;

  // First pass: fetch and hand over the rows with set_results alone.
  void update() {
    Rows rows = fetch_noting_probe();
    results = rows;
    observer->set_results(name, *rows);
  }

  // Incremental pass after a commit of `changes` to this query's table. A pass that finds no
  // change the observer sees tells it nothing and keeps the old rows, each row the commit touched
  // taking its fetched object. Unless `forced`, a query whose fetch left a probe
  // (kestrun_context.h) keeps its rows without fetching when the commit changed none of them and
  // none that its condition selects; a fetch keeps the objects of rows the commit did not touch
  // unless `forced` or the rows may lag (kept_rows). A throw from the fetch, the probe, the
  // ordering or the filter leaves the rows and the observer untouched. Returns whether it
  // fetched.
  bool update(const TableChangeSet& changes, bool forced = false) {
    static const std::vector<T> none;
    // A throw anywhere below leaves `results` behind what the database holds, which a probe
    // cannot see: the next pass must fetch.
    ForgetProbeOnThrow forget(probe);
    if (!forced && unchanged_by(changes)) return false;
    Rows fresh;
    {
      KeptRowsOffer offer(*context, object_type, forced ? KestrunContext::KeptRows() : kept_rows(changes));
      fresh = fetch_noting_probe();
    }
    const std::vector<T>& previous = results ? *results : none;
    ChangeSpec spec = _calc_changes(changes, previous, *fresh, ordering, change_filter);
    if (spec.empty()) {
      take_unseen_changes(changes, *fresh);
      return true;
    }

    // The old rows stay alive here while the removals are reported; the query already holds
    // the rows the observer is about to be given.
    Rows old = std::exchange(results, fresh);
    const std::vector<T>& before = old ? *old : none;
    observer->begin_changes(name);
    observer->set_results(name, *fresh);
    for (auto it = spec.removals.rbegin(); it != spec.removals.rend(); ++it) {
      observer->item_changed(name, before[it->second], it->first, it->second, -1);
    }
    for (const auto& [type, index] : spec.insertions) {
      observer->item_changed(name, (*fresh)[index], type, -1, index);
    }
    for (const auto& [old_index, new_index] : spec.updates) {
      observer->item_changed(name, (*fresh)[new_index], ConsumerChangeType::Update, old_index, new_index);
    }
    observer->end_changes(name);
    return true;
  }

  // One merge walk over both sorted results plus one pass over the new rows. Rows whose ids are
  // equal at the two cursors stay; otherwise the row that comes first by `order` is taken (the
  // new one when neither does). A row taken from both sides is a move; a row that stayed is an
  // update only when its id is in `changes` (any kind) and `filter` passes. Duplicate old ids
  // match their first occurrence.
  template <class Order, class Filter>
  static ChangeSpec _calc_changes(const TableChangeSet& changes, const std::vector<T>& old_rows,
                                  const std::vector<T>& new_rows, Order order, const Filter& filter) {
    IdFn id_of;
    std::unordered_set<std::string> changed = changed_ids(changes);

    ChangeSpec spec;
    std::unordered_map<std::string, size_t> removed_at;
    std::unordered_map<std::string, size_t> inserted_at;
    size_t i = 0;
    size_t j = 0;
    while (i < old_rows.size() || j < new_rows.size()) {
      bool take_old;
      if (j == new_rows.size()) {
        take_old = true;
      } else if (i == old_rows.size()) {
        take_old = false;
      } else {
        std::string old_id = id_of(old_rows[i]);
        if (old_id == id_of(new_rows[j])) {
          ++i;
          ++j;
          continue;
        }
        take_old = order(old_rows[i], new_rows[j]);
      }
      if (take_old) {
        std::string id = id_of(old_rows[i]);
        changed.erase(id);
        removed_at.emplace(id, spec.removals.size());
        auto inserted = inserted_at.find(id);
        if (inserted != inserted_at.end()) {
          spec.insertions[inserted->second].first = ConsumerChangeType::MovedIn;
          spec.removals.emplace_back(ConsumerChangeType::MovedOut, static_cast<int>(i));
        } else {
          spec.removals.emplace_back(ConsumerChangeType::Delete, static_cast<int>(i));
        }
        ++i;
      } else {
        std::string id = id_of(new_rows[j]);
        changed.erase(id);
        inserted_at.emplace(id, spec.insertions.size());
        auto removed = removed_at.find(id);
        if (removed != removed_at.end()) {
          spec.removals[removed->second].first = ConsumerChangeType::MovedOut;
          spec.insertions.emplace_back(ConsumerChangeType::MovedIn, static_cast<int>(j));
        } else {
          spec.insertions.emplace_back(ConsumerChangeType::Insert, static_cast<int>(j));
        }
        ++j;
      }
    }

    if (changed.empty()) return spec;
    // Only the changed ids: a map of every old row would cost as much as the rows' ids.
    std::unordered_map<std::string, size_t> old_index;
    for (size_t k = 0; k < old_rows.size(); ++k) {
      std::string id = id_of(old_rows[k]);
      if (changed.count(id) != 0) old_index.emplace(std::move(id), k);
    }
    for (size_t k = 0; k < new_rows.size(); ++k) {
      std::string id = id_of(new_rows[k]);
      if (changed.count(id) == 0) continue;
      auto found = old_index.find(id);
      if (found == old_index.end()) continue;
      if (filter(old_rows[found->second], new_rows[k])) {
        spec.updates.emplace_back(static_cast<int>(found->second), static_cast<int>(k));
      }
    }
    return spec;
  }

  // The ids a commit inserted, updated or deleted; other kinds name no row of the commit.
  static std::unordered_set<std::string> changed_ids(const TableChangeSet& changes) {
    std::unordered_set<std::string> changed;
    for (ConsumerChangeType kind :
         {ConsumerChangeType::Insert, ConsumerChangeType::Update, ConsumerChangeType::Delete}) {
      auto found = changes.find(kind);
      if (found != changes.end()) changed.insert(found->second.begin(), found->second.end());
    }
    return changed;
  }

  // After a pass whose changes the observer does not see (same ids in the same order): the rows
  // the commit touched take their fetched objects in place. The old ones would otherwise stay in
  // `results`, and a later pass would offer them as untouched rows (kept_rows).
  void take_unseen_changes(const TableChangeSet& changes, const std::vector<T>& fresh) {
    if (!results) return;
    const std::unordered_set<std::string> changed = changed_ids(changes);
    IdFn id_of;
    for (size_t k = 0; k < fresh.size(); ++k) {
      if (changed.count(id_of(fresh[k])) != 0) (*results)[k] = fresh[k];
    }
  }

  // Whether the probe of the last fetch shows that `changes` cannot have changed the rows. The
  // probe looks each changed id up; for more ids than the rows held, fetching costs less.
  bool unchanged_by(const TableChangeSet& changes) const {
    if (!probe || !results || probe->table != object_type) return false;
    const std::unordered_set<std::string> changed = changed_ids(changes);
    if (changed.size() > results->size()) return false;
    IdFn id_of;
    for (const T& row : *results) {
      if (changed.count(id_of(row)) != 0) return false;
    }
    return !probe->selectsAny(std::vector<std::string>(changed.begin(), changed.end()));
  }

  // The rows the fetch of a pass after `changes` may keep (kestrun_context.h): those of the last
  // fetch whose ids the commit did not touch and that hold no relations read since, while the
  // rows follow every commit (a probe stays only then). None for conversation rows, which are
  // not model objects.
  KestrunContext::KeptRows kept_rows(const TableChangeSet& changes) const {
    KestrunContext::KeptRows kept;
    if constexpr (std::is_same_v<T, std::shared_ptr<KestrunObject>>) {
      if (!probe || !results) return kept;
      const std::unordered_set<std::string> changed = changed_ids(changes);
      kept.reserve(results->size());
      IdFn id_of;
      for (const T& row : *results) {
        std::string id = id_of(row);
        if (changed.count(id) == 0 && !row->holdsRelations()) {
          kept.emplace(KestrunContext::keptRowKey(id), &row);
        }
      }
    }
    return kept;
  }

  // Whether `commit` changed a table whose commits change the rows' columns unlisted under
  // `object_type` (also_changed_by): the pass must fetch, even when `object_type` is absent.
  bool changed_unlisted_by(const ChangeSet& commit) const {
    for (const std::string& table : also_changed_by) {
      if (commit.count(table) != 0) return true;
    }
    return false;
  }

  // The rows no longer follow every commit (a pause): the next pass fetches.
  void forget_probe() { probe.reset(); }

  // Set by the consumer center at registration; not owned.
  KestrunContext* context = nullptr;
  // The table whose commits re-run the query ("CONVO_ITEM" for conversation queries).
  std::string object_type;
  // Cleared while the query is paused.
  bool active = true;
  // Set before registration for a long list of items: its fetches build keys in place of items
  // (keyed rows, kestrun_context.h), and its ordering and filter are the keys'.
  bool keyed_rows = false;
  const std::string name;
  const Ordering ordering;
  const ChangeFilter change_filter;
  const std::shared_ptr<DataQueryObserver<T>> observer;
  // The rows last handed to the observer; null until the first pass.
  Rows results;
  // What the last fetch left to probe its condition with; none after a fetch that left none,
  // after a pass that threw, and after a pause or resume.
  std::optional<KestrunContext::RowProbe> probe;
  // The tables any fetch's probe named in `alsoChangedBy`, kept for the query's life: a commit
  // of one of them runs the query although it holds no row of `object_type`.
  std::vector<std::string> also_changed_by;

 private:
  class ForgetProbeOnThrow {
   public:
    explicit ForgetProbeOnThrow(std::optional<KestrunContext::RowProbe>& probe)
        : probe_(probe), exceptions_(std::uncaught_exceptions()) {}
    ForgetProbeOnThrow(const ForgetProbeOnThrow&) = delete;
    ForgetProbeOnThrow& operator=(const ForgetProbeOnThrow&) = delete;
    ~ForgetProbeOnThrow() {
      if (std::uncaught_exceptions() > exceptions_) probe_.reset();
    }

   private:
    std::optional<KestrunContext::RowProbe>& probe_;
    const int exceptions_;
  };

  // Withdraws the rows offered to the context even when the fetch throws.
  class KeptRowsOffer {
   public:
    KeptRowsOffer(KestrunContext& context, const std::string& table, KestrunContext::KeptRows rows)
        : context_(context) {
      if (!rows.empty()) context_.offerKeptRows(table, std::move(rows));
    }
    KeptRowsOffer(const KeptRowsOffer&) = delete;
    KeptRowsOffer& operator=(const KeptRowsOffer&) = delete;
    ~KeptRowsOffer() { context_.withdrawKeptRows(); }

   private:
    KestrunContext& context_;
  };

  // Ends the context's noting of statements even when the fetch throws.
  class RowProbeNoting {
   public:
    explicit RowProbeNoting(KestrunContext& context) : context_(context) { context_.beginRowProbe(); }
    RowProbeNoting(const RowProbeNoting&) = delete;
    RowProbeNoting& operator=(const RowProbeNoting&) = delete;
    ~RowProbeNoting() {
      if (!taken_) context_.takeRowProbe();
    }
    std::optional<KestrunContext::RowProbe> take() {
      taken_ = true;
      return context_.takeRowProbe();
    }

   private:
    KestrunContext& context_;
    bool taken_ = false;
  };

  // Sets the context's keyed rows for the fetch, even when it throws.
  class KeyedRowsMode {
   public:
    KeyedRowsMode(KestrunContext& context, bool keyed) : context_(context) { context_.setKeyedRows(keyed); }
    KeyedRowsMode(const KeyedRowsMode&) = delete;
    KeyedRowsMode& operator=(const KeyedRowsMode&) = delete;
    ~KeyedRowsMode() { context_.setKeyedRows(false); }

   private:
    KestrunContext& context_;
  };

  Rows fetch_noting_probe() {
    probe.reset();
    KeyedRowsMode keyed(*context, keyed_rows);
    RowProbeNoting noting(*context);
    Rows rows = fetch(*context);
    probe = noting.take();
    if (probe) {
      for (const std::string& table : probe->alsoChangedBy) {
        if (std::find(also_changed_by.begin(), also_changed_by.end(), table) == also_changed_by.end()) {
          also_changed_by.push_back(table);
        }
      }
    }
    return rows;
  }
};

// A query whose fetch is a function of (query name, context).
template <class T, class IdFn>
class FnDataQuery : public DataQuery<T, IdFn> {
 public:
  using Base = DataQuery<T, IdFn>;
  using FetchFn = std::function<typename Base::Rows(const std::string&, KestrunContext&)>;

  FnDataQuery(std::string name, FetchFn fetch, typename Base::Ordering ordering,
              typename Base::ChangeFilter filter, std::shared_ptr<DataQueryObserver<T>> observer)
      : Base(std::move(name), std::move(ordering), std::move(filter), std::move(observer)),
        fetch_fn(std::move(fetch)) {}
  // Every row that kept its id is visible when it changed.
  FnDataQuery(std::string name, FetchFn fetch, typename Base::Ordering ordering,
              std::shared_ptr<DataQueryObserver<T>> observer)
      : FnDataQuery(
            std::move(name), std::move(fetch), std::move(ordering), [](const T&, const T&) { return true; },
            std::move(observer)) {}

  typename Base::Rows fetch(KestrunContext& context) override { return fetch_fn(this->name, context); }

  const FetchFn fetch_fn;
};

// The query of model objects, the common instance.
using ObjectQuery = DataQuery<std::shared_ptr<KestrunObject>, KestrunId>;
using FnObjectQuery = FnDataQuery<std::shared_ptr<KestrunObject>, KestrunId>;

}  // namespace libkestrun
