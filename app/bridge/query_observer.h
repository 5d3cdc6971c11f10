// The bridge's observers of the core's live queries: HandlerQueryObserver turns a query's rows into
// the application's value objects, groups them into sections, buffers the changes of a batch and
// hands each batch to the main queue as one delivery that replaces a KSQueryHandler's sections and
// tells its delegate of every change (query_handler.h). SectionlessQueryObserverAdapter serves a
// query without sections through it.
//
// What the core calls, and what follows:
//   - the first set_results (at registration, on the registering thread) writes the sections into
//     the handler at once, but only while the handler is still bound to that query, and queues a
//     queryReturned that is sent only if the handler is still bound when it runs;
//   - a batch (core thread): begin_changes, set_results with the whole new result, item_changed for
//     each row change, section_changed for each section change, end_changes. end_changes queues
//     one delivery holding the new sections and the changes; when it runs it is dropped whole
//     unless the handler is still bound to the query, and otherwise sends queryWillUpdate, replaces
//     the sections, sends queryReturned, each row change (its value object made from the row
//     captured at change time), each section change, and queryDidUpdate. The delegate is read again
//     before each message; without one, the sections are still replaced. A delegate that ends or
//     rebinds the handler inside the batch stops the rest of it but for queryDidUpdate, which
//     always closes a batch that queryWillUpdate opened.
//
// Sections a handler no longer shows are let go of on the core thread: they often hold the last
// references to an earlier fetch's core objects, and destroying a large result would stall the main
// thread for a long time.
//
// The first-result delivery is queued before any batch of the same query, since the core registers
// a query only after its first result, and the main queue runs deliveries in order.
//
// Ownership: the core's query owns the adapter (or, for the deferred-items query, the core's
// grouping adapter), which owns the observer, which holds the handler. Deliveries hold their own
// reference to the handler and their own data, and outlive the observer.
//
// Threads: the core calls an observer under its consumer center's lock, so the buffers need no
// lock of their own. Sections and their value objects are built on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/bridge/item_pages.h"
#include "app/bridge/lib_kestrun.h"
#include "app/bridge/query_handler.h"
#include "core/model/data_query_observer.h"
#include "core/model/ks_item.h"
#include "core/model/ks_item_key.h"
#include "core/model/section_adapter.h"
#include "ui/kit/main_queue.h"

namespace kestrun {

// --- Converters: each makes a new value from a core row or section key. ---

template <class Value, class Model>
struct ModelConverter {
  using Row = std::shared_ptr<KestrunObject>;
  // The query's rows are all of the model's class.
  QueryObject operator()(const Row& row) const { return Value(std::static_pointer_cast<Model>(row)); }
};

using ContactConverter = ModelConverter<Contact, KSContact>;

// The rows of a long item list, keys (item_pages.h).
struct ItemKeyConverter {
  using Row = std::shared_ptr<KestrunObject>;
  QueryObject operator()(const Row& row) const {
    return ItemRow(ItemKey(std::static_pointer_cast<const KSItemKey>(row)));
  }
};

struct ConvoItemConverter {
  using Row = KSConvoItem;
  QueryObject operator()(const KSConvoItem& row) const {
    return ConvoItem(std::make_shared<KSConvoItem>(row));
  }
};

// The section key of a sectionless query.
using NoSection = std::nullptr_t;

struct NilConverter {
  std::optional<std::string> operator()(NoSection) const { return std::nullopt; }
};

struct DeferralConverter {
  std::optional<std::string> operator()(KSItem::DeferralSection section) const {
    return KSItem::titleForDeferralSection(section);
  }
};

// --- The observer. ---

template <class Section, class RowConverter, class SectionConverter>
class HandlerQueryObserver : public libkestrun::SectionQueryObserver<Section, typename RowConverter::Row> {
 public:
  using Row = typename RowConverter::Row;
  using Base = libkestrun::SectionQueryObserver<Section, Row>;
  using Sections = typename Base::Sections;

