/*
 * Keeps a set of indexes as half-open ranges, sorted and with a gap between neighbours, so each
 * set has one form. addRange() and removeRange() rebuild the list and uphold that rule for the
 * operations built on them, such as shift(); the queries depend on it for binary search and early
 * exits. An index path, at the end, is a plain list of indexes instead.
 */
#include "ui/kit/index_set.h"

#include <algorithm>
#include <ostream>

namespace kui {

IndexSet IndexSet::range(size_t location, size_t length) {
  IndexSet set;
  set.addRange(location, length);
  return set;
}

size_t IndexSet::count() const {
  size_t total = 0;
  for (const Range& r : ranges_) total += r.second - r.first;
  return total;
}

bool IndexSet::contains(size_t index) const {
  // The first range that ends after `index`.
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), index,
                             [](size_t value, const Range& r) { return value < r.second; });
  // With ranges [2,5) and [8,9), index 5 finds [8,9), which starts after it, so the answer is no.
  return it != ranges_.end() && it->first <= index;
}

bool IndexSet::containsAll(const IndexSet& other) const {
  for (const Range& r : other.ranges_) {
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), r.first,
                               [](size_t value, const Range& mine) { return value < mine.second; });
    // Neighbours never touch, so each range of the other set must fit inside a single one here:
    // [2,5) and [6,8) do not hold [4,7). An empty other set is always contained.
    if (it == ranges_.end() || it->first > r.first || it->second < r.second) return false;
  }
  return true;
}

bool IndexSet::intersects(const IndexSet& other) const {
  auto a = ranges_.begin();
  auto b = other.ranges_.begin();
  while (a != ranges_.end() && b != other.ranges_.end()) {
    // Ends are exclusive, so [2,5) and [5,7) share nothing. The range that ends first can be
    // skipped, as the other set's later ranges start further on.
    if (a->second <= b->first) {
      ++a;
    } else if (b->second <= a->first) {
      ++b;
    } else {
      return true;
    }
  }
  return false;
}

std::optional<size_t> IndexSet::first() const {
  if (ranges_.empty()) return std::nullopt;
  return ranges_.front().first;
}

std::optional<size_t> IndexSet::last() const {
  if (ranges_.empty()) return std::nullopt;
  return ranges_.back().second - 1;
}

std::optional<size_t> IndexSet::indexGreaterThan(size_t index) const {
  for (const Range& r : ranges_) {
    // The first range ending beyond index + 1 either holds that index or starts after it: in [2,5)
    // and [8,9), 4 gives 8 and 2 gives 3.
    if (r.second > index + 1) return std::max(r.first, index + 1);
  }
  return std::nullopt;
}

std::optional<size_t> IndexSet::indexLessThan(size_t index) const {
  for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
    // Index 0 never passes the test, so index - 1 cannot wrap. In [2,5) and [8,9), 8 gives 4.
    if (it->first < index) return std::min(it->second - 1, index - 1);
  }
  return std::nullopt;
}

void IndexSet::addRange(size_t location, size_t length) {
  if (length == 0) return;
  Range added{location, location + length};
  std::vector<Range> merged;
  merged.reserve(ranges_.size() + 1);
  bool placed = false;
  for (const Range& r : ranges_) {
    // Strictly less, so that a range merely touching the new one is absorbed: [2,5) and [5,7)
    // become [2,7).
    if (r.second < added.first) {
      merged.push_back(r);
    } else if (added.second < r.first) {
      // The first range beyond the new one marks its place; all ranges it absorbs have been passed
      // by then.
      if (!placed) merged.push_back(added), placed = true;
      merged.push_back(r);
    } else {  // overlapping or touching: absorb
      added.first = std::min(added.first, r.first);
      added.second = std::max(added.second, r.second);
    }
  }
  // Reached when nothing lies beyond the new range, as in an empty set.
  if (!placed) merged.push_back(added);
  ranges_ = std::move(merged);
}

void IndexSet::add(const IndexSet& other) {
  for (const Range& r : other.ranges_) addRange(r.first, r.second - r.first);
}

void IndexSet::removeRange(size_t location, size_t length) {
  // Without this, an empty removal at 3 would cut [2,5) into [2,3) and [3,5), which touch and
  // break the rule on gaps.
  if (length == 0) return;
  size_t end = location + length;
  std::vector<Range> kept;
  // One removal can split at most one range in two, hence one extra place.
  kept.reserve(ranges_.size() + 1);
  for (const Range& r : ranges_) {
    if (r.second <= location || r.first >= end) {
      kept.push_back(r);
      continue;
    }
    // Both parts may remain: [2,9) without [4,6) leaves [2,4) and [6,9).
    if (r.first < location) kept.push_back({r.first, location});
    if (r.second > end) kept.push_back({end, r.second});
  }
  ranges_ = std::move(kept);
}

void IndexSet::remove(const IndexSet& other) {
  for (const Range& r : other.ranges_) removeRange(r.first, r.second - r.first);
}

void IndexSet::shift(size_t start, std::ptrdiff_t delta) {
  if (delta == 0) return;
  if (delta < 0) {
    // Moving down deletes the indexes just before start, at most down to 0. For [2,5) and [8,9),
    // shift(6, -2) removes 4 and 5, then moves 8 to 6, leaving [2,4) and [6,7).
    size_t gone = std::min(start, static_cast<size_t>(-delta));
    removeRange(start - gone, gone);
  }
  IndexSet moved;
  for (const Range& r : ranges_) {
    if (r.second <= start) {
      moved.addRange(r.first, r.second - r.first);
      continue;
    }
    // A range across start is split, and only its upper part moves: [2,6) under shift(4, 3)
    // becomes [2,4) and [7,9).
    if (r.first < start) moved.addRange(r.first, start - r.first);
    // Members that would fall below 0 are dropped.
    auto from = static_cast<std::ptrdiff_t>(std::max(r.first, start));
    auto end = static_cast<std::ptrdiff_t>(r.second);
    // For a downward move, -delta is the lowest index that stays at or above 0: [1,6) under
    // shift(1, -3) keeps 3 to 5 as 0 to 2. For an upward move it is negative and changes nothing.
    from = std::max(from, -delta);
    if (from < end) moved.addRange(static_cast<size_t>(from + delta), static_cast<size_t>(end - from));
  }
  *this = std::move(moved);
}

std::vector<size_t> IndexSet::indexes() const {
  std::vector<size_t> all;
  all.reserve(count());
  for (const Range& r : ranges_) {
    for (size_t i = r.first; i < r.second; ++i) all.push_back(i);
  }
  return all;
}

std::ostream& operator<<(std::ostream& out, const IndexSet& set) {
  out << "[";
  const char* separator = "";
  for (const IndexSet::Range& r : set.ranges()) {
    out << separator << r.first;
    // Prints the last member, not the exclusive end: [2,5) and [8,9) read "[2-4, 8]".
    if (r.second - r.first > 1) out << "-" << r.second - 1;
    separator = ", ";
  }
  return out << "]";
}

IndexPath IndexPath::appending(size_t index) const {
  // Works on a copy, so the path it is called on stays as it was.
  IndexPath longer = *this;
  longer.indexes_.push_back(index);
  return longer;
}

std::ostream& operator<<(std::ostream& out, const IndexPath& path) {
  out << "{";
  const char* separator = "";
  for (size_t index : path.indexes()) out << separator << index, separator = ", ";
  return out << "}";
}

}  // namespace kui
