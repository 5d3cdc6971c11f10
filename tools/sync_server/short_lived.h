// The in-memory state of the sign-in services that lives minutes (pending provider sign-ins,
// request tokens): kept by key, each map holds at most a fixed number of entries, the oldest
// going first, so that a flood of requests cannot grow it without end.
#pragma once

#include <algorithm>
#include <cstddef>

namespace sync_server {

// The most entries one such map keeps, and the longest text an entry keeps of a request
// (a state, a scope list, a callback URL).
constexpr size_t kMaxShortLived = 1000;
constexpr size_t kMaxKeptText = 2048;

// Removes the oldest entries of `map` (by `born` of an entry's value) until one more fits under
// `limit`.
template <class Map, class Born>
void make_room(Map& map, size_t limit, Born born) {
  while (!map.empty() && map.size() >= limit) {
    map.erase(std::min_element(map.begin(), map.end(),
                               [&](const auto& a, const auto& b) { return born(a.second) < born(b.second); }));
  }
}

}  // namespace sync_server