  struct RowChange {
    Row row;
    int32_t type;
    libkestrun::SectionPosition oldPosition;
    libkestrun::SectionPosition newPosition;
  };
  struct SectionChange {
    Section section;
    int32_t type;
    int32_t oldIndex;
    int32_t newIndex;
  };

  // `pages`: the item pages of a long item list, whose changed rows near the view each batch reads
  // ahead (on the core thread, under the consumer center's lock); null for other queries.
  explicit HandlerQueryObserver(std::shared_ptr<KSQueryHandler> handler,
                                std::shared_ptr<ItemPages> pages = nullptr)
      : handler_(std::move(handler)), pages_(std::move(pages)) {}

  void set_results(const std::string& name, const Sections& groups) override {
    QuerySections sections;
    sections.reserve(groups.size());
    for (const auto& [key, rows] : groups) sections.push_back(makeSection(SectionConverter()(key), rows));
    takeResults(name, std::move(sections));
  }

  // The sectionless form: all rows in one section without info.
  void setRows(const std::string& name, const std::vector<Row>& rows) {
    takeResults(name, QuerySections{makeSection(std::nullopt, rows)});
  }

  void begin_changes(const std::string&) override {}

  void item_changed(const std::string&, Row row, libkestrun::ConsumerChangeType type,
                    libkestrun::SectionPosition oldPosition,
                    libkestrun::SectionPosition newPosition) override {
    rowChanges_.push_back({std::move(row), static_cast<int32_t>(type), oldPosition, newPosition});
  }

  void section_changed(const std::string&, const Section& section, libkestrun::ConsumerChangeType type,
                       int oldIndex, int newIndex) override {
    sectionChanges_.push_back({section, static_cast<int32_t>(type), oldIndex, newIndex});
  }

  void end_changes(const std::string& name) override { sendUpdates(name); }

 private:
  static std::shared_ptr<const KSQuerySection> makeSection(std::optional<std::string> info,
                                                           const std::vector<Row>& rows) {
    auto section = std::make_shared<KSQuerySection>();
    section->sectionInfo = std::move(info);
    section->objects.reserve(rows.size());
    RowConverter convert;
    for (const Row& row : rows) section->objects.push_back(convert(row));
    return section;
  }

  void takeResults(const std::string& name, QuerySections sections) {
    if (!firstResult_) {
      pending_ = std::move(sections);
      return;
    }
    firstResult_ = false;
    const bool bound = handler_->updateObjectsForQuery(name, sections);
    Api::releaseOnCoreThread(std::move(sections));
    if (!bound) return;
    kui::MainQueue::post([handler = handler_, name] {
      if (!handler->isBoundTo(name)) return;
      if (auto delegate = handler->delegate()) delegate->queryReturned(*handler);
    });
  }

  void sendUpdates(const std::string& name) {
    if (pages_) readAhead();
    auto rows = std::make_shared<const std::vector<RowChange>>(std::move(rowChanges_));
    auto sections = std::make_shared<const std::vector<SectionChange>>(std::move(sectionChanges_));
    rowChanges_.clear();
    sectionChanges_.clear();
    kui::MainQueue::post(
        [handler = handler_, name, result = std::exchange(pending_, {}), rows, sections]() mutable {
          deliver(*handler, name, std::move(result), *rows, *sections);
        });
  }

  // The rows that changed and stand near the view after the batch: their items are read now,
  // so that the main thread shows them without reading the store. The others keep only their new
  // keys, and are read when shown.
  void readAhead() {
    if constexpr (std::is_same_v<RowConverter, ItemKeyConverter>) {
      const auto [first, last] = pages_->rowsNearView();
      std::vector<ItemKey> keys;
      for (const RowChange& change : rowChanges_) {
        const auto row = static_cast<size_t>(change.newPosition.second);
        if (change.newPosition.second < 0 || row < first || row >= last) continue;
        if (change.type == kChangeDelete || change.type == kChangeMovedOut) continue;
        keys.emplace_back(std::static_pointer_cast<const KSItemKey>(change.row));
      }
      pages_->readAhead(keys);
    }
  }

