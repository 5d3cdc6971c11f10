/*
 * Remembers finished layouts in a list ordered by use, with a hash index of iterators into it. A
 * hit moves its entry to the front; a miss runs make, adds the result and drops the entry at the
 * back once the capacity is exceeded. List and index change together under mutex_, so each index
 * iterator points to a live entry.
 */
#include "ui/kit/text_layout_cache.h"

#include <string_view>

namespace kui {

size_t TextLayoutCache::hashOf(const AttributedText& text, const TextLayoutOptions& options) {
  // The text and where its runs part tell texts apart well enough; equality decides the rest.
  size_t hash = std::hash<std::string_view>()(text.text());
  auto mix = [&hash](size_t part) { hash ^= part + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); };
  for (const TextRun& run : text.runs()) mix(run.range.length);
  mix(std::hash<double>()(options.width));
  mix(std::hash<double>()(options.maxHeight));
  mix(options.maxLines);
  mix(static_cast<size_t>(options.truncation));
  return hash;
}

TextLayoutCache::Entries::iterator TextLayoutCache::find(size_t hash, const AttributedText& text,
                                                         const TextLayoutOptions& options) {
  auto [first, last] = index_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    Entry& entry = *it->second;
    if (entry.options == options && entry.text == text) return it->second;
  }
  return entries_.end();
}

TextLayout TextLayoutCache::layout(const AttributedText& text, const TextLayoutOptions& options,
                                   const std::function<TextLayout()>& make) {
  const size_t hash = hashOf(text, options);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = find(hash, text, options);
    if (found != entries_.end()) {
      // splice relinks the node without invalidating its iterator, so index_ needs no update.
      entries_.splice(entries_.begin(), entries_, found);
      return found->layout;
    }
  }
  TextLayout made = make();
  // With no capacity, each call makes its layout and keeps nothing.
  if (capacity_ == 0) return made;
  std::lock_guard<std::mutex> lock(mutex_);
  if (find(hash, text, options) != entries_.end()) return made;  // another thread kept it meanwhile
  entries_.push_front(Entry{hash, text, options, made});
  index_.emplace(hash, entries_.begin());
  // One entry is added at a time, so removing one restores the limit.
  if (entries_.size() > capacity_) {
    auto oldest = std::prev(entries_.end());
    auto [first, last] = index_.equal_range(oldest->hash);
    for (auto it = first; it != last; ++it) {
      // Other entries may share the hash, so the iterator picks the right one; it must leave the
      // index before pop_back makes it dangle.
      if (it->second == oldest) {
        index_.erase(it);
        break;
      }
    }
    entries_.pop_back();
  }
  return made;
}

size_t TextLayoutCache::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace kui
