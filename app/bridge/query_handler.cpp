/*
 * Keeps a live query's rows as shared, read-only sections and answers lookups, searches and walks
 * over them. Writers swap the whole section list under the exclusive lock and never edit a section
 * in place, so a reader can copy the pointers under the shared lock and carry on after releasing
 * it. Each path that hands out row objects goes through read(), which fills keyed rows from the
 * item pages, while id lookups and counts use only the stored rows. updateObjectsForQuery() tests
 * the id that bind() set, so bind() must come before a query's first result.
 */
#include "app/bridge/query_handler.h"

#include <mutex>
#include <utility>

#include "app/bridge/lib_kestrun.h"

namespace kestrun {

std::optional<std::string> KSQueryHandler::queryID() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  return queryID_;
}

std::optional<std::string> KSQueryHandler::entityName() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  return entityName_;
}

// Leaves the sections alone, so the earlier query's rows stay readable until the new query's first
// result is swapped in.
void KSQueryHandler::bind(const std::string& queryID, const std::string& entityName,
                          std::shared_ptr<ItemPages> pages) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  queryID_ = queryID;
  entityName_ = entityName;
  pages_ = std::move(pages);
}

std::shared_ptr<ItemPages> KSQueryHandler::itemPages() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  return pages_;
}

// The caller must have checked that `row` is in range. Full objects, and keyed rows when there are
// no pages, come back as stored.
QueryObject KSQueryHandler::read(const std::vector<QueryObject>& rows, size_t row, ItemPages* pages) {
  const ItemRow* keyed = std::get_if<ItemRow>(&rows[row]);
  if (pages == nullptr || keyed == nullptr) return rows[row];
  // The lambda lets the pages ask for neighbouring keys. std::get throws on another kind of row,
  // so a list with one keyed row must be keyed throughout.
  std::optional<Item> item = pages->itemAt(
      row, rows.size(), [&rows](size_t r) -> const ItemKey& { return std::get<ItemRow>(rows[r]).key(); });
  return ItemRow(keyed->key(), std::move(item));
}

void KSQueryHandler::endQuery() {
  // The id is read before it is cleared below, and queryID() has released the lock by the time the
  // core is called.
  Api::endQueryWithID(queryID().value_or(""));
  QuerySections old;
  {
    // Rows and id go in one locked step, so a late result for this query cannot refill the
    // sections in between.
    std::unique_lock<std::shared_mutex> lock(mutex_);
    old.swap(sections_);
    queryID_.reset();
    entityName_.reset();
    pages_.reset();
  }
  delegate_.reset();
  // The rows may be the last holders of many core objects.
  Api::releaseOnCoreThread(std::move(old));
}

void KSQueryHandler::pauseQuery() { Api::pauseQueryWithID(queryID().value_or("")); }

void KSQueryHandler::resumeQuery() { Api::resumeQueryWithID(queryID().value_or("")); }

// The caller holds `mutex_`. Locking here again would be undefined, since a std::shared_mutex is
// not recursive.
bool KSQueryHandler::hasObjectsLocked() const {
  for (const auto& section : sections_) {
    if (!section->objects.empty()) return true;
  }
  return false;
}

bool KSQueryHandler::hasObjects() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  return hasObjectsLocked();
}

std::optional<std::vector<QueryObject>> KSQueryHandler::getObjects() const {
  std::vector<QueryObject> rows;
  enumerateObjectsUsingBlock(
      [&rows](const QueryObject& object, const kui::IndexPath&, bool*) { rows.push_back(object); });
  if (rows.empty()) return std::nullopt;
  return rows;
}

std::optional<QueryObject> KSQueryHandler::objectAtIndexPath(const kui::IndexPath& path) const {
  std::shared_ptr<const KSQuerySection> section;
  std::shared_ptr<ItemPages> pages;
  {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    if (path.section() >= sections_.size()) return std::nullopt;
    // This copy keeps the section alive if a writer swaps the list after the lock is released.
    section = sections_[path.section()];
    pages = pages_;
  }
  // Read without the lock: a page's read waits for the core's live pass, which may write here.
  if (path.item() >= section->objects.size()) return std::nullopt;
  return read(section->objects, path.item(), pages.get());
}

std::optional<kui::IndexPath> KSQueryHandler::lastIndexPath() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  if (!hasObjectsLocked()) return std::nullopt;
  // An empty last section would make the row index wrap; the path names the last row there is.
  for (size_t s = sections_.size(); s-- > 0;) {
    // With section sizes 3, 2 and 0, `s` starts at 2, skips the empty section, and the answer is
    // {1, 1}.
    const size_t rows = sections_[s]->objects.size();
    if (rows > 0) return kui::IndexPath{s, rows - 1};
  }
  return std::nullopt;
}

std::optional<QueryObject> KSQueryHandler::lastObject() const {
  // The lock is released between the two calls, so the result may shrink meanwhile;
  // objectAtIndexPath checks the path again and then gives nothing.
  std::optional<kui::IndexPath> last = lastIndexPath();
  return last ? objectAtIndexPath(*last) : std::nullopt;
}

size_t KSQueryHandler::numberOfSections() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  return sections_.size();
}