  static kui::IndexPath path(libkestrun::SectionPosition position) {
    return kui::IndexPath{widen(position.first), widen(position.second)};
  }
  // -1 becomes the largest index.
  static size_t widen(int32_t index) { return static_cast<size_t>(static_cast<int64_t>(index)); }

  // The delegate is read again before each message, and only while the handler is still bound to
  // the query: a delegate that ends or rebinds the handler from inside the batch hears no more of
  // its changes, and the handler keeps what the delegate left. The delegate that heard
  // queryWillUpdate always hears queryDidUpdate, so that it does not stay inside a batch that will
  // never end (and ignore the first result of the query it bound meanwhile).
  static void deliver(KSQueryHandler& handler, const std::string& name, QuerySections result,
                      const std::vector<RowChange>& rows, const std::vector<SectionChange>& sections) {
    if (!handler.isBoundTo(name)) {
      Api::releaseOnCoreThread(std::move(result));
      return;
    }
    auto delegate = [&]() -> std::shared_ptr<KSQueryHandlerDelegate> {
      return handler.isBoundTo(name) ? handler.delegate() : nullptr;
    };
    const std::shared_ptr<KSQueryHandlerDelegate> began = handler.delegate();
    if (began) began->queryWillUpdate(handler);
    if (handler.updateObjectsForQuery(name, result)) {
      if (auto d = delegate()) d->queryReturned(handler);
      RowConverter convert;
      for (const RowChange& change : rows) {
        if (auto d = delegate()) {
          d->queryDataUpdated(convert(change.row), change.type, path(change.oldPosition),
                              path(change.newPosition), handler);
        }
      }
      SectionConverter title;
      for (const SectionChange& change : sections) {
        if (auto d = delegate()) {
          d->querySectionUpdated(title(change.section), change.type, change.oldIndex, change.newIndex,
                                 handler);
        }
      }
    }
    Api::releaseOnCoreThread(std::move(result));
    if (began) began->queryDidUpdate(handler);
  }

  const std::shared_ptr<KSQueryHandler> handler_;
  const std::shared_ptr<ItemPages> pages_;
  QuerySections pending_;  // the sections of the batch under way
  bool firstResult_ = true;
  std::vector<RowChange> rowChanges_;
  std::vector<SectionChange> sectionChanges_;
};

// Serves a sectionless query: every row in section 0 of the owned observer.
template <class Observer>
class SectionlessQueryObserverAdapter : public libkestrun::DataQueryObserver<typename Observer::Row> {
 public:
  using Row = typename Observer::Row;

  explicit SectionlessQueryObserverAdapter(std::unique_ptr<Observer> observer)
      : observer_(std::move(observer)) {}

  void set_results(const std::string& name, const std::vector<Row>& rows) override {
    observer_->setRows(name, rows);
  }
  void begin_changes(const std::string& name) override { observer_->begin_changes(name); }
  void item_changed(const std::string& name, Row row, libkestrun::ConsumerChangeType type, int oldIndex,
                    int newIndex) override {
    observer_->item_changed(name, std::move(row), type, {0, oldIndex}, {0, newIndex});
  }
  void end_changes(const std::string& name) override { observer_->end_changes(name); }

 private:
  const std::unique_ptr<Observer> observer_;
};

// The sectionless observer of `handler`'s query, owned by its adapter.
template <class RowConverter>
std::shared_ptr<libkestrun::DataQueryObserver<typename RowConverter::Row>> createSectionless(
    std::shared_ptr<KSQueryHandler> handler, std::shared_ptr<ItemPages> pages = nullptr) {
  using Observer = HandlerQueryObserver<NoSection, RowConverter, NilConverter>;
  return std::make_shared<SectionlessQueryObserverAdapter<Observer>>(
      std::make_unique<Observer>(std::move(handler), std::move(pages)));
}

// The observer of the deferred-items query, which the core's grouping adapter serves.
using DeferralQueryObserver =
    HandlerQueryObserver<KSItem::DeferralSection, ModelConverter<Item, KSItem>, DeferralConverter>;

}  // namespace kestrun
