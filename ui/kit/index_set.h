// IndexSet: a set of non-negative indexes (table rows) kept as sorted, disjoint, non-touching
// ranges, so a selection of ten thousand adjacent rows is one range. IndexPath: a path of indexes,
// (section, item) in a sectioned list. Plain values; any thread.
#pragma once

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <utility>
#include <vector>

namespace kui {

class IndexSet {
 public:
  // [begin, end)
  using Range = std::pair<size_t, size_t>;

  IndexSet() = default;
  explicit IndexSet(size_t index) { add(index); }
  static IndexSet range(size_t location, size_t length);

  size_t count() const;
  bool isEmpty() const { return ranges_.empty(); }
  bool contains(size_t index) const;
  bool containsAll(const IndexSet& other) const;
  bool intersects(const IndexSet& other) const;
  std::optional<size_t> first() const;
  std::optional<size_t> last() const;
  // The nearest member above or below `index`.
  std::optional<size_t> indexGreaterThan(size_t index) const;
  std::optional<size_t> indexLessThan(size_t index) const;

  void add(size_t index) { addRange(index, 1); }
  void addRange(size_t location, size_t length);
  void add(const IndexSet& other);
  void remove(size_t index) { removeRange(index, 1); }
  void removeRange(size_t location, size_t length);
  void remove(const IndexSet& other);
  void clear() { ranges_.clear(); }

  // Moves every member at or above `start` by `delta`, as rows move when rows are inserted
  // (delta > 0) or removed (delta < 0) at `start`. A negative delta first drops the members in
  // [start + delta, start), the rows that go; a member that would fall below 0 is dropped too.
  void shift(size_t start, std::ptrdiff_t delta);

  const std::vector<Range>& ranges() const { return ranges_; }
  std::vector<size_t> indexes() const;

  bool operator==(const IndexSet&) const = default;

 private:
  std::vector<Range> ranges_;
};

std::ostream& operator<<(std::ostream& out, const IndexSet& set);

class IndexPath {
 public:
  IndexPath() = default;
  IndexPath(std::initializer_list<size_t> indexes) : indexes_(indexes) {}
  explicit IndexPath(std::vector<size_t> indexes) : indexes_(std::move(indexes)) {}
  static IndexPath forItem(size_t item, size_t section) { return IndexPath{section, item}; }

  size_t length() const { return indexes_.size(); }
  // The index at `position`; 0 beyond the path's length.
  size_t at(size_t position) const { return position < indexes_.size() ? indexes_[position] : 0; }
  size_t section() const { return at(0); }
  size_t item() const { return at(1); }
  const std::vector<size_t>& indexes() const { return indexes_; }
  IndexPath appending(size_t index) const;

  auto operator<=>(const IndexPath&) const = default;
  bool operator==(const IndexPath&) const = default;

 private:
  std::vector<size_t> indexes_;
};

std::ostream& operator<<(std::ostream& out, const IndexPath& path);

}  // namespace kui