std::optional<std::string> KSQueryHandler::infoForSection(size_t section) const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  // Nothing is also the answer for an untitled section; numberOfSections tells the two cases
  // apart.
  if (section >= sections_.size()) return std::nullopt;
  return sections_[section]->sectionInfo;
}

size_t KSQueryHandler::numberOfRowsInSection(size_t section) const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  if (section >= sections_.size()) return 0;
  return sections_[section]->objects.size();
}

size_t KSQueryHandler::count() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  size_t total = 0;
  for (const auto& section : sections_) total += section->objects.size();
  return total;
}

void KSQueryHandler::walk(const QuerySections& sections, ItemPages* pages, const WalkBlock& block,
                          uint32_t options) {
  const bool reverse = (options & kEnumerationReverse) != 0;
  bool stop = false;
  const size_t count = sections.size();
  for (size_t i = 0; i < count && !stop; ++i) {
    // In reverse with 3 sections, `i` = 0, 1, 2 visits 2, 1, 0. The block still gets the row's
    // real path, not its place in the walk.
    const size_t s = reverse ? count - 1 - i : i;
    const std::vector<QueryObject>& rows = sections[s]->objects;
    for (size_t j = 0; j < rows.size() && !stop; ++j) {
      const size_t r = reverse ? rows.size() - 1 - j : j;
      // The row is read before the block sees it, so a keyed row may cost a page read even if the
      // block ignores the item.
      block(read(rows, r, pages), kui::IndexPath{s, r}, &stop);
    }
  }
}

void KSQueryHandler::enumerateObjectsUsingBlockWithOptions(const WalkBlock& block, uint32_t options) const {
  QuerySections sections;
  std::shared_ptr<ItemPages> pages;
  {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    // Copies pointers, not rows. Together with `pages` it keeps everything the walk uses alive,
    // even if the block ends the query.
    sections = sections_;
    pages = pages_;
  }
  walk(sections, pages.get(), block, options);
}

std::optional<std::string> KSQueryHandler::itemIDAtIndexPath(const kui::IndexPath& path) const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  if (path.section() >= sections_.size()) return std::nullopt;
  const std::vector<QueryObject>& rows = sections_[path.section()]->objects;
  if (path.item() >= rows.size()) return std::nullopt;
  if (const Item* item = std::get_if<Item>(&rows[path.item()])) return item->itemID();
  if (const ItemRow* keyed = std::get_if<ItemRow>(&rows[path.item()])) return keyed->itemID();
  return std::nullopt;
}

std::optional<kui::IndexPath> KSQueryHandler::itemIndexPath(const std::string& itemID) const {
  QuerySections sections;
  {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    sections = sections_;
  }
  // A linear scan in result order, so the first match wins if an id occurs twice.
  for (size_t s = 0; s < sections.size(); ++s) {
    const std::vector<QueryObject>& rows = sections[s]->objects;
    for (size_t r = 0; r < rows.size(); ++r) {
      const Item* item = std::get_if<Item>(&rows[r]);
      const ItemRow* keyed = std::get_if<ItemRow>(&rows[r]);
      if ((item != nullptr && item->itemID() == itemID) || (keyed != nullptr && keyed->itemID() == itemID)) {
        return kui::IndexPath{s, r};
      }
    }
  }
  return std::nullopt;
}

std::optional<kui::IndexPath> KSQueryHandler::findIndexPathForBlock(const FindBlock& block) const {
  std::optional<kui::IndexPath> found;
  // A block that sets the stop flag itself but answers false ends the search with nothing found.
  enumerateObjectsUsingBlock([&](const QueryObject& object, const kui::IndexPath& path, bool* stop) {
    if (block(object, path, stop)) {
      found = path;
      *stop = true;
    }
  });
  return found;
}

std::optional<QueryObject> KSQueryHandler::findObjectForBlockWithOptions(const FindBlock& block,
                                                                         uint32_t options) const {
  // Holds a copy, as the visited object is a temporary of the walk. With the reverse option this
  // is the last match in result order.
  std::optional<QueryObject> found;
  enumerateObjectsUsingBlockWithOptions(
      [&](const QueryObject& object, const kui::IndexPath& path, bool* stop) {
        if (block(object, path, stop)) {
          found = object;
          *stop = true;
        }
      },
      options);
  return found;
}

void KSQueryHandler::updateObjects(QuerySections sections) {
  {
    // Unlike updateObjectsForQuery, this replaces the sections whatever query is bound.
    std::unique_lock<std::shared_mutex> lock(mutex_);
    sections_.swap(sections);
  }
  // `sections` now holds the old result, released here outside the lock.
}

bool KSQueryHandler::updateObjectsForQuery(const std::string& queryID, QuerySections& sections) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  if (queryID_.value_or("") != queryID) return false;
  // A swap rather than an assignment, so the old rows are not destroyed under the lock.
  sections_.swap(sections);
  return true;
}

bool KSQueryHandler::isBoundTo(const std::string& queryID) const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  // The answer can be outdated once the lock is released, so a write must not rely on it;
  // updateObjectsForQuery tests again.
  return queryID_.value_or("") == queryID;
}

}  // namespace kestrun
