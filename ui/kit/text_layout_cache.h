// Laid-out text kept for a measurer: a window redrawn frame after frame lays out the same labels
// in the same widths again, and laying out a line asks the measurer about each of its characters.
// The cache keeps the layouts of the last `capacity` texts and options asked for, the least
// recently used going first, so what a window shows stays while text that scrolled away goes.
//
// A layout depends only on the text (with its attributes), the options and the measurer, so a
// cache belongs to one measurer.
//
// Threads: any thread; `mutex_` guards the entries. The layout is made outside the lock, so two
// threads may make the same one; both get it.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>

#include "ui/kit/text_measurer.h"

namespace kui {

class TextLayoutCache {
 public:
  explicit TextLayoutCache(size_t capacity) : capacity_(capacity) {}
  TextLayoutCache(const TextLayoutCache&) = delete;
  TextLayoutCache& operator=(const TextLayoutCache&) = delete;

  // The layout of `text` with `options`: the kept one, else the one `make` returns, kept.
  TextLayout layout(const AttributedText& text, const TextLayoutOptions& options,
                    const std::function<TextLayout()>& make);

  size_t size() const;

 private:
  struct Entry {
    size_t hash;
    AttributedText text;
    TextLayoutOptions options;
    TextLayout layout;
  };
  using Entries = std::list<Entry>;

  static size_t hashOf(const AttributedText& text, const TextLayoutOptions& options);
  // The entry for the text and options, or entries_.end(); the caller holds mutex_.
  Entries::iterator find(size_t hash, const AttributedText& text, const TextLayoutOptions& options);

  const size_t capacity_;
  mutable std::mutex mutex_;
  Entries entries_;                                        // most recently used first; guarded by mutex_
  std::unordered_multimap<size_t, Entries::iterator> index_;  // by hash; guarded by mutex_
};

}  // namespace kui
