/*
 * Looks a layout up by hash and makes it only on a miss. The hash mixes the text, its run lengths
 * and the options, and merely narrows the search; the probe's comparison decides. `make` runs
 * between two locked lookups.
 */
#include "ui/kit/internal/text_layout_cache.h"

#include <string_view>

namespace kui {

namespace {

// The shifted old hash makes order count: run lengths 2, 3 and 3, 2 tend to hash apart.
void mix(size_t& hash, size_t part) { hash ^= part + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); }

}  // namespace

size_t hashOf(const AttributedText& text) {
  size_t hash = std::hash<std::string_view>()(text.text());
  for (const TextRun& run : text.runs()) mix(hash, run.range.length);
  return hash;
}

TextLayout TextLayoutCache::layout(const AttributedText& text, const TextLayoutOptions& options,
                                   const std::function<TextLayout()>& make) {
  if (text.length() > kLongestKept) return make();
  size_t hash = hashOf(text);
  mix(hash, std::hash<double>()(options.width));
  mix(hash, std::hash<double>()(options.maxHeight));
  mix(hash, options.maxLines);
  mix(hash, static_cast<size_t>(options.truncation));
  // Holds references, so a hit copies no key; the copying Key is built only to insert.
  const Probe probe{text, options};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const TextLayout* kept = layouts_.find(hash, probe)) return *kept;
  }
  TextLayout made = make();
  std::lock_guard<std::mutex> lock(mutex_);
  // Another thread may have kept it meanwhile.
  if (layouts_.find(hash, probe) == nullptr) layouts_.insert(hash, Key{text, options}, made);
  return made;
}

size_t TextLayoutCache::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return layouts_.size();
}

}  // namespace kui
